// The skill bar: one frame with eight slot frames, each showing a skill icon
// of one character's bar as the character client keeps it. The bar holds no
// skill data; a slot reads its skill, copy and states from the client and
// refreshes on the client's events. A click uses the skill (or orders the
// hero), a drag rearranges the bar or takes a skill off it, and a drop from
// a skill list places a skill.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmHudApi.h"
#include "Game/Windows/Hud/GmHudInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cmath>
#include <limits>

// ---- Arithmetic ---------------------------------------------------------------------------

GmSkGrid GmSkBarGridOf(float w, float h, uint32_t style) {
  // A zero height would divide by zero below; the answer is one row of cells without size.
  if (h == 0) return {8, 1, 0};
  if (style & GM_SKBAR_STYLE_ONE_ROW) return {8, 1, std::fmin(w / 8, h)};
  // With c columns and 8 / c rows of square cells the window's ratio is c * c / 8, that is 1/8,
  // 1/2, 2 or 8. The nearest one wins, and on a tie the fewer columns stay. A window of 200 x 100
  // has ratio 2, which gives 4 columns, 2 rows and cells of 50.
  const float r = w / h;
  uint32_t best = 1;
  float bestDiff = std::fabs(r - 1.0f / 8);
  for (uint32_t c : {2u, 4u, 8u}) {
    const float diff = std::fabs(r - float(c * c) / 8);
    if (diff < bestDiff) best = c, bestDiff = diff;
  }
  const uint32_t rows = 8 / best;
  // The tighter of the two directions sets the cell, so the whole grid fits and the other
  // direction may have room left over.
  return {best, rows, std::fmin(w / float(best), h / float(rows))};
}

Vec2 GmSkBarSlotPos(const GmSkGrid& grid, float h, uint32_t slot) {
  // Slots fill a row along x, and each further row has a smaller y. With 4 columns, cells of 50
  // and h 100, slot 0 is at (0, 50) and slot 5 at (50, 0).
  return {float(slot % grid.columns) * grid.cell, h - grid.cell - float(slot / grid.columns) * grid.cell};
}

uint32_t GmSkBarOrientationOf(float x, float y, float w, float h, float parentW, float parentH) {
  // A bar taller than wide gets 1 or 2, any other, a square one too, 0 or 3. The choice within a
  // pair compares the bar's centre with the parent's; a centre exactly in the middle gives 1 or 0.
  // A bar 400 x 50 at y 0 in a parent 600 high has its centre at 25, so it gets 0.
  if (h > w) return parentW / 2 >= x + w / 2 ? 1 : 2;
  return parentH / 2 >= y + h / 2 ? 0 : 3;
}

const GmSkBarBackground& GmSkBarBackgroundRow(uint32_t orientation, uint32_t variant) {
  // Four orientations for variant 0, then the same four for variant 1: orientation 2 of variant 1
  // is row 6. Opposite sides share one picture, and the last field tells how it is mirrored.
  static const GmSkBarBackground kRows[8] = {
      {143021, u"/Art/Ui/Game/SkillBar/SkillBarLockedHorz.tga", 64, 64, 16, 11, 16, 7, 0xA, 0x3, 0, 18, 0},
      {143022, u"/Art/Ui/Game/SkillBar/SkillBarLockedVert.tga", 64, 64, 11, 16, 7, 16, 0xC, 0xA, 18, 0, 0},
      {143022, u"/Art/Ui/Game/SkillBar/SkillBarLockedVert.tga", 64, 64, 7, 16, 11, 16, 0xA, 0xC, -18, 0, 1},
      {143021, u"/Art/Ui/Game/SkillBar/SkillBarLockedHorz.tga", 64, 64, 16, 7, 16, 11, 0x3, 0xA, 0, -18, 2},
      {143023, u"/Art/Ui/Game/SkillBar/SkillBarUnlockedHorz.tga", 64, 64, 16, 11, 16, 7, 0xA, 0x3, 0, 18, 0},
      {143024, u"/Art/Ui/Game/SkillBar/SkillBarUnlockedVert.tga", 64, 64, 11, 16, 7, 16, 0xC, 0xA, 18, 0, 0},
      {143024, u"/Art/Ui/Game/SkillBar/SkillBarUnlockedVert.tga", 64, 64, 7, 16, 11, 16, 0xA, 0xC, -18, 0, 1},
      {143023, u"/Art/Ui/Game/SkillBar/SkillBarUnlockedHorz.tga", 64, 64, 16, 7, 16, 11, 0x3, 0xA, 0, -18, 2},
  };
  EDASSERTMSG(orientation <= 3 && variant <= 1, "GmSkBar: orientation or variant out of range");
  // The masks keep the index within the eight rows even for arguments outside the asserted range.
  return kRows[(orientation & 3) + 4 * (variant & 1)];
}

FrRect GmSkBarBackgroundRect(const GmSkBarBackground& row, const FrRect& paint) {
  // The margins are added before the swap, so they belong to the sides of the screen and not to
  // those of the picture. After a swap x0 is beyond x1, or y0 beyond y1, which is how the
  // mirroring is passed on; don't sort the corners.
  FrRect r{paint.x0 - row.left, paint.y0 - row.top, paint.x1 + row.right, paint.y1 + row.bottom};
  if (row.mirror & 1) std::swap(r.x0, r.x1);
  if (row.mirror & 2) std::swap(r.y0, r.y1);
  return r;
}

