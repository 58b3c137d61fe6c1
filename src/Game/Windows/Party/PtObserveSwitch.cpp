// The observe switch: one button per party of the observed mission, tinted
// in its team's colour and marked with its icon, and the observe button that
// asks to pop the chosen party out into a window of its own.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>

namespace {

// Fills a frame with one small button per party of the observed mission, plus a last button that
// asks for the chosen party to be split off. PtObserveSwitch creates and places the buttons and
// keeps the choice in chosen_, whether it comes from a press, a message or the first party found.
// Both kinds of button run ObsButtonProc on top of the standard button control and are told apart
// by child id. A party button has no picture until its party message arrives; ObsButtonSetParty
// then builds a material, which ObsButtonPaint draws between the frame and glow cells of two
// shared image lists.
constexpr FrImgListFile kObsFaces{PixelFormat(2), 7, 18, 32, 32, 128, 64, PT_OBSERVE_FACE_FILE, 6};
constexpr FrImgListFile kObsGlow{PixelFormat(21), 14, 0x100000, 32, 32, 32, 32, PT_OBSERVE_GLOW_FILE, 1};
// One pair of lists serves every button: the class messages in ObsButtonProc fill and release
// them, so painting tests them for null first.
HFrameImageList s_obsFaces = nullptr, s_obsGlow = nullptr;

constexpr uint32_t kObsStyleParty = 0x850000, kObsStyleObserve = 0x1000000;
constexpr uint32_t kObsTipFrameAlign = 8, kObsTipAlign = 1;
constexpr uint32_t kObsTextObserve = 1234;
constexpr uint32_t kObsMaskBase = 0x1, kObsMaskFrame = 0x2, kObsMaskHover = 0x100;
constexpr uint32_t kObsLayerFrame = 1, kObsLayerGlow = 8;
constexpr uint32_t kObsSolidColour = 0xFFFF0000, kObsTextureFlags = 0x50, kObsMaterialFlags = 992;
// kObsStep is the cell plus a gap of 1, the same gap Walk adds between columns; change them
// together.
constexpr float kObsCell = 24, kObsStep = 25, kObsObserveGap = 8;
// Notifications of the buttons (the button control's).
constexpr uint32_t kObsBtnClicked = CTL_NOTIFY_BTN_CLICKED, kObsBtnChecked = CTL_NOTIFY_BTN_CHECKED;

void ObsTip(FrId button, const wchar* text) {
  FrSetTooltip(button, 0, UiTipTextProc, text, uint32_t((TextTermOf(text) - text) * sizeof(wchar)));
  FrSetTooltipPlacement(button, kObsTipFrameAlign, kObsTipAlign, Vec2{0, 0});
}

// ---- The buttons ---------------------------------------------------------------------------------
struct ObsButtonObj {
  HGrMaterial material = nullptr;
};

// Builds the new material from one or two textures: the solid one in slot 0 and, when the party's
// block names an icon that loads, the icon in slot 1. Without an icon, count stays 1 and the
// button shows the plain team colour.
void ObsButtonSetParty(FrId frame, ObsButtonObj* o, uint32_t party) {
  const uint32_t team = MsCliGetPartyTeam(party);
  const uint32_t* block = MsCliGetAgentBlock(party);
  HGrTexture textures[2] = {nullptr, nullptr};
  uint32_t count = 0;
  textures[count++] = GrBuildSolidTextureEx(kObsSolidColour, kObsTextureFlags);
  if (block && block[5]) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(*ConstGetIconFileId(block[5]), name);
    if (HGrTexture icon = GrTextureLoad(name, kObsTextureFlags)) {
      GrTextureRemoveLevel(icon, 1);
      GrTextureRemoveLevel(icon, 1);
      GrTextureUnpack(icon, 1);
      textures[count++] = icon;
    }
  }
  // Row i belongs to textures[i], so the solid texture must stay first and the icon second.
  float adjust[2][5];
  PtObserveTeamAdjust(team, adjust[0], adjust[1]);
  for (uint32_t i = 0; i < count; ++i)
    if (textures[i])
      GrTextureAdjustColor(textures[i], adjust[i][0], adjust[i][1], adjust[i][2], adjust[i][3], adjust[i][4]);
  static constexpr uint32_t kCodes[2] = {0, 7}, kStages[2] = {0, 2066};
  static constexpr int32_t kSets[2] = {0, 0};
  HGrMaterial material =
      textures[0] ? GrMaterialCreate(count, textures, kCodes, kStages, kSets, nullptr, kObsMaterialFlags, 0) : nullptr;
  // The local texture handles are given up whether or not a material was made. The old material
  // goes only after the new one is built; if that failed, o->material becomes null and the painter
  // leaves the picture out.
  for (HGrTexture t : textures) HandleCloseSafe(t);
  HandleCloseSafe(o->material);
  o->material = material;
  FrInvalidate(frame);
}

