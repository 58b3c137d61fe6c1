// The damage monitor: a list of the skills that recently damaged the
// player's character, one row a skill with its icon (animated when hit), its
// name and a hit counter. A row fades out a little after its last hit and
// is then free for the next skill; a full list takes over the row updated
// longest ago.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Effects/GmEffectsApi.h"
#include "Game/Windows/Hud/GmMonitorApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiIconApi.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Turns each damage event that names a skill into messages to list rows. Damage walks the list and
// adds to the row already showing the skill, or else refills a freed row, appends a new one while
// the height allows, or takes over the row idle longest. Rows hold the content, idle time and hit
// count themselves and are asked for them by message, so the monitor keeps no table beside the
// list. A row that has faded sets its skill to 0 in OnDraw and stays in the list for reuse.
constexpr uint32_t kGmDmgChildStyle = 0x100, kGmDmgCounterStyle = 0x8101;
constexpr uint32_t kGmDmgTextColour = 0xFFFF8080;  // bytes 128, 128, 255, 255: blue, green, red, alpha
constexpr uint32_t kGmDmgTextStyle = 7, kGmDmgTextFlags = 16;
constexpr uint32_t kGmDmgMsgColour = 74, kGmDmgMsgFlags = 75;
constexpr uint32_t kGmDmgParamNumber = 1;
constexpr uint32_t kGmDmgDeadBit = 0x10;
// Placement codes and size flags of the row's children.
constexpr uint32_t kGmDmgIconRight = 24, kGmDmgIconLeft = 20, kGmDmgIconSize = 9;
constexpr uint32_t kGmDmgCounterRight = 138, kGmDmgCounterLeft = 134, kGmDmgCounterSize = 4;
constexpr uint32_t kGmDmgNameRight = 10, kGmDmgNameLeft = 6;
constexpr uint32_t kGmDmgSideBottom = 1, kGmDmgSideRight = 8, kGmDmgSideLeft = 4;
// The icon's tool tip by side, and the row's.
constexpr uint32_t kGmDmgTipRightFrame = 10, kGmDmgTipRightTip = 12;
constexpr uint32_t kGmDmgRowTipRight = 12, kGmDmgRowTipLeft = 10;
constexpr float kGmDmgRowTipOffset = 32;
// The icon's appearance: nine keys 0.05 s apart.
constexpr uint32_t kGmDmgAppearKeys = 9;
// The first key stands at 0, so nine keys span 8 x 0.05 = 0.4 s.
constexpr float kGmDmgAppearStep = 0.05f, kGmDmgAppearValue = 16;

// A damage sum from server values: kept within 32 bits.
int32_t GmDmgAdd(int32_t a, int32_t b) {
  // Widened before adding, because a signed 32-bit overflow is undefined. For example 2147483600 +
  // 100 gives 2147483700, which is returned as 2147483647.
  const int64_t sum = int64_t(a) + int64_t(b);
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return int32_t(sum);
}