GmSkRecharge GmSkRechargeOf(uint32_t remainingMs, uint32_t rechargeSeconds) {
  constexpr uint32_t kEndless = 0x7FFFFFFF;
  if (remainingMs == 0) return {0, 0};
  // An endless recharge is handled before the conversion to seconds, since as a plain number it
  // would become a finite time of about 2147483 seconds.
  if (remainingMs == kEndless) {
    const float inf = std::numeric_limits<float>::infinity();
    return {inf, inf};
  }
  const float remaining = float(remainingMs) * 0.001f;
  // The total is never less than what remains, so remaining / total stays at 1 or below. 3000 ms
  // of an 8 second recharge give {3, 8}; 12000 ms give {12, 12}. An endless table value also falls
  // back to the remaining time.
  const float total =
      rechargeSeconds == kEndless || remaining > float(rechargeSeconds) ? remaining : float(rechargeSeconds);
  return {remaining, total};
}

uint32_t GmHudKeyLabel(const uint32_t* map, uint32_t action) {
  // If several keys have the action, the lowest key number wins. FR_KEY_COUNT, one past the last
  // key, means that no key has it.
  for (uint32_t i = 0; i < FR_KEY_COUNT; ++i)
    if (map[i] == action) return i;
  return FR_KEY_COUNT;
}

