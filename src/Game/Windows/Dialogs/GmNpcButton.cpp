// An answer button of the NPC dialogue: an icon by the answer's kind (or the
// skill's own icon for a skill answer, with the skill's tool tip), the
// answer's text, and a framed face that lights while the pointer is over it.
// A press and a release over it hand the answer to the dialogue body.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Dialogs/GmNpcMissionApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// These are the values GmNpcIcon::list takes, so the table in GmNpcIconOfKind must use the same
// numbers. The cell query also sends them out as its upper 16 bits.
constexpr uint32_t kGmNpcBtnIconsA = 0, kGmNpcBtnIconsB = 1, kGmNpcBtnNoIcon = 2;
// Bits of state_, handed out unchanged by GM_NPC_BUTTON_MSG_STATE, so renumbering them changes
// that query's answer.
constexpr uint32_t kGmNpcBtnHovered = 0x1, kGmNpcBtnPressed = 0x2;
// One past the last kind in the icon table (28), so a button created without a record ends up with
// no icon.
constexpr uint32_t kGmNpcBtnDefaultKind = 29;
constexpr uint32_t kGmNpcBtnStyleChild = 0x300;
constexpr uint32_t kGmNpcBtnTextStyle = 3, kGmNpcBtnTextStyleHover = 5;
constexpr uint32_t kGmNpcBtnMsgActivate = 15;
constexpr float kGmNpcBtnMargin = 4, kGmNpcBtnIconGap = 4, kGmNpcBtnSkillSide = 32, kGmNpcBtnNoIconHeight = 16;
// The face texture (square, a power of two as textures must be) and its
// border, in texels and units alike.
constexpr uint32_t kGmNpcBtnFaceSide = 64;
constexpr float kGmNpcBtnFaceBorder = 16;
constexpr uint32_t kGmNpcBtnFaceStageOp = 7;
// The tool tip of a skill answer: below-right of the button, the tip's top-left there.
constexpr uint32_t kGmNpcBtnTipFrameAlign = 10, kGmNpcBtnTipAlign = 3;

// Shared by all the buttons and filled through OnClass. A list that is still null makes OnAttach
// skip the icon.
HFrameImageList g_gmNpcBtnIconsA = nullptr, g_gmNpcBtnIconsB = nullptr;