// Each bit of the record's mask asks for one layer, so the three blocks are independent and may
// run in separate calls. The observe button draws a face cell as its base and has no frame.
void ObsButtonPaint(FrId frame, const ObsButtonObj* o, const FrPaintRec* rec, bool party) {
  FrRect content = rec->client, outer = rec->outer;
  const bool pressed = CtlGetMsg72(frame) != 0, held = CtlGetMsg73(frame) != 0;
  if (pressed) {
    // Picture and frame get the same offsets while pressed, so they stay aligned.
    Rect c{content.x0, content.y0, content.x1, content.y1}, f{outer.x0, outer.y0, outer.x1, outer.y1};
    const Rect grow{-4, -4, 4, 4};
    RectInflateAdd(c, grow), RectInflateAdd(f, grow);
    content = FrRect{c.left, c.top, c.right, c.bottom};
    outer = FrRect{f.left, f.top, f.right, f.bottom};
  }
  if (rec->mask & kObsMaskBase) {
    if (party && o && o->material) {
      // Texture rows run downward, frame y upward: the picture is mirrored vertically.
      FrAddSolidRect(frame, &content, o->material, Vec2{1, -1}, Vec2{0, 1}, 0, nullptr);
    } else if (!party && s_obsFaces) {
      FrAddImageListCell(frame, &content, s_obsFaces, held ? 5 : 4, 0, nullptr);
    }
  }
  if (party && (rec->mask & kObsMaskFrame) && s_obsFaces) {
    const uint32_t cell =
        PtObserveFrameCell(pressed, held, FrIsMouseOver(frame) != 0, FrTestStyle(frame, CTL_BTN_STYLE_PRESS) != 0);
    FrAddImageListCell(frame, &outer, s_obsFaces, cell, kObsLayerFrame, nullptr);
  }
  if ((rec->mask & kObsMaskHover) && FrIsMouseOver(frame) && s_obsGlow)
    FrAddImageListCell(frame, &content, s_obsGlow, 0, kObsLayerGlow, nullptr);
}

uint32_t ObsButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, bool party) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlBtnProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
      // Only the first use may find the list empty, hence the check sits before the shared code;
      // FrImgListForClass receives the message itself and so can tell loading from releasing.
      EDASSERTMSG(!s_obsFaces, "PtObserveButton: the face list loaded twice");
      [[fallthrough]];
    case FR_MSG_CLASS_LAST_GONE:
      FrImgListForClass(msg, &s_obsFaces, kObsFaces);
      FrImgListForClass(msg, &s_obsGlow, kObsGlow);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH:
      CTL_OBJECT_NEW(ObsButtonObj, msg, true);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DETACH:
      // The material must be closed before the object that holds its only handle is deleted.
      if (auto* o = CtlObject<ObsButtonObj>(msg)) HandleCloseSafe(o->material);
      CtlObjectDelete<ObsButtonObj>(msg);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DRAW_BACKGROUND:
      // Answered without passing it on, so the base button adds no background of its own.
      return 0;
    case FR_MSG_PAINT_LAYERS:
      if (p1) ObsButtonPaint(frame, CtlObject<ObsButtonObj>(msg), reinterpret_cast<const FrPaintRec*>(p1), party);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_HOVER:
      // The glow and the frame cell both depend on the mouse being over the button, so a change of
      // hover needs a repaint.
      FrInvalidate(frame);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_MARGINS:
      if (party && p1) {
        const bool low = CtlGetMsg72(frame) || CtlGetMsg73(frame);
        PtObserveButtonMargins(low, reinterpret_cast<float*>(p1));
        return 0;
      }
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PREFERRED_SIZE:
      if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
        *rec->answer = Vec2{32, 32};
      return 0;
    case PT_OBSERVE_BUTTON_MSG_PARTY:
      if (party)
        if (auto* o = CtlObject<ObsButtonObj>(msg)) ObsButtonSetParty(frame, o, uint32_t(p1));
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