namespace {

// Icon child, overlay child, and what the slot sends them.
constexpr int32_t kGmSkSlotIconChild = 2, kGmSkSlotOverlayChild = 0;
constexpr uint32_t kGmSkSlotIconStyle = 0x2080, kGmSkSlotOverlayStyle = 0x80;
constexpr int32_t kGmSkSlotOverlayLayer = 2;
constexpr uint32_t kGmSkSlotOverlayColour = 0xA0000000;
// Screen art: a default material is hidden by the depth the 3D view left.
constexpr uint32_t kGmSkSlotOverlayMaterialFlags = 992;
// The bar hands down just these of its own style bits when it creates its slots.
constexpr uint32_t kGmSkSlotStylesPassed = GM_SKBAR_STYLE_TIPS | GM_SKBAR_STYLE_OUTPOST | GM_SKBAR_STYLE_USABLE;
constexpr uint32_t kGmSkMaskDropTarget = 8;
// Key-binding actions 164-171 use slots 0-7; 208 orders a hero.
constexpr uint32_t kGmSkSlotKeyAction = 164;
// Placing: flags, the stand-in ids, the sealed deck.
constexpr uint32_t kGmSkFlagAlternative = 0x400000, kGmSkFlagOne = 4, kGmSkFlagCapped = 0x80000;
constexpr uint32_t kGmSkNoAlternative = 3422, kGmSkRetired = 3068, kGmSkRetiredAs = 411;
constexpr uint32_t kGmSkPrefSeed = 34, kGmSkPrefNoTips = 52;
constexpr uint32_t kGmSkOpenMapFirst = 721, kGmSkOpenMapLast = 725;
constexpr uint32_t kGmSkCappedChannel = 10, kGmSkCappedText = 72196, kGmSkCappedNumber = 3;
// Hud ping kind of an announced slot; drag cursors; drop answers.
constexpr uint32_t kGmSkPingKind = 9;
constexpr uint32_t kGmSkCursorAccepted = 9075, kGmSkCursorRefused = 8957, kGmSkCursorName = 89820;
constexpr int32_t kGmSkDropAccept = 3;
constexpr uintptr_t kGmSkDropRemoves = 5;
constexpr uint32_t kGmSkHighlightFirst = 6;
// Text parameter kinds: a number, an encoded string.
constexpr uint32_t kGmSkParamNumber = 1, kGmSkParamText = 10;

// Logs each kind of ignored outside input once.
void GmSkLogOnce(bool* done, const char* line, uint32_t a, uint32_t b) {
  // The flag belongs to the caller's kind of input, so one kind does not silence another. The line
  // must take exactly two unsigned values.
  if (*done) return;
  *done = true;
  LogMsg(2, line, a, b);
}
bool s_gmSkLoggedId = false, s_gmSkLoggedKind = false, s_gmSkLoggedAgent = false, s_gmSkLoggedUnlocked = false;

FrId GmSkBarOf(FrId slot) { return FrGetParent(slot); }

// One slot of the bar. Its agent arrives by message after creation, and until then, or with agent
// 0, the slot is empty. The skill and copy are only a cache of the client's bar, renewed by Reread
// before they matter. Changes to the bar go out as requests, and the picture follows when the
// client's event comes back.
class GmSkSlot : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // The bar passes the slot number as the creation datum; it stays fixed for the slot's life.
    slot_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(slot_ < GM_SKBAR_SLOTS, "GmSkSlot: slot number out of range");
    // The icon has to exist before Refresh and KeyLabel, which send their results to it.
    const FrId icon = FrCreate(frameId, kGmSkSlotIconStyle, kGmSkSlotIconChild, GmCtlSkImageProc, 0, nullptr);
    FrSetMouseMask(icon, 0, ~0u);
    FrSetLayer(icon, 0);
    Refresh();
    KeyLabel();
    FrSetMouseMask(frameId, kGmSkMaskDropTarget, 0);
    FrListen(frameId, FR_BCAST_KEY_MAP);
    // Only the outpost look lights the whole bar together; other slots light themselves in
    // OnHover.
    if (Style(GM_SKBAR_STYLE_OUTPOST)) FrListen(frameId, FR_BCAST_HOVER);
    // Each number here has its case in OnControl. An event handled there but not listened to here
    // would not reach the slot.
    for (uint32_t e : {GameEvtCharAdrenalineGrew::kNumber, GameEvtCharAdrenalineShown::kNumber,
                       GameEvtCharSkillDisabled::kNumber, GameEvtCharSkillPending::kNumber,
                       GameEvtCharSkillActive::kNumber, GameEvtCharSkillRecharge::kNumber,
                       GameEvtCharSkillBarChanged::kNumber, PR_MSG_BOOL_CHANGED, GameEvtGmDeckBuilderAgent::kNumber,
                       GameEvtGmHintHighlight::kNumber})
      FrListen(frameId, e);
  }

  void OnKeyMapChanged() override { KeyLabel(); }

  // The cases are tried in order and the first that fits ends the click: the hero's slot order,
  // the announcement, the deck builder, the use of the skill. What is left begins a drag.
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (mouse->value != FrButtonLeft) return;
    GmHudPeers& peers = GmHudPeersGet();
    // The click must act on the skill the client has in the slot now, not on the one last drawn.
    Reread();
    const uint32_t type = peers.InstanceType();
    if (skill_ && peers.IsHero(agent_) && peers.SelectHeld()) return peers.SendSlot28(agent_, slot_);
    if (peers.AnnounceKeyHeld() && type == 0) return peers.HudPing(kGmSkPingKind, agent_);
    if (Style(GM_SKBAR_STYLE_OUTPOST)) return GameEvtSend<GameEvtGmDeckBuilderToggle>(agent_);
    if (Style(GM_SKBAR_STYLE_USABLE) && skill_ && type == 1) {
      // The player's own skill is used by its slot. For another agent the click is a toggle: it
      // stops a skill that is active and otherwise orders its use on the current target.
      if (agent_ == peers.PlayerAgent()) {
        peers.UseBarSlot(agent_, slot_);
      } else if (peers.SlotIsActive(agent_, slot_)) {
        peers.SendStop33(agent_, skill_, copy_);
      } else {
        peers.SendUse32(agent_, skill_, copy_, peers.Target());
      }
      // Returns even when nothing more happens, so a usable bar in instance type 1 does not start
      // a drag from a filled slot.
      return;
    }
    if (!skill_) return;
    Vec2 size{0, 0};
    FrGetGeometry(Icon(), nullptr, &size, nullptr, nullptr);
    // The cursor shows the skill at the icon's own size and is held at its middle: an icon of 64 x
    // 64 is held at (32, 32). FR_MSG_DRAG_END closes this frame.
    const FrId cursor = FrOpenCursorFrame(0, GmCtlSkImageProc, 0, size, Vec2{size.x / 2, size.y / 2});
    if (cursor) FrSendMsg(cursor, GM_SKIMG_SKILL, skill_, 0);
    // The payload names the slot the skill came from, which lets the target tell a swap within the
    // bar from a placement out of a skill list.
    const GmSkDragPayload payload{skill_, agent_, slot_};
    FrBeginDrag(frameId, mouse->value, 0, GM_SKBAR_DRAG_KIND, &payload, sizeof payload);
  }

  void OnHover(uintptr_t p) override {
    if (Style(GM_SKBAR_STYLE_OUTPOST)) return;
    // An empty slot is not lit, and a zero p clears the light.
    Icon(GM_SKIMG_PICTURE8, p && skill_ ? 1 : 0);
  }

  // Framework broadcast 65: the outpost bar lights
  // every slot while the pointer is anywhere over it.
  void OnHoverBroadcast(FrId hovered) {
    const FrId bar = GmSkBarOf(frameId);
    // The hovered id may be 0 or belong to a frame that has gone, so its existence is tested
    // before its ancestry. Unlike OnHover this lights empty slots too.
    Icon(GM_SKIMG_PICTURE8, hovered && bar && FrExists(hovered) && FrIsAncestor(bar, hovered) ? 1 : 0);
  }

  // Messages 36 to 40.
  uint32_t OnDrag(uint32_t message, uintptr_t p1) {
    // Handled before the cast below, because here p1 is a plain flag and not a drag record. Zero
    // takes the drop mark away.
    if (message == FR_MSG_DROP_TARGET) {
      if (!p1) Icon(GM_SKIMG_PICTURE14, 0);
      return 0;
    }
    // The record's answer field changes its meaning with the message: for FR_MSG_DRAG_OVER it is
    // the address to write the answer to, for FR_MSG_DRAG_MOVE and FR_MSG_DRAG_END it is the
    // answer itself.
    const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1);
    if (drag->kind != GM_SKBAR_DRAG_KIND) {
      // Another window's drag (an item) crossing the bar: not ours to take.
      GmSkLogOnce(&s_gmSkLoggedKind, "GmSkSlot (drag kind %u, message %u): not a skill, ignored", drag->kind,
                  message);
      if (message == FR_MSG_DRAG_OVER) *reinterpret_cast<int32_t*>(drag->answer) = 0;
      return 0;
    }
    const auto* payload = static_cast<const GmSkDragPayload*>(drag->payload);
    GmHudPeers& peers = GmHudPeersGet();
    switch (message) {
      case FR_MSG_DRAG_MOVE:
        if (drag->answer) {
          SetCursor(kGmSkCursorAccepted);
        } else {
          SetCursor(kGmSkCursorRefused);
          wchar name[FILE_NAME_CHARS];
          FileIdToName(kGmSkCursorName, name);
          FrSetCursorName(frameId, name);
        }
        break;
      case FR_MSG_DRAG_OVER: {
        // A skill stays with its own agent, and dropping it on a slot that already shows it is
        // refused. Skills from a list are taken only in instance type 0, while swaps within the
        // bar are not bound to that.
        const bool accept = agent_ && payload->agent == agent_ && payload->skill != skill_ &&
                            !(peers.InstanceType() != 0 && payload->slot == GM_SKBAR_DROP_FROM_LIST);
        *reinterpret_cast<int32_t*>(drag->answer) = accept ? kGmSkDropAccept : 0;
        Icon(GM_SKIMG_PICTURE14, accept ? 1 : 0);
        break;
      }
      case FR_MSG_DROP:
        EDASSERTMSG(payload->skill && payload->agent && payload->slot <= GM_SKBAR_DROP_FROM_LIST,
                    "GmSkSlot: a skill drop without skill or agent, or from no slot");
        // The bar may have changed while the drag went on, and Place compares the new skill with
        // the one in the slot.
        Reread();
        if (payload->slot == GM_SKBAR_DROP_FROM_LIST) {
          Place(payload->skill);
        } else {
          uint32_t copy = 0;
          // The swap is made only if the source slot still holds the dragged skill; otherwise it
          // would move whatever has taken its place.
          if (peers.SlotSkill(agent_, payload->slot, &copy) == payload->skill)
            peers.BarSwap(agent_, payload->slot, slot_);
        }
        Icon(GM_SKIMG_PICTURE14, 0);
        break;
      case FR_MSG_DRAG_END:
        // Runs in the slot the drag began in. Only this one answer empties the slot; any other
        // leaves the bar as it is.
        if (drag->answer == kGmSkDropRemoves) peers.BarSet(agent_, slot_, 0, 0);
        FrClearCursor(frameId);
        FrCloseCursorFrame();
        break;
      default: break;
    }
    return 0;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    GmHudPeers& peers = GmHudPeersGet();
    switch (message) {
      case GM_SKSLOT_MSG_AGENT: SetAgent(uint32_t(p)); return 0;
      // Unpacks what GmSkBar::SetLook packed: orientation in the low 8 bits, variant above. 258 is
      // orientation 2 with variant 1.
      case GM_SKSLOT_MSG_LOOK: SetLook(uint32_t(p) & 0xFF, uint32_t(p) >> 8); return 0;
      case GameEvtCharAdrenalineGrew::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharAdrenalineGrew>(p);
        if (Mine(rec->agent)) Icon(GM_SKIMG_CHARGE_TIMER, reinterpret_cast<uintptr_t>(&rec->amount));
        return 0;
      }
      case GameEvtCharAdrenalineShown::kNumber:
        // The bar's own change may not have been seen yet, so the skill is read again before its
        // cost is looked up.
        if (Mine(GameEvtRecordOf<GameEvtCharAdrenalineShown>(p)->agent)) {
          Reread();
          Charge();
        }
        return 0;
      case GameEvtCharSkillDisabled::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharSkillDisabled>(p);
        // This event names the slot itself, so no skill or copy is compared. The tip is renewed
        // because its kind for a hero depends on the disabled state.
        if (Mine(rec->agent) && rec->slot == slot_) {
          Icon(GM_SKIMG_SMALL3, rec->disabled);
          Tip();
        }
        return 0;
      }
      case GameEvtCharSkillPending::kNumber:
      case GameEvtCharSkillActive::kNumber: {
        // Both events are read through one record type, so the two records must keep the same
        // layout.
        const auto* rec = GameEvtRecordOf<GameEvtCharSkillPending>(p);
        // The copy is compared as well, so that of two slots with the same skill only the right
        // one changes.
        if (Mine(rec->agent) && rec->skill == skill_ && rec->copy == copy_)
          Icon(message == GameEvtCharSkillPending::kNumber ? GM_SKIMG_ANIMATED : GM_SKIMG_SMALL1, rec->on);
        return 0;
      }
      case GameEvtCharSkillRecharge::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharSkillRecharge>(p);
        if (Mine(rec->agent) && rec->skill == skill_ && rec->copy == copy_) {
          // The pair is a local passed by address, which relies on the icon reading it before
          // FrSendMsg returns.
          const float pair[2] = {rec->remaining, rec->total};
          Icon(GM_SKIMG_RECHARGE, reinterpret_cast<uintptr_t>(pair));
        }
        return 0;
      }
      case GameEvtCharSkillBarChanged::kNumber:
        if (Mine(GameEvtRecordOf<GameEvtCharSkillBarChanged>(p)->agent)) {
          // The old skill is kept to tell a newly arrived skill from a change elsewhere on the
          // bar. Only a new, non-empty skill in instance type 1 gets the capture effect; the
          // refresh follows in either case.
          const uint32_t old = skill_;
          Reread();
          if (skill_ && skill_ != old && peers.InstanceType() == 1) Icon(GM_SKIMG_CAPTURE, 0);
          Refresh();
        }
        return 0;
      case PR_MSG_BOOL_CHANGED:
        // For this message p is the number of the changed preference and not a record.
        if (uint32_t(p) == kGmSkPrefNoTips) Tip();
        return 0;
      case GameEvtGmDeckBuilderAgent::kNumber:
        SetOverlay(GameEvtRecordOf<GameEvtGmDeckBuilderAgent>(p)->agent);
        return 0;
      case GameEvtGmHintHighlight::kNumber:
        // Only the player's own bar reacts. Kinds 6 to 13 stand for slots 0 to 7, so kind 9 is
        // slot 3.
        if (agent_ && agent_ == peers.PlayerAgent() &&
            GameEvtRecordOf<GameEvtGmHintHighlight>(p)->kind == slot_ + kGmSkHighlightFirst)
          Icon(GM_SKIMG_CAPTURE, 0);
        return 0;
      default: return 0;
    }
  }

 private:
  bool Style(uint32_t bit) const { return FrTestStyle(frameId, bit) != 0; }
  // Agent 0 matches nothing, so a slot without an agent ignores even an event that names agent 0.
  bool Mine(uint32_t agent) const { return agent_ && agent == agent_; }
  FrId Icon() const { return FrGetChild(frameId, kGmSkSlotIconChild); }
  void Icon(uint32_t message, uintptr_t value) const { FrSendMsg(Icon(), message, value, 0); }
  void SetCursor(uint32_t file) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(file, name);
    FrSetCursorImage(frameId, name, 0, 0);
  }

  // The slot's skill and copy as the client has them now: events may arrive
  // in any order (the adrenaline before the bar's change), so the slot reads
  // afresh rather than trust what it last saw. An id beyond the skill table
  // shows an empty slot.
  void Reread() {
    // Cleared first, so that each early return leaves an empty slot.
    skill_ = copy_ = 0;
    if (!agent_) return;
    uint32_t copy = 0;
    const uint32_t skill = GmHudPeersGet().SlotSkill(agent_, slot_, &copy);
    if (skill >= GM_SKBAR_SKILL_LIMIT) {
      GmSkLogOnce(&s_gmSkLoggedId, "GmSkSlot (skill %u, slot %u): no such skill, shown empty", skill, slot_);
      return;
    }
    skill_ = skill, copy_ = copy;
  }

  void Charge() {
    GmHudPeers& peers = GmHudPeersGet();
    const ConstSkillRec* rec = skill_ ? peers.Skill(skill_) : nullptr;
    // Outside instance type 1, or without a skill, the zero sent below takes the charge display
    // away. Otherwise the icon gets the slot's present charge and the adrenaline the skill needs.
    if (rec && peers.InstanceType() == 1) {
      const uint32_t pair[2] = {peers.SlotCharge(agent_, slot_), rec->adrenaline};
      Icon(GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(pair));
    } else {
      Icon(GM_SKIMG_CHARGE, 0);
    }
  }

  // Sends the icon the whole state, in place of the single changes that the events bring. For an
  // empty slot the states go out as 0, so no mark of the former skill stays behind.
  void Refresh() {
    GmHudPeers& peers = GmHudPeersGet();
    Reread();
    Icon(GM_SKIMG_SKILL, skill_);
    Charge();
    Icon(GM_SKIMG_SMALL3, skill_ ? peers.SlotDisabled(agent_, slot_) : 0);
    Icon(GM_SKIMG_ANIMATED, skill_ ? peers.SlotActiveSkill(agent_, slot_) : 0);
    Icon(GM_SKIMG_SMALL1, skill_ ? peers.SlotIsActive(agent_, slot_) : 0);
    const ConstSkillRec* rec = skill_ ? peers.Skill(skill_) : nullptr;
    // An empty slot yields {0, 0}, which is sent too and so replaces a recharge still running from
    // the former skill.
    const GmSkRecharge recharge =
        GmSkRechargeOf(skill_ ? peers.SlotRechargeMs(agent_, slot_) : 0, rec ? rec->recharge : 0);
    const float pair[2] = {recharge.remaining, recharge.total};
    Icon(GM_SKIMG_RECHARGE, reinterpret_cast<uintptr_t>(pair));
    Icon(GM_SKIMG_HALF, peers.SkillAvailable(skill_) ? 0 : 1);
    Icon(GM_SKIMG_HIGHLIGHT, Style(GM_SKBAR_STYLE_USABLE) && skill_ && peers.InstanceType() == 1 ? 1 : 0);
    Tip();
  }

  void Tip() {
    GmHudPeers& peers = GmHudPeersGet();
    // The style bit overrides the preference: a bar with GM_SKBAR_STYLE_TIPS shows tips even when
    // they are switched off.
    if (!skill_ || (!Style(GM_SKBAR_STYLE_TIPS) && peers.PrefBool(kGmSkPrefNoTips))) {
      FrClearTooltip(frameId);
      return;
    }
    // The kind is 0 for an agent that is no hero, 1 for a hero's enabled skill and 2 for a
    // disabled one.
    const uint32_t kind = peers.IsHero(agent_) ? 1 + (peers.SlotDisabled(agent_, slot_) ? 1 : 0) : 0;
    const GmTipSkillRec tip{skill_, kind, 0, agent_, 0};
    FrSetTooltip(frameId, 0, GmTipSkillProc, &tip, sizeof tip);
  }

  void KeyLabel() {
    GmHudPeers& peers = GmHudPeersGet();
    // During OnAttach the agent is still 0 and nothing happens here, which is why SetAgent calls
    // this again.
    if (!Style(GM_SKBAR_STYLE_USABLE) || !agent_ || agent_ != peers.PlayerAgent()) return;
    uint32_t map[FR_KEY_COUNT];
    FrGetKeyMap(FR_KEY_COUNT, map);
    // The slot number is added to the first action, so slot 3 looks for action 167.
    Icon(GM_SKIMG_KEY, GmHudKeyLabel(map, kGmSkSlotKeyAction + slot_));
  }

  void SetAgent(uint32_t agent) {
    agent_ = agent;
    Icon(GM_SKIMG_OWNER, agent_);
    Refresh();
    KeyLabel();
    // The deck builder may have opened before this agent was set, so the state is asked for and
    // not awaited as an event. The answer comes back through the address and stays 0 if nobody
    // replies.
    uint32_t editing = 0;
    GameEvtGmDeckBuilderQueryRec query{agent_, &editing};
    GameEvtSend<GameEvtGmDeckBuilderQuery>(&query);
    SetOverlay(editing);
  }

  void SetLook(uint32_t orientation, uint32_t variant) {
    EDASSERTMSG(orientation <= 3 && variant <= 1, "GmSkSlot: orientation or variant out of range");
    // The first call always passes, since both members start outside the valid range.
    if (orientation == orientation_ && variant == variant_) return;
    orientation_ = orientation, variant_ = variant;
    const GmSkBarBackground& row = GmSkBarBackgroundRow(orientation, variant);
    FrSetTooltipPlacement(frameId, row.tipFrameAlign, row.tipAlign, Vec2{row.tipX, row.tipY});
  }

  void SetOverlay(uint32_t editing) {
    const bool on = Style(GM_SKBAR_STYLE_OUTPOST) && editing != 0;
    // Acting only on a change keeps creation and destruction of the overlay child in step; a
    // second "on" would otherwise make a second child with the same id.
    if (on == overlay_) return;
    overlay_ = on;
    Icon(GM_SKIMG_DIMMED, on ? 1 : 0);
    const FrId child = FrGetChild(frameId, kGmSkSlotOverlayChild);
    EDASSERTMSG((child != 0) != on, "GmSkSlot: the overlay child does not match the overlay state");
    if (!on) {
      FrDestroy(child);
      return;
    }
    HGrMaterial solid = GrBuildSolidMaterial(kGmSkSlotOverlayColour, kGmSkSlotOverlayMaterialFlags, 0);
    const CtlImgRec image{solid, Vec2{1, 1}, Vec2{0, 0}, Vec2{0, 0}};
    const FrId dark = FrCreate(frameId, kGmSkSlotOverlayStyle, kGmSkSlotOverlayChild, CtlImgProc,
                               reinterpret_cast<uintptr_t>(&image), nullptr);
    // The slot keeps no handle of its own: from here the material is the child's concern.
    HandleClose(solid);
    FrSetMouseMask(dark, 0, ~0u);
    FrSetLayer(dark, kGmSkSlotOverlayLayer);
  }

  // Puts skill s into this slot: the skill's stand-in id, whether the bar's
  // owner may use it, its copies already on the bar, and the skills it
  // cannot stand beside.
  void Place(uint32_t s) {
    // The order of steps matters. The id is replaced first, because ownership, copies and
    // conflicts all have to be judged for the skill that really goes on the bar. The bar is then
    // read once, and only after every refusal is it changed.
    GmHudPeers& peers = GmHudPeersGet();
    if (!s || s == skill_ || s >= GM_SKBAR_SKILL_LIMIT) return;
    const ConstSkillRec* rec = peers.Skill(s);
    if (!rec) return;
    // The flag alone is not enough: a counterpart equal to kGmSkNoAlternative leaves the skill as
    // it is. rec is renewed with the id so that the later tests see the right flags and
    // profession.
    if ((rec->flags & kGmSkFlagAlternative) && rec->counterpart != kGmSkNoAlternative) {
      s = rec->counterpart;
      if (s >= GM_SKBAR_SKILL_LIMIT || !(rec = peers.Skill(s))) return;
    }
    // Comes after the counterpart, so a counterpart of 3068 is turned into 411 as well.
    if (s == kGmSkRetired) {
      s = kGmSkRetiredAs;
      if (!(rec = peers.Skill(s))) return;
    }
    // How many copies of the skill this agent may have on the bar; 0 refuses the placement.
    uint32_t owned = 0;
    if (agent_ == peers.PlayerAgent()) {
      owned = peers.OwnedCopies(s);
      const uint32_t map = peers.MapId();
      if (peers.IsSealedDeckMap(map)) {
        const uint32_t seed = peers.PrefValue(kGmSkPrefSeed);
        const uint32_t flag4 = rec->flags & kGmSkFlagOne;
        // The pool is asked for the skill's own profession and then for profession 0. A hit sets
        // the number to one, whatever the account owns.
        if (seed && (peers.SealedPoolHas(s, seed, rec->profession, flag4) || peers.SealedPoolHas(s, seed, 0, flag4)))
          owned = 1;
      }
      // On these maps one copy may be placed without owning the skill.
      if (map >= kGmSkOpenMapFirst && map <= kGmSkOpenMapLast) owned = 1;
    } else if (peers.IsHero(agent_)) {
      // A hero's skills come from the account's unlocked set.
      if (!peers.HeroSkillUnlocked(s))
        return GmSkLogOnce(&s_gmSkLoggedUnlocked, "GmSkSlot (skill %u, agent %u): not unlocked for heroes, refused",
                           s, agent_);
      owned = 1;
    } else {
      // The hero left the party while its bar was open.
      return GmSkLogOnce(&s_gmSkLoggedAgent, "GmSkSlot (skill %u, agent %u): neither the player nor a hero, refused",
                         s, agent_);
    }
    if (!owned) return;

    uint32_t bar[GM_SKBAR_SLOTS] = {};
    uint32_t marked = 0, copy0Slot = GM_SKBAR_SLOTS;
    // Runs downwards so that copy0Slot ends at the lowest slot holding copy 0. Each copy found
    // sets its bit in marked; ids beyond the skill table count as empty.
    for (uint32_t i = GM_SKBAR_SLOTS; i-- > 0;) {
      uint32_t copy = 0;
      bar[i] = peers.SlotSkill(agent_, i, &copy);
      if (bar[i] >= GM_SKBAR_SKILL_LIMIT) bar[i] = 0;
      if (bar[i] != s) continue;
      // A shift by 32 or more is undefined, so such a copy is left out of the mask.
      if (copy < 32) marked |= 1u << copy;
      if (copy == 0) copy0Slot = i;
    }
    // The lowest copy number not yet on the bar: copies 0 and 2 make the mask 5 and give 1.
    uint32_t free = 0;
    while (free < 32 && (marked >> free & 1)) ++free;
    // With one copy owned and copy 0 in slot 2, free is 1 and the skill moves from slot 2 to here.
    // With two owned, the same bar gives copy 1, and both stay.
    if (free >= owned && copy0Slot < GM_SKBAR_SLOTS) {
      // Every owned copy is on the bar: the first one moves here.
      peers.BarSet(agent_, copy0Slot, 0, 0);
      peers.BarSet(agent_, slot_, s, 0);
      return;
    }
    if (free >= owned) return;
    // One bit per slot that has to be emptied, worked out from the bar as read above: a result of
    // 6 clears slots 1 and 2.
    const uint32_t conflicts = ConstSkillConflicts(s, slot_, bar);
    for (uint32_t i = 0; i < GM_SKBAR_SLOTS; ++i) {
      if (!(conflicts >> i & 1)) continue;
      peers.BarSet(agent_, i, 0, 0);
      // bar still holds the ids from before the clearing, so the removed skill can be named in the
      // message.
      const ConstSkillRec* cleared = bar[i] ? peers.Skill(bar[i]) : nullptr;
      if (cleared && (cleared->flags & kGmSkFlagCapped))
        peers.PostText(kGmSkCappedChannel, TextFormatId(kGmSkCappedText, kGmSkParamNumber, kGmSkCappedNumber,
                                                        kGmSkParamText, TextFromId(cleared->nameId), 0));
    }
    peers.BarSet(agent_, slot_, s, free);
  }

  uint32_t agent_ = 0, slot_ = 0, skill_ = 0, copy_ = 0;
  // Values outside the ranges 0 to 3 and 0 to 1, so that the first SetLook counts as a change.
  uint32_t orientation_ = 4, variant_ = 2;
  bool overlay_ = false;
};