// Creation copies the answer record and makes the children: the text, plus either a kind icon or a
// skill icon. After that only state_ changes: its hover bit selects the face, text style and icon
// cell, and its press bit selects the margins. Both a mouse release and the activate message end
// in Notify, which rebuilds the record for the parent.
class GmNpcButton : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // The query is answered here and goes no further; the image lists see only the other messages.
    if (msg->message == FR_MSG_CLASS_QUERY) {
      CtlClassSetBase(p1, CtlDefProc);
      return 0;
    }
    // The counts follow from the icon table: its highest cell in list A is 24 and hovering adds
    // one, so 26 images are needed. In list B the highest is 20, which makes 22.
    FrImgListForClass(msg, &g_gmNpcBtnIconsA,
                      {PixelFormat(2), 7, 18, 32, 32, 256, 128, GM_NPC_FILE_ICONS_A, 26});
    FrImgListForClass(msg, &g_gmNpcBtnIconsB,
                      {PixelFormat(2), 7, 18, 16, 16, 128, 64, GM_NPC_FILE_ICONS_B, 22});
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmNpcAnswerRec*>(CtlCreationDatum(p));
    // Without a record the defaults of the fields stand, and the button still gets its text child,
    // left empty.
    if (rec) {
      kind_ = rec->kind;
      value_ = rec->value;
      extra_ = rec->extra;
      // The text is kept in text_ because the creator's record is often a local of the caller,
      // while Notify needs the text at a later press.
      const wchar* text = rec->text ? TextEncodedOrLiteral(rec->text) : nullptr;
      if (text) text_.Append(text, uint32_t(TextTermOf(text) - text));
    }
    const FrId text = FrCreate(frameId, kGmNpcBtnStyleChild, GM_NPC_BUTTON_TEXT, CtlTextMlProc, 0, u"TxtAnswer");
    FrSetTextStyle(text, kGmNpcBtnTextStyle);
    FrSetMouseMask(text, 0, ~0u);
    if (text_.Count()) CtlTextMlSetText(text, text_.Data());
    // Kind 27 has no entry in the icon table, so icon_ stays at "none" for a skill answer and the
    // cell query reports 2 << 16, plus 1 while hovered.
    if (kind_ == GM_NPC_KIND_SKILL) {
      MakeSkillIcon();
    } else {
      // Must be set before List(), which chooses the image list from icon_.
      icon_ = GmNpcIconOfKind(kind_);
      const HFrameImageList list = List();
      if (icon_.list != kGmNpcBtnNoIcon && list) {
        const CtlPairRec pair{reinterpret_cast<uintptr_t>(list), icon_.cell};
        const FrId icon = FrCreate(frameId, kGmNpcBtnStyleChild, GM_NPC_BUTTON_ICON, CtlImageListProc,
                                   reinterpret_cast<uintptr_t>(&pair), u"ImgIcon");
        FrSetMouseMask(icon, 0, ~0u);
      }
    }
    FrListen(frameId, FR_BCAST_HOVER);
  }

  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    // Only layer bit 1 is painted here, the same bit OnHoverBroadcast invalidates.
    if (!paint || !(paint->mask & 1)) return;
    wchar name[FILE_NAME_CHARS];
    FileIdToName((state_ & kGmNpcBtnHovered) ? GM_NPC_FILE_FACE_HOVER : GM_NPC_FILE_FACE, name);
    const FrRect whole{0, 0, paint->width, paint->height};
    static constexpr uint32_t kSize[2] = {kGmNpcBtnFaceSide, kGmNpcBtnFaceSide};
    static constexpr float kBorders[4] = {kGmNpcBtnFaceBorder, kGmNpcBtnFaceBorder, kGmNpcBtnFaceBorder,
                                          kGmNpcBtnFaceBorder};
    FrAddNineGridEx(frameId, &whole, kBorders, name, kSize, kGmNpcBtnFaceStageOp, 0, 0, nullptr);
  }

  // Pressed, the content moves a unit right and down.
  void OnMargins(uintptr_t r) override {
    auto* out = reinterpret_cast<float*>(r);
    if (!out) return;
    // Two sides go from 4 to 5 and the opposite two from 4 to 3. Each axis still loses 8 in total,
    // so the content shifts without changing size.
    const bool pressed = (state_ & kGmNpcBtnPressed) != 0;
    out[0] = pressed ? kGmNpcBtnMargin + 1 : kGmNpcBtnMargin;
    out[1] = pressed ? kGmNpcBtnMargin - 1 : kGmNpcBtnMargin;
    out[2] = pressed ? kGmNpcBtnMargin - 1 : kGmNpcBtnMargin;
    out[3] = pressed ? kGmNpcBtnMargin + 1 : kGmNpcBtnMargin;
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!mouse || mouse->value != FrButtonLeft) return;
    // The bit has to change before the placement is refreshed, since OnMargins reads it.
    state_ |= kGmNpcBtnPressed;
    FrRefreshPlacement(frameId);
    FrRequestLayout(frameId);
  }

  void OnButtonUp(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    // A release counts only after a press that began on this button, so a drag that started
    // elsewhere chooses nothing.
    if (!mouse || mouse->value != FrButtonLeft || !(state_ & kGmNpcBtnPressed)) return;
    state_ &= ~kGmNpcBtnPressed;
    FrRefreshPlacement(frameId);
    FrRequestLayout(frameId);
    // Comes last, after the press bit is cleared: the notification can close the window, so no
    // member may be touched after it. A release outside just lifts the button.
    if (mouse->inside) Notify();
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float w = size[0], h = size[1];
    float left = 0;
    // The icon is centred vertically and the text takes the rest. With a 32-unit skill icon in 200
    // x 40, the icon sits at y 4 and the text starts at x 36 and is 164 wide.
    if (const FrId icon = Icon()) {
      const Vec2 side = IconSize(icon);
      FrSetRect(icon, {0, (h - side.y) / 2}, side);
      left = side.x + kGmNpcBtnIconGap;
    }
    if (const FrId text = FrGetChild(frameId, GM_NPC_BUTTON_TEXT)) {
      const float tw = std::max(0.0f, w - left);
      // Capped at the height given, so text that is too tall starts at y 0 and not below it.
      const float th = std::min(h, FrGetPreferredSize(text, {tw, 0}).y);
      FrSetRect(text, {left, (h - th) / 2}, {tw, th});
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // Without an icon the height is at least 16. With one, the icon's own height takes that place
    // and the gap joins its width.
    Vec2 icon{0, kGmNpcBtnNoIconHeight};
    if (const FrId frame = Icon()) {
      icon = IconSize(frame);
      icon.x += kGmNpcBtnIconGap;
    }
    // The text is measured in the same width OnLayout will give it: 250 available less 36 for a
    // skill icon leaves 214. No available width passes 0 on to the text.
    const float rest = rec->availWidth > 0 ? std::max(0.0f, rec->availWidth - icon.x) : 0;
    Vec2 text{0, 0};
    if (const FrId frame = FrGetChild(frameId, GM_NPC_BUTTON_TEXT)) text = FrGetPreferredSize(frame, {rest, 0});
    *rec->answer = {icon.x + text.x, std::max(icon.y, text.y)};
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t r) {
    auto* out = reinterpret_cast<uint32_t*>(r);
    if (!out) return 0;
    if (message == GM_NPC_BUTTON_MSG_STATE) *out = state_;
    // Hovering moves to the next cell. Kind 13 has list 1 and cell 10, so under the pointer the
    // answer is 65536 + 11 = 65547.
    if (message == GM_NPC_BUTTON_MSG_CELL) *out = icon_.list << 16 | (icon_.cell + ((state_ & kGmNpcBtnHovered) ? 1 : 0));
    return 0;
  }

  void OnHoverBroadcast(FrId now) {
    const bool hovered = now && FrIsAncestor(frameId, now);
    // The broadcast also comes for moves that leave this button's state as it was; those end here
    // without a repaint.
    if (hovered == ((state_ & kGmNpcBtnHovered) != 0)) return;
    state_ = hovered ? state_ | kGmNpcBtnHovered : state_ & ~kGmNpcBtnHovered;
    // Cells come in pairs, plain then lit, which is why the icon table holds even cells only.
    if (const FrId icon = FrGetChild(frameId, GM_NPC_BUTTON_ICON))
      FrSendMsg(icon, 72, icon_.cell + (hovered ? 1 : 0), 0);
    if (const FrId skill = FrGetChild(frameId, GM_NPC_BUTTON_SKILL)) FrSendMsg(skill, GM_SKIMG_PICTURE8, hovered, 0);
    if (const FrId text = FrGetChild(frameId, GM_NPC_BUTTON_TEXT))
      FrSetTextStyle(text, hovered ? kGmNpcBtnTextStyleHover : kGmNpcBtnTextStyle);
    FrInvalidateLayers(frameId, 1);
  }

  // The body learns of the answer; it may close the window under this button.
  void Notify() {
    // The record is a local and its text points into text_, so the receiver may use both only
    // during the call.
    const GmNpcAnswerRec answer{kind_, text_.Count() ? text_.Data() : nullptr, value_, extra_};
    FrNotifyParent(frameId, GM_NPC_NOTIFY_PRESSED, reinterpret_cast<uintptr_t>(&answer), 0);
  }

 private:
  HFrameImageList List() const {
    return icon_.list == kGmNpcBtnIconsA ? g_gmNpcBtnIconsA : icon_.list == kGmNpcBtnIconsB ? g_gmNpcBtnIconsB : nullptr;
  }
  // OnAttach makes at most one of the two icons, so the order of the lookups does not matter. The
  // result is 0 when there is none.
  FrId Icon() const {
    const FrId icon = FrGetChild(frameId, GM_NPC_BUTTON_ICON);
    return icon ? icon : FrGetChild(frameId, GM_NPC_BUTTON_SKILL);
  }
  Vec2 IconSize(FrId icon) const {
    if (FrGetChildId(icon) == GM_NPC_BUTTON_SKILL) return {kGmNpcBtnSkillSide, kGmNpcBtnSkillSide};
    return FrGetPreferredSize(icon, {0, 0});
  }

  void MakeSkillIcon() {
    if (extra_ > GM_SKIMG_SKILL_MAX) {
      // The skill icon asserts on an id beyond the table: such an answer shows its text alone.
      LogMsg(2, "GmNpcButton: skill %u of an answer is beyond the skill table; no icon", extra_);
      return;
    }
    const FrId icon = FrCreate(frameId, kGmNpcBtnStyleChild, GM_NPC_BUTTON_SKILL, GmCtlSkImageProc, 0, u"ImgSkill");
    FrSetMouseMask(icon, 0, ~0u);
    FrSendMsg(icon, GM_SKIMG_SKILL, extra_, 0);
    // The tip is set on the button's own frame and not on the icon, so it belongs to the whole
    // answer.
    const GmTipSkillRec tip{extra_, 0, 1, 0, 0};
    FrSetTooltip(frameId, 0, GmTipSkillProc, &tip, sizeof tip);
    FrSetTooltipPlacement(frameId, kGmNpcBtnTipFrameAlign, kGmNpcBtnTipAlign, Vec2{0, 0});
  }

  uint32_t kind_ = kGmNpcBtnDefaultKind, value_ = 0, extra_ = 0, state_ = 0;
  GmNpcIcon icon_{kGmNpcBtnNoIcon, 0};
  Array<wchar> text_;
};

}  // namespace