// ---- The switch ----------------------------------------------------------------------------------
class PtObserveSwitch : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    Array<uint32_t> keys;
    MsCliCopyAgentKeys(&keys);
    for (uint32_t key : keys) {
      const uint32_t party = MsCliFindAgentEntry(key, 0);
      EDASSERTMSG(party, "PtObserveSwitch: a mission key without its entry");
      if (!party) continue;
      // Ids are party + 1 because id 0 belongs to the observe button: party 3 becomes child 4. The
      // party message has to follow creation, since the button's object is made on attach.
      const FrId button = FrCreate(frameId, kObsStyleParty, int32_t(party + 1), PtObserveButtonProc, 0, nullptr);
      FrSendMsg(button, PT_OBSERVE_BUTTON_MSG_PARTY, party, 0);
      ObsTip(button, PtPartyDisplayName(party));
      // The first party becomes the choice without telling the parent. This has to come after
      // FrCreate, because Choose finds the button by its child id.
      if (!chosen_) Choose(party, false);
    }
    // Created last on purpose: Walk follows creation order and puts the wider gap before this
    // button.
    const FrId observe = FrCreate(frameId, kObsStyleObserve, PT_OBSERVE_SWITCH_OBSERVE, PtObserveButtonProc, 0, nullptr);
    ObsTip(observe, TextFromId(kObsTextObserve));
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    if (message == PT_OBSERVE_SWITCH_MSG_PARTY) {
      EDASSERTMSG(r, "PtObserveSwitch: message 70 without its answer word");
      if (r) *reinterpret_cast<uint32_t*>(r) = chosen_;
      return chosen_;
    }
    // Word 4 is the fifth word; a PtObserveSplitRec fits, its four floats filling words 0 to 3.
    if (message == PT_OBSERVE_SWITCH_MSG_CHOOSE && p) Choose(reinterpret_cast<const uint32_t*>(p)[4], false);
    return 0;
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == PT_OBSERVE_SWITCH_OBSERVE) {
      if (n->code != kObsBtnClicked) return;
      Vec2 pos{0, 0}, size{0, 0};
      FrGetGeometry(FrGetChild(frameId, PT_OBSERVE_SWITCH_OBSERVE), &pos, &size, nullptr, nullptr);
      // The record lives on the stack and is valid only during the notification, so a receiver
      // must copy what it keeps.
      const PtObserveSplitRec rec{pos.x, pos.y, pos.x + size.x, pos.y + size.y, chosen_};
      FrNotifyParent(frameId, PT_OBSERVE_SWITCH_NOTIFY_SPLIT, reinterpret_cast<uintptr_t>(&rec), 0);
      return;
    }
    // Undoes the party + 1 of creation; the test for a positive id keeps the subtraction from
    // wrapping.
    if (n->code == kObsBtnChecked && n->childId > 0) Choose(uint32_t(n->childId - 1), true);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    Walk(size[0], size[1], [](FrId child, Vec2 at) { FrSetRect(child, at, Vec2{kObsCell, kObsCell}); });
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    float right = 0;
    // Walk starts at the available height and steps down, so the difference is the height used: 24
    // for one row, 49 for two.
    const float lastY = Walk(rec->availWidth, rec->availHeight, [&](FrId, Vec2 at) { right = std::max(right, at.x + kObsCell); });
    *rec->answer = Vec2{std::max(right, rec->answer->x), rec->availHeight - lastY};
  }

 private:
  // The children in creation order (the party buttons in key order, then the
  // observe button) in cells from the top left; answers the last row's y.
  template <typename F>
  float Walk(float w, float h, F&& at) {
    float x = 0, y = h - kObsCell;
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c)) {
      at(c, Vec2{x, y});
      const FrId next = FrGetRelative(frameId, 5, c);
      // The next cell starts 25 further on, or 32 when the observe button follows. Two parties
      // therefore sit at x 0 and 25 and the observe button at 57.
      x += kObsCell + (next && FrGetChildId(next) == PT_OBSERVE_SWITCH_OBSERVE ? kObsObserveGap : 1);
      // Wraps when the next cell would pass the right edge. With w 100, cells at 0, 25, 50 and 75
      // fit, and 100 exceeds 76. Testing next keeps a full last row from counting an empty one
      // below it.
      if (next && x > w - kObsCell) x = 0, y -= kObsStep;
    }
    return y;
  }

  void Choose(uint32_t party, bool notify) {
    // Ends repeated choices without a second notification. It also stops a checked notification
    // that comes back while a button is being switched, because chosen_ names the old party until
    // that button is cleared and the new one before its button is set.
    if (party == chosen_) return;
    if (const FrId old = chosen_ ? FrGetChild(frameId, int32_t(chosen_ + 1)) : 0) {
      CtlSendMsg71(old, 0);
      FrSetLayer(old, 0);
    }
    chosen_ = party;
    if (const FrId now = FrGetChild(frameId, int32_t(party + 1))) {
      CtlSendMsg71(now, 1);
      FrSetLayer(now, 1);
    }
    if (notify) FrNotifyParent(frameId, PT_OBSERVE_SWITCH_NOTIFY_PARTY, party, 0);
  }

  // Party index of the current choice; 0 means none, which works because OnAttach skips entry 0.
  uint32_t chosen_ = 0;
};

}  // namespace