// Holds the eight slots as children 0 to 7 and gives them their place, look and agent. It reads no
// skills itself: a new agent is passed on and each slot then looks up its own.
class GmSkBar : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const uint32_t passed = FrTestStyle(frameId, kGmSkSlotStylesPassed);
    // The slots must exist before the SetLook below, which sends the look to them. The loop number
    // is both the child id and the slot number.
    for (uint32_t i = 0; i < GM_SKBAR_SLOTS; ++i) FrCreate(frameId, passed, int32_t(i), GmSkSlotProc, i, nullptr);
    // The variant is chosen here once, 1 for instance type 0 and 0 for any other; later changes of
    // place alter just the orientation.
    SetLook(0, GmHudPeersGet().InstanceType() == 0 ? 1 : 0);
  }

  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    // Drawn only with the background style and in the pass for layer 0.
    if (!FrTestStyle(frameId, GM_SKBAR_STYLE_BACKGROUND) || !(paint->mask & 1u) || orientation_ > 3) return;
    const GmSkBarBackground& row = GmSkBarBackgroundRow(orientation_, variant_);
    const FrRect rect = GmSkBarBackgroundRect(row, FrRect{0, 0, paint->width, paint->height});
    wchar name[FILE_NAME_CHARS];
    FileIdToName(row.file, name);
    const uint32_t size[2] = {row.texWidth, row.texHeight};
    FrAddNineGrid(frameId, &rect, name, size, 7, 26, 0, nullptr);
  }

  void OnPlaced(uintptr_t p) override {
    const auto* placed = reinterpret_cast<const float*>(p);
    const uint32_t orientation =
        GmSkBarOrientationOf(placed[0], placed[1], placed[2], placed[3], placed[4], placed[5]);
    // An unchanged side sends no messages and asks for no repaint, so moving the bar within one
    // half of its parent costs little.
    if (orientation == orientation_) return;
    SetLook(orientation, variant_);
    FrInvalidate(frameId);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // OnPreferredSize calls the same function with the same style bits, so the size asked for and
    // the layout made follow one rule.
    const GmSkGrid grid = GmSkBarGridOf(size[0], size[1], FrTestStyle(frameId, ~0u));
    for (uint32_t i = 0; i < GM_SKBAR_SLOTS; ++i)
      if (const FrId slot = FrGetChild(frameId, int32_t(i)))
        FrSetRect(slot, GmSkBarSlotPos(grid, size[1], i), Vec2{grid.cell, grid.cell});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // The answer is the grid's own size, without the room left over. With 200 x 90 on offer the
    // grid is 4 x 2 with cells of 45, so the answer is 180 x 90.
    const GmSkGrid grid = GmSkBarGridOf(rec->availWidth, rec->availHeight, FrTestStyle(frameId, ~0u));
    *rec->answer = Vec2{float(grid.columns) * grid.cell, float(grid.rows) * grid.cell};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GM_SKBAR_MSG_GEOMETRY) {
      auto* out = reinterpret_cast<GmSkBarGeometry*>(p);
      EDASSERTMSG(out, "GmSkBar: message 70 without its record");
      // The geometry reported is that of slot 0, not of the bar.
      if (out) FrGetGeometry(FrGetChild(frameId, 0), &out->pos, &out->size, &out->parentSize, &out->flags);
    } else if (message == GM_SKBAR_MSG_AGENT && uint32_t(p) != agent_) {
      // Reached only when the agent differs, so repeating the same agent does not refresh the
      // slots. Agent 0 empties them.
      agent_ = uint32_t(p);
      for (uint32_t i = 0; i < GM_SKBAR_SLOTS; ++i) FrSendMsg(FrGetChild(frameId, int32_t(i)), GM_SKSLOT_MSG_AGENT, p, 0);
    }
    return 0;
  }

 private:
  void SetLook(uint32_t orientation, uint32_t variant) {
    // Kept here for OnPaint and OnPlaced, and sent to the slots packed in one value, because they
    // place their tooltips by it.
    orientation_ = orientation, variant_ = variant;
    for (uint32_t i = 0; i < GM_SKBAR_SLOTS; ++i)
      FrSendMsg(FrGetChild(frameId, int32_t(i)), GM_SKSLOT_MSG_LOOK, orientation | variant << 8, 0);
  }

  uint32_t agent_ = 0, orientation_ = 4, variant_ = 2;
};

}  // namespace

uint32_t GmSkSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t message = msg->message;
  // Until an instance is bound to the frame there is no object to call, so the two special routes
  // are skipped and the message takes the ordinary one.
  const bool bound = msg->userData && *msg->userData;
  // Drag messages end here with OnDrag's answer; they are not handed to the next procedure, unlike
  // the hover broadcast below.
  if (bound && message >= FR_MSG_DRAG_FIRST && message <= FR_MSG_DRAG_LAST)
    return static_cast<GmSkSlot*>(UiCtlInstanceGet(msg))->OnDrag(message, p1);
  if (bound && message == FR_BCAST_HOVER && p1) {
    // {the newly hovered frame, the previous one}
    static_cast<GmSkSlot*>(UiCtlInstanceGet(msg))->OnHoverBroadcast(reinterpret_cast<const uint32_t*>(p1)[0]);
    return FrCallNextProc(msg, p1, p2);
  }
  return UiCtlInstanceProc<GmSkSlot>(msg, p1, p2);
}

uint32_t GmSkBarProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkBar>(msg, p1, p2);
}