// One skill's row. Skill 0 in content_ marks it free, and the row closes the icon sheet and
// picture handles it holds. Its counter starts at 1 but becomes visible only with the second hit.
class GmDmgRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* content = reinterpret_cast<const GmDmgRowContent*>(CtlCreationDatum(p));
    EDASSERTMSG(content, "GmDmgRow: a row without its damage");
    FrSetMouseMask(frameId, 0, ~0u);
    icons_ = UiIconCreate(10, 0);
    // One cell serves the row for its whole life; Icon draws each new skill over the last.
    cell_ = icons_ ? FrImgListAlloc(icons_) : 0;
    for (const auto& [child, style] : {std::pair{GM_DMGROW_CHILD_NAME, kGmDmgChildStyle},
                                       std::pair{GM_DMGROW_CHILD_COUNTER, kGmDmgCounterStyle}}) {
      const FrId text = FrCreate(frameId, style, child, CtlTextProc, 0, nullptr);
      FrSetMouseMask(text, 0, ~0u);
      FrSendMsg(text, kGmDmgMsgColour, kGmDmgTextColour, 0);
      FrSetTextStyle(text, kGmDmgTextStyle);
      FrSendMsg(text, kGmDmgMsgFlags, kGmDmgTextFlags, 0);
    }
    FrListen(frameId, FR_BCAST_LAID_OUT);
    // Comes after the loop because Content finds the name and counter by child id. It copies the
    // datum, which for rows made by Damage points at a local variable there.
    Content(*content);
  }

  void OnDetach() override {
    if (picture_) HandleClose(picture_);
    if (icons_) HandleClose(icons_);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = Vec2{-1, GmDmgRowHeight(FrGetLineHeight(frameId))};
  }

  void OnDraw(uintptr_t p) override {
    // Counted before the early returns below, so a draw that holds the row still ages it. A null p
    // adds no time.
    seconds_ += p ? *reinterpret_cast<const float*>(p) : 0;
    GmMonitorPeers& peers = GmMonitorPeersGet();
    // With the mission flag clear, a player whose dead bit is set holds the row: no fade starts
    // and the skill is not cleared. The record is zeroed first, so it reads as not dead unless the
    // call fills it.
    if (!peers.MissionFlag4()) {
      AvBarRecord health{};
      AvGetCharHealth(peers.PlayerAgent(), &health);
      if (health.state & kGmDmgDeadBit) return;
    }
    const FrId icon = FrGetChild(frameId, GM_DMGROW_CHILD_EFFECT);
    if (icon && FrIsMouseOver(icon)) return;
    if (seconds_ > GM_DMG_FADE_AFTER) {
      // Started once: a fade restarted each draw would never end in time.
      if (!fading_) FrFadeTo(frameId, 0, 1, 0, GM_DMG_FADE_SECONDS);
      fading_ = true;
      // This is what frees the row for Damage. Until the opacity drops this low, a new hit of the
      // same skill still finds the row, and Content brings it back to full opacity.
      if (FrGetOpacity(frameId) < GM_DMG_FREE_BELOW) content_.skill = 0;
    }
    FrInvalidate(frameId);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // The rest of the method cuts the rectangle down from one side: icon first, then counter, then
    // the name in what remains. The right and left forms mirror each other, so a change to one
    // inset or placement code needs its counterpart.
    const float line = FrGetLineHeight(frameId);
    const bool right = Right(size[0]);
    FrSetTooltipPlacement(frameId, right ? kGmDmgRowTipRight : kGmDmgRowTipLeft,
                          right ? kGmDmgRowTipRight : kGmDmgRowTipLeft,
                          Vec2{right ? -kGmDmgRowTipOffset : kGmDmgRowTipOffset, 0});
    // Stored before the icon is placed, since IconTipPlacement reads the member rather than the
    // local.
    right_ = right;
    FrRect r{0, 0, size[0], size[1]};
    FrInsetRect(kGmDmgSideBottom, &r, line / 2);
    if (const FrId icon = FrGetChild(frameId, GM_DMGROW_CHILD_EFFECT)) {
      IconTipPlacement(icon);
      FrSizeSpec spec{kGmDmgIconSize, GM_DMG_ICON, GM_DMG_ICON, 0, 0, 0, 0};
      FrPlaceInRect(icon, right ? kGmDmgIconRight : kGmDmgIconLeft, &r, &spec);
    }
    const uint32_t side = right ? kGmDmgSideRight : kGmDmgSideLeft;
    FrInsetRect(side, &r, GmDmgRowHeight(line));
    FrSizeSpec counter{kGmDmgCounterSize, GM_DMG_COUNTER_WIDTH, 0, 0, 0, 0, 0};
    FrPlaceInRect(FrGetChild(frameId, GM_DMGROW_CHILD_COUNTER), right ? kGmDmgCounterRight : kGmDmgCounterLeft, &r,
                  &counter);
    FrInsetRect(side, &r, line);
    const FrId name = FrGetChild(frameId, GM_DMGROW_CHILD_NAME);
    // A name without enough room is hidden and not placed; a later, wider layout shows it again.
    const bool room = r.x1 - r.x0 >= GM_DMG_NAME_MIN_WIDTH;
    FrShow(name, room ? 1 : 0);
    if (room) FrPlaceInRect(name, right ? kGmDmgNameRight : kGmDmgNameLeft, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_DMGROW_RESET:
        // Leaves the content alone; Damage sends GM_DMGROW_CONTENT next, which also rewrites the
        // counter's text with this 1.
        count_ = 1;
        FrShow(FrGetChild(frameId, GM_DMGROW_CHILD_COUNTER), 0);
        return 0;
      // This message and GM_DMGROW_GET answer by writing through p, so the sender passes the
      // address of its own float or GmDmgRowContent.
      case GM_DMGROW_SECONDS: *reinterpret_cast<float*>(p) = seconds_; return 0;
      case GM_DMGROW_GET: *reinterpret_cast<GmDmgRowContent*>(p) = content_; return 0;
      case GM_DMGROW_HIT: {
        // The second hit takes the count from 1 to 2 and shows the counter for the first time,
        // with its text already set.
        ++count_;
        const FrId counter = FrGetChild(frameId, GM_DMGROW_CHILD_COUNTER);
        CountText();
        FrShow(counter, 1);
        return 0;
      }
      case GM_DMGROW_CONTENT: Content(*reinterpret_cast<const GmDmgRowContent*>(p)); return 0;
      default: return 0;
    }
  }

 private:
  // Decided from the list's origin mapped to frame 0, together with the row's width and frame 0's
  // size. Without a parent the origin counts as x = 0.
  bool Right(float width) const {
    const FrId list = FrGetParent(frameId);
    Vec2 root{0, 0};
    FrGetGeometry(0, nullptr, &root, nullptr, nullptr);
    const float x = list ? FrMapPoint(list, Vec2{0, 0}, 0).x : 0;
    return GmDmgRowOnRight(x, width, root.x);
  }

  void CountText() {
    CtlTextSetText(FrGetChild(frameId, GM_DMGROW_CHILD_COUNTER),
                   TextFormatId(GM_DMG_COUNTER_TEXT, kGmDmgParamNumber, count_, 0));
  }

  void Content(const GmDmgRowContent& content) {
    // Replaces a fade out that may be running and holds the row at full opacity. Clearing fading_
    // and seconds_ with it lets OnDraw start a new fade later. The hit count is not touched here:
    // that is left to the reset and hit messages.
    FrFadeTo(frameId, FR_FADE_FROM_START, 1, 1, GM_DMG_FADE_SECONDS);
    fading_ = false;
    seconds_ = 0;
    content_ = content;
    GmMonitorPeers& peers = GmMonitorPeersGet();
    CtlTextSetText(FrGetChild(frameId, GM_DMGROW_CHILD_NAME), TextFromId(peers.SkillNameId(content.skill)));
    Icon(content.skill);
    CountText();
  }

  // The skill's icon into the row's cell, and the effect that shows it.
  void Icon(uint32_t skill) {
    // The old effect goes before the picture it was created with is closed.
    if (const FrId old = FrGetChild(frameId, GM_DMGROW_CHILD_EFFECT)) FrDestroy(old);
    if (picture_) HandleClose(picture_);
    // Cleared because the steps below may produce no new picture; OnDetach would otherwise close
    // the same handle twice.
    picture_ = nullptr;
    Vec2 size{0, 0}, origin{0, 0};
    if (icons_) {
      UiIconDrawSkill(icons_, cell_, skill, 0);
      if (HGrMaterial material = FrImgListGetCell(icons_, cell_, &size, &origin)) {
        picture_ = GmCtlSkImageDrawIcon(FrRect{0, 0, GM_DMG_ICON, GM_DMG_ICON}, material, origin, size);
        HandleClose(material);
      }
    }
    // Without the icon sheet there is nothing to show (the floater needs a picture).
    if (!picture_) {
      FrRequestLayout(frameId);
      return;
    }
    // Static, so the key pointers handed over in rec stay valid after this method returns.
    static const GmEffectFloaterKey kOne[1] = {{0, 0, 1}};
    static const GmEffectFloaterPosKey kAppear[kGmDmgAppearKeys] = {
        {0, 2, kGmDmgAppearValue, kGmDmgAppearValue},
        {kGmDmgAppearStep, 2, kGmDmgAppearValue, kGmDmgAppearValue},
        {kGmDmgAppearStep, 2, kGmDmgAppearValue, kGmDmgAppearValue},
        {kGmDmgAppearStep, 2, kGmDmgAppearValue, kGmDmgAppearValue},
        {kGmDmgAppearStep, 2, kGmDmgAppearValue, kGmDmgAppearValue},
        {kGmDmgAppearStep, 2, kGmDmgAppearValue, kGmDmgAppearValue},
        {kGmDmgAppearStep, 2, kGmDmgAppearValue, kGmDmgAppearValue},
        {kGmDmgAppearStep, 2, kGmDmgAppearValue, kGmDmgAppearValue},
        {kGmDmgAppearStep, 2, kGmDmgAppearValue, kGmDmgAppearValue}};
    const GmEffectFloaterRec rec{picture_, FrRect{0, 0, GM_DMG_ICON, GM_DMG_ICON}, Vec2{GM_DMG_ICON, GM_DMG_ICON},
                                 kOne, 1, kAppear, kGmDmgAppearKeys, kOne, 1};
    const FrId effect = FrCreate(frameId, kGmDmgChildStyle, GM_DMGROW_CHILD_EFFECT, GmEffectFloaterProc,
                                 reinterpret_cast<uintptr_t>(&rec), nullptr);
    // Clicks pass through; the pointer over it keeps the row and shows the tip.
    FrSetMouseMask(effect, FrMaskHover, ~0u);
    const GmTipSkillRec tip{skill, 0, 1, 0, 0};
    FrSetTooltip(effect, 0, GmTipSkillProc, &tip, sizeof tip);
    IconTipPlacement(effect);
    // The effect was created after the last layout, so it has no place in the row until OnLayout
    // runs again.
    FrRequestLayout(frameId);
  }

  // By the side of the last layout (a new row has none yet: its layout places the tip again).
  void IconTipPlacement(FrId icon) const {
    FrSetTooltipPlacement(icon, right_ ? kGmDmgTipRightFrame : kGmDmgTipRightTip,
                          right_ ? kGmDmgTipRightTip : kGmDmgTipRightFrame, Vec2{0, 0});
  }

  // Null when the sheet could not be made; the row then shows its name and counter without an
  // icon.
  HFrameImageList icons_ = nullptr;
  uint32_t cell_ = 0;
  HGrModel picture_ = nullptr;
  // The damage is the running sum for the skill; a skill of 0 means the row is free.
  GmDmgRowContent content_{0, 0};
  // Drawn time since the last Content; Damage compares it between rows to find the one idle
  // longest.
  float seconds_ = 0;
  uint32_t count_ = 1;
  bool fading_ = false;
  bool right_ = false;
};