// The range check takes its bound from the table itself, so a new row at the end extends it. Such
// a row would be kind 29, which kGmNpcBtnDefaultKind now relies on being absent.
GmNpcIcon GmNpcIconOfKind(uint32_t kind) {
  // By kind 0 to 28: list A or B and the cell; kinds 12 and 27 and the others have none.
  static constexpr GmNpcIcon kIcons[] = {
      {0, 20}, {0, 12}, {0, 14}, {0, 2},  {0, 16}, {0, 8},  {0, 10}, {0, 6},  {0, 22}, {0, 18},
      {0, 24}, {1, 0},  {2, 0},  {1, 10}, {1, 12}, {1, 2},  {0, 0},  {0, 2},  {1, 4},  {1, 20},
      {1, 18}, {1, 6},  {1, 8},  {0, 4},  {1, 10}, {1, 12}, {1, 14}, {2, 0},  {1, 16},
  };
  return kind < sizeof kIcons / sizeof kIcons[0] ? kIcons[kind] : GmNpcIcon{kGmNpcBtnNoIcon, 0};
}

uint32_t GmNpcButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The instance pointer is read below without another check, so messages arriving while no
  // instance is bound must skip both branches.
  const bool bound = msg->userData && *msg->userData;
  if (bound && msg->message == FR_BCAST_HOVER && p1) {
    static_cast<GmNpcButton*>(UiCtlInstanceGet(msg))->OnHoverBroadcast(UiCtlHoverMoveOf(p1).now);
    return FrCallNextProc(msg, p1, p2);
  }
  if (bound && msg->message == kGmNpcBtnMsgActivate) {
    const auto* rec = reinterpret_cast<const CtlBtnActivateRec*>(p1);
    if (!rec || rec->code != 1) return FrCallNextProc(msg, p1, p2);
    // Written before Notify, which may close the window.
    if (p2) *reinterpret_cast<uint32_t*>(p2) = 1;
    static_cast<GmNpcButton*>(UiCtlInstanceGet(msg))->Notify();
    return 1;
  }
  return UiCtlInstanceProc<GmNpcButton>(msg, p1, p2);
}