void PtObserveTeamAdjust(uint32_t team, float solid[5], float icon[5]) {
  const ConstColorRecord* c = ConstGetColor(team ? team : 7);
  for (int i = 0; i < 5; ++i) solid[i] = icon[i] = c->v[i];
  // Only the first of the five values differs between the two: 0.5 gives about 0.2 for the solid
  // and 1.1 for the icon, with no clamping here.
  solid[0] -= 0.3f;
  icon[0] += 0.6f;
}

uint32_t PtObserveFrameCell(bool pressed, bool held, bool hover, bool pressStyle) {
  if (pressed) return 1;
  // Pressed wins over everything. A button with the press style ignores held, so held and hovered
  // gives 3 with the style and 2 without it.
  if (pressStyle || !held) return hover ? 3 : 0;
  return 2;
}

void PtObserveButtonMargins(bool low, float margins[4]) {
  // (left, bottom, right, top)
  margins[0] = margins[2] = 2;
  // Bottom and top add up to 4 either way, so the low state moves the content down by 1 without
  // resizing it.
  margins[1] = low ? 1 : 2;
  margins[3] = low ? 3 : 2;
}

uint32_t PtObserveSwitchProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtObserveSwitch>(msg, p1, p2);
}
uint32_t PtObserveButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Class messages carry no frame; the observe button is child 0.
  const uint32_t m = msg->message;
  // Tested first so that the child id is never asked for on a class message; those cases in
  // ObsButtonProc do not read the party flag.
  const bool classWide = m == FR_MSG_CLASS_QUERY || m == FR_MSG_CLASS_FIRST_USE || m == FR_MSG_CLASS_LAST_GONE;
  return ObsButtonProc(msg, p1, p2, !classWide && FrGetChildId(msg->frameId) != PT_OBSERVE_SWITCH_OBSERVE);
}