class GmDmgMonitor : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    FrListen(frameId, GameEvtAvDamage::kNumber);
    const FrId list = FrCreate(frameId, 0, GM_DMG_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    FrSetMouseMask(list, 0, ~0u);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // An empty size is ignored and size_ keeps the last real one. A height of 0 would otherwise
    // destroy every row but the first.
    if (size[0] == 0 || size[1] == 0) return;
    size_ = Vec2{size[0], size[1]};
    const FrId list = List();
    FrRect r{0, 0, size_.x, size_.y};
    FrPlaceInRect(list, FR_PLACE_FILL_X | FR_PLACE_FILL_Y, &r, nullptr);
    // Rows beyond what fits go from the end; row n itself stays.
    const float step = GmDmgRowHeight(FrGetLineHeight(frameId));
    // With height 100 and step 30, n is 3: indices 0 to 3 stay and those from 4 on are destroyed.
    const double n = std::floor(double(size_.y) / double(step));
    uint32_t index = 0;
    for (FrId row = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, nullptr); row;) {
      // Fetched before the row may be destroyed, because the step starts from the row's child id.
      const FrId next = CtlFrameListStep(list, CTL_FLIST_NEXT, FrGetChildId(row), nullptr);
      if (double(index) > n) FrDestroy(row);
      ++index;
      row = next;
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = FrGetPreferredSize(List(), Vec2{rec->availWidth, rec->availHeight});
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GameEvtAvDamage::kNumber) return 0;
    const auto* rec = GameEvtRecordOf<GameEvtAvDamage>(p);
    // A heal or a blow without a skill has no row; a skill beyond the table
    // (a server value) is logged and counts as none.
    const uint32_t skill = GmSkIdOrNone(rec->skill);
    if (!skill) return 0;
    Damage(rec->points, skill);
    return 0;
  }

 private:
  FrId List() const { return FrGetChild(frameId, GM_DMG_CHILD_LIST); }

  void Damage(int32_t points, uint32_t skill) {
    GmHelpGuideNoteSkill(skill);
    const FrId list = List();
    FrId free = 0, oldest = 0;
    // Below any real time, so even a row at 0 seconds becomes the oldest when it is the first. On
    // a tie the earlier row is kept.
    float oldestSeconds = -std::numeric_limits<float>::infinity();
    uint32_t rows = 0;
    for (FrId row = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, nullptr); row;
         row = CtlFrameListStep(list, CTL_FLIST_NEXT, FrGetChildId(row), nullptr)) {
      ++rows;
      GmDmgRowContent have{0, 0};
      FrSendMsg(row, GM_DMGROW_GET, reinterpret_cast<uintptr_t>(&have), 0);
      if (have.skill == skill) {
        // The message replaces the whole content, so the sum is made here: 30 held and 12 new send
        // 42. The hit message after it raises the counter.
        const GmDmgRowContent sum{GmDmgAdd(have.damage, points), skill};
        FrSendMsg(row, GM_DMGROW_CONTENT, reinterpret_cast<uintptr_t>(&sum), 0);
        FrSendMsg(row, GM_DMGROW_HIT, 0, 0);
        return;
      }
      // The first free row is remembered but the walk goes on, since a later row may already show
      // this skill.
      if (!free && have.skill == 0) free = row;
      float seconds = 0;
      FrSendMsg(row, GM_DMGROW_SECONDS, reinterpret_cast<uintptr_t>(&seconds), 0);
      if (seconds > oldestSeconds) oldest = row, oldestSeconds = seconds;
    }
    const GmDmgRowContent content{points, skill};
    if (!free) {
      const float step = GmDmgRowHeight(FrGetLineHeight(frameId));
      // Reached only when no row is free. With height 100 and step 30, a third row fits (90) and a
      // fourth does not (120).
      if (size_.y >= step * float(rows + 1)) {
        CtlFrameListAddFrame(list, 0, nextRow_++, GmDmgRowProc, reinterpret_cast<uintptr_t>(&content));
        return;
      }
      free = oldest;
    }
    // No row exists and none fits, as before the first layout while size_ is still zero: the hit
    // is dropped.
    if (!free) return;
    // Without the reset a reused row would carry on the hit count of its former skill.
    FrSendMsg(free, GM_DMGROW_RESET, 0, 0);
    FrSendMsg(free, GM_DMGROW_CONTENT, reinterpret_cast<uintptr_t>(&content), 0);
  }

  Vec2 size_{0, 0};
  // Child id for the next row. It only counts up, so a destroyed row's id is not handed out again.
  int32_t nextRow_ = 0;
};

}  // namespace

uint32_t GmDmgMonitorProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmDmgMonitor>(msg, p1, p2);
}
uint32_t GmDmgRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiCtlInstanceProc<GmDmgRow>(msg, p1, p2); }
