// The agent name line: an agent's professions and name side by side. The
// line is set by agent or by character number; an agent counts as a
// character when set by number, under style 0x8000, or when its view is a
// character's. Gadgets and items on the ground are named too, but show no
// professions.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Hud/GmAgentNameLineApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kGmNlTextStyle = 0x2300, kGmNlTextFlags = 16;
constexpr uint32_t kGmNlTextMsgFlags = 79, kGmNlTextMsgColour = 77;
constexpr uint32_t kGmNlKindCharacter = 219, kGmNlKindGadget = 512, kGmNlKindItem = 1024;
constexpr uint32_t kGmNlSuspended = 1;
constexpr uint32_t kGmNlPlace = FR_PLACE_USE_X | FR_PLACE_MIN_X | FR_PLACE_CENTRE;  // 0x86
constexpr uint32_t kGmNlItemQuantity = 255, kGmNlItemFlags = 0;
constexpr float kGmNlFaint = 0.5f;

class GmAgentNameLineObj : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const uint32_t style = FrTestStyle(frameId, 0xFFFFFFFFu);
    MakeText(GM_NAME_LINE_CHILD_PROFESSIONS);
    if (!(style & GM_NAME_LINE_STYLE_NO_NAME)) MakeText(GM_NAME_LINE_CHILD_NAME);
    if (style & GM_NAME_LINE_STYLE_FAINT) FrSetOpacity(frameId, kGmNlFaint);
    FrListen(frameId, GameEvtCharViewCreated::kNumber);
    FrListen(frameId, GameEvtAvLevel::kNumber);
    FrListen(frameId, GameEvtAvProfessions::kNumber);
    if (Name()) FrListen(frameId, GameEvtCharNpcMemberName::kNumber);
    FrSetMouseMask(frameId, 0, ~0u);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect rect{0, -1, std::max(size[0], 0.0f), std::max(size[1], 0.0f) - 1};
    const FrId professions = Shown(GM_NAME_LINE_CHILD_PROFESSIONS);
    if (professions) {
      FrPlaceInRect(professions, kGmNlPlace, &rect, nullptr);
      FrInsetRect(FR_PLACE_MIN_X, &rect, GM_NAME_LINE_GAP);
    }
    // The name gets the space left, however little: a narrow entry cuts the
    // name rather than the line running past its frame. A frame of width 0
    // would take its preferred width, so with no space left the name is
    // hidden until there is some.
    if (const FrId name = Shown(GM_NAME_LINE_CHILD_NAME)) {
      const float space = rect.x1 - rect.x0;
      if (space <= 0) {
        squeezed_ = true;
        FrShow(name, 0);
        return;
      }
      if (squeezed_) {
        squeezed_ = false;
        FrShow(name, 1);
      }
      FrSizeSpec atMost{};
      atMost.flags = 2;
      atMost.width = space;
      FrPlaceInRect(name, kGmNlPlace, &rect, &atMost);
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const bool bounded = rec->availWidth > 0;
    float width = 0, height = 0, left = rec->availWidth;
    if (const FrId professions = Shown(GM_NAME_LINE_CHILD_PROFESSIONS)) {
      const Vec2 size = FrGetPreferredSize(professions, Vec2{left, rec->availHeight});
      width = size.x + GM_NAME_LINE_GAP;
      height = size.y;
      left -= width;
    }
    if (const FrId name = Shown(GM_NAME_LINE_CHILD_NAME)) {
      // Nothing left of a bounded width: the name counts 0 (0 would ask for
      // its unbounded size).
      const Vec2 size = FrGetPreferredSize(name, Vec2{bounded ? std::max(left, 0.0f) : 0, rec->availHeight});
      if (!bounded || left > 0) width += bounded ? std::min(size.x, left) : size.x;
      height = std::max(height, size.y);
    }
    *rec->answer = Vec2{width, height};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_NAME_LINE_MSG_AGENT:
        Clear();
        if (p) {
          agent_ = uint32_t(p);
          RefreshAll();
        }
        break;
      case GM_NAME_LINE_MSG_COLOUR:
        if (p) ToTexts(kGmNlTextMsgColour, *reinterpret_cast<const uint32_t*>(p));
        break;
      case GM_NAME_LINE_MSG_ACTIVE:
        if (!p) {
          flags_ |= kGmNlSuspended;
        } else if (flags_ & kGmNlSuspended) {
          flags_ &= ~kGmNlSuspended;
          RefreshAll();
        }
        break;
      case GM_NAME_LINE_MSG_FLAGS: ToTexts(kGmNlTextMsgFlags, uint32_t(p)); break;
      case GM_NAME_LINE_MSG_CHARACTER:
        Clear();
        if (p) {
          character_ = uint32_t(p);
          agent_ = ChCliGetAgentChar(character_);
          RefreshAll();
        }
        break;
      case GM_NAME_LINE_MSG_NAME:
        if (p && Name()) CtlTextMlSetText(Name(), reinterpret_cast<const wchar*>(p));
        break;
      case GM_NAME_LINE_MSG_PROFESSIONS:
        if (const auto* rec = reinterpret_cast<const GmNameLineProfessions*>(p))
          CtlTextMlSetText(Professions(), GmAgentProfessionsText(rec->primary, rec->secondary, rec->level));
        break;
      case GameEvtCharViewCreated::kNumber:
        if (agent_ && uint32_t(p) == agent_) RefreshAll();
        break;
      case GameEvtAvLevel::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtAvLevel>(p); rec && agent_ && rec->agent == agent_)
          RefreshProfessions();
        break;
      case GameEvtAvProfessions::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtAvProfessions>(p); rec && agent_ && rec->agent == agent_)
          RefreshProfessions();
        break;
      case GameEvtCharNpcMemberName::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtCharNpcMemberName>(p); rec && agent_ && rec->agent == agent_)
          RefreshName();
        break;
      default: break;
    }
    return 0;
  }

 private:
  void MakeText(int32_t id) {
    const FrId text = FrCreate(frameId, kGmNlTextStyle, id, CtlTextMlProc, 0, nullptr);
    FrSendMsg(text, kGmNlTextMsgFlags, kGmNlTextFlags, 0);
    FrSetMouseMask(text, 0, ~0u);
  }
  FrId Name() const { return FrGetChild(frameId, GM_NAME_LINE_CHILD_NAME); }
  FrId Professions() const { return FrGetChild(frameId, GM_NAME_LINE_CHILD_PROFESSIONS); }
  // A child that a caller has not hidden (the name the layout hid for want
  // of space still counts).
  FrId Shown(int32_t id) const {
    const FrId child = FrGetChild(frameId, id);
    const bool squeezed = id == GM_NAME_LINE_CHILD_NAME && squeezed_;
    return child && (FrIsVisible(child) || squeezed) ? child : 0;
  }
  void ToTexts(uint32_t message, uint32_t value) const {
    for (const FrId text : {Professions(), Name()})
      if (text) FrSendMsg(text, message, value, 0);
  }

  void Clear() {
    agent_ = character_ = flags_ = 0;
    for (const FrId text : {Professions(), Name()})
      if (text) CtlTextMlSetText(text, TextFromId(TextIdEmpty));
  }

  bool CountsAsCharacter() const {
    return character_ || FrTestStyle(frameId, GM_NAME_LINE_STYLE_CHARACTER) ||
           AvGetAgentKind(agent_) == kGmNlKindCharacter;
  }

  void RefreshAll() {
    RefreshName();
    RefreshProfessions();
  }

  void RefreshName() {
    const FrId name = Name();
    if ((flags_ & kGmNlSuspended) || !name) return;
    const wchar* text = nullptr;
    if (character_) {
      text = ChCliGetCharNameText(character_);
    } else if (!agent_) {
      return;
    } else if (CountsAsCharacter()) {
      text = ChCliGetAgentName(agent_);
    } else {
      const uint32_t kind = AvGetAgentKind(agent_);
      if (kind == kGmNlKindGadget) text = GadgetName();
      else if (kind == kGmNlKindItem) text = ItemName();
    }
    if (text && *text) CtlTextMlSetText(name, TextEncodedOrLiteral(text));
  }

  // The gadget and item clients assert on an agent or item they do not
  // hold; a view can outlive either, so both are asked first.
  const wchar* GadgetName() const {
    uint32_t kind = 0;
    void* record = nullptr;
    if (!AgGetAgentKindData(agent_, &kind, &record) || kind != GD_AGENT_KIND || !record) return nullptr;
    return GdCliGetGadgetName(agent_);
  }
  const wchar* ItemName() const {
    const uint32_t item = AvGetItemViewItemId(agent_);
    if (!item || !ItCliItemExists(item) || !(ItCliGetItemState(item) & IT_STATE_COMPLETE)) return nullptr;
    return ItCliGetItemName(item, kGmNlItemFlags, kGmNlItemQuantity);
  }

  void RefreshProfessions() {
    if (flags_ & kGmNlSuspended) return;
    const FrId professions = Professions();
    if (!professions) return;
    if (agent_ && CountsAsCharacter())
      CtlTextMlSetText(professions,
                       GmFormatAgentProfession(agent_, !FrTestStyle(frameId, GM_NAME_LINE_STYLE_NO_LEVEL)));
    else
      CtlTextMlSetText(professions, TextFromId(TextIdEmpty));
  }

  uint32_t agent_ = 0, character_ = 0, flags_ = 0;
  bool squeezed_ = false;
};

// The party markers over members show the line as their member control.
const bool s_gmAgentNameLineFilled = (GmWindowsFill({.PtMemberProc = GmAgentNameLineProc}), true);

}  // namespace

uint32_t GmAgentNameLineProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmAgentNameLineObj>(msg, p1, p2);
}
