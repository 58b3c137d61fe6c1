// The guild register page: a player without a guild types a guild name and
// a tag and founds the guild for the vendor's price; a member sees which
// guild he is in. Leaving the guild while the page is open turns it into
// the register form; a guild becoming known closes the window.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiErrorApi.h"

#include <algorithm>
#include <cstdint>

namespace {

// Founds a guild from a typed name and tag, or tells a member which guild he is in. The page
// builds one of two layouts, depending on whether the player has a guild, and state_ records
// which. In the register layout the row holds the two entries inside a view; each change there
// makes the page ask whether both are valid and set its accept button. Accepting copies the texts
// out of the row and sends the request, and pending_ then holds until an answer event closes the
// window or shows why it was refused.
constexpr uint32_t kVnGrStyle = 0x300, kVnGrPageStyle = 0x20100, kVnGrMemberTextStyle = 0x100;
constexpr uint32_t kVnGrLabelTextStyle = 7, kVnGrLabelColour = 0xFFB8EAFF, kVnGrTextColourMsg = 74;
constexpr uint32_t kVnGrTextNameLabel = 1025, kVnGrTextTagLabel = 1026, kVnGrTextMember = 1032, kVnGrTextAccept = 35,
                   kVnGrTextCancel = 967;
constexpr uint32_t kVnGrNameKindGuild = 1, kVnGrNameKindTag = 2;
constexpr uint32_t kVnGrNameMsgCopy = 70, kVnGrNameMsgValid = 72;
// Refusal code 14 is the one whose text includes the typed guild name, so Refused formats it
// instead of using it as it is.
constexpr uint32_t kVnGrRefusedName = 14, kVnGrParamLiteral = 7, kVnGrParamGuild = 7;
constexpr float kVnGrButtonWidth = 100.0f;
// For the register layout only; the member layout listens to GameEvtGuildLeft alone. Each number
// has its case in OnControl.
constexpr uint32_t kVnGrRegisterEvents[] = {GameEvtGuildJoined::kNumber, GameEvtGuildLeft::kNumber,
                                            GameEvtCharService199::kNumber, GameEvtCharService205::kNumber,
                                            GameEvtInvCarriedGold::kNumber};

// ---- The form --------------------------------------------------------------------------------------
class VnGuildRegisterRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    Label(VN_GREG_ROW_CHILD_NAME_LABEL, u"TxtName", kVnGrTextNameLabel);
    const FrId name = FrCreate(frameId, kVnGrStyle, VN_GREG_ROW_CHILD_NAME, UiNameCreatorProc, kVnGrNameKindGuild,
                               u"GuildName");
    Label(VN_GREG_ROW_CHILD_TAG_LABEL, u"TxtTag", kVnGrTextTagLabel);
    FrCreate(frameId, kVnGrStyle, VN_GREG_ROW_CHILD_TAG, UiNameCreatorProc, kVnGrNameKindTag, u"GuildTag");
    // Typing goes to the guild name without a click first.
    FrSetFocus(name);
  }

  // Either entry changed: the page checks its accept button.
  void OnChildNotify(uintptr_t p) override {
    // The entries report a change under the button's click code, and the row passes it on under
    // the same code.
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n && n->code == CTL_NOTIFY_BTN_CLICKED &&
        (n->childId == VN_GREG_ROW_CHILD_NAME || n->childId == VN_GREG_ROW_CHILD_TAG))
      FrNotifyParent(frameId, CTL_NOTIFY_BTN_CLICKED, 0, 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    FrRect r{0, 0, size[0], size[1]};
    Walk(&r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r{0, 0, rec->availWidth, rec->availHeight};
    Vec2 running{0, 0};
    Walk(&r, &running);
    *rec->answer = running;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    switch (message) {
      case VN_GREG_ROW_MSG_NAME:
      case VN_GREG_ROW_MSG_TAG: {
        auto* buffer = reinterpret_cast<wchar*>(p2);
        EDASSERTMSG(buffer, "VnGuildRegisterRow: no buffer for the entry");
        if (!buffer || !p1) return 0;
        // Clears the caller's text first, so an entry that copies nothing leaves an empty string.
        // This is also why a capacity of 0 returned above: there would be no room even for the
        // terminator.
        buffer[0] = 0;
        const int32_t id = message == VN_GREG_ROW_MSG_NAME ? VN_GREG_ROW_CHILD_NAME : VN_GREG_ROW_CHILD_TAG;
        FrSendMsg(FrGetChild(frameId, id), kVnGrNameMsgCopy, p1, p2);
        return 0;
      }
      case VN_GREG_ROW_MSG_VALID:
        // The answer is the message's return value, unlike the texts, which go into the caller's
        // buffer.
        return Valid(VN_GREG_ROW_CHILD_TAG) && Valid(VN_GREG_ROW_CHILD_NAME) ? 1 : 0;
      default: return 0;
    }
  }

 private:
  void Label(int32_t id, const wchar* name, uint32_t text) {
    const FrId label = FrCreate(frameId, kVnGrStyle, id, CtlTextProc, 0, name);
    FrSetTextStyle(label, kVnGrLabelTextStyle);
    FrSendMsg(label, kVnGrTextColourMsg, kVnGrLabelColour, 0);
    CtlTextSetText(label, TextFromId(text));
  }
  bool Valid(int32_t id) const {
    // Starts at 0, so an entry that writes no answer counts as invalid.
    uint32_t ok = 0;
    FrSendMsg(FrGetChild(frameId, id), kVnGrNameMsgValid, 0, reinterpret_cast<uintptr_t>(&ok));
    return ok != 0;
  }
  // The labels and entries from the top down; with `running` only measured.
  void Walk(FrRect* r, Vec2* running) {
    const float h = FrGetLineHeight(frameId);
    const int32_t order[4] = {VN_GREG_ROW_CHILD_NAME_LABEL, VN_GREG_ROW_CHILD_NAME, VN_GREG_ROW_CHILD_TAG_LABEL,
                              VN_GREG_ROW_CHILD_TAG};
    // Half a line sets each label off from its entry and two lines separate name from tag: at a
    // line height of 16 that is 8, 32 and 8.
    const float gaps[3] = {h * 0.5f, 2 * h, h * 0.5f};
    for (int i = 0; i < 4; ++i) {
      const FrId child = FrGetChild(frameId, order[i]);
      if (running) FrMeasureInRect(child, 0x114, r, running, nullptr);
      else FrPlaceInRect(child, 0x114, r, nullptr);
      // No gap follows the tag entry, and gaps has no fourth element to read.
      if (i == 3) break;
      if (running) FrInsetRectAccum(FR_PLACE_MAX_Y, r, gaps[i], running);
      else FrInsetRect(FR_PLACE_MAX_Y, r, gaps[i]);
    }
  }
};

// ---- The page --------------------------------------------------------------------------------------
class VnGuildRegister : public UiCtlInstance {
 public:
  // A focus group: Tab walks between the entries and the buttons.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // Only the class query is answered here, with the group as base class; other messages go on
    // down the chain.
    if (msg->message == FR_MSG_CLASS_QUERY) {
      CtlClassSetBase(p1, CtlDefGroupProc);
      return 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_GUILD_REGISTER, "VnGuildRegister: no record of page kind 8");
    if (!rec) return;
    // Must be set before BuildRegister, which shows the price and compares the player's gold with
    // it.
    price_ = rec->value;
    if (GuCliGetPlayerGuildIndex()) BuildMember();
    else BuildRegister();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != CTL_NOTIFY_BTN_CLICKED) return;
    switch (n->childId) {
      case VN_GREG_CHILD_ACCEPT:
        if (state_ == kRegister) Register();
        return;
      case VN_GREG_CHILD_CANCEL: CtlNotifyCode6B(frameId); return;
      // The row is the content of the view, so a change in its entries is handled here under the
      // view's id.
      case VN_GREG_CHILD_VIEW: RefreshAccept(); return;
      default: return;
    }
  }

  // Serves both layouts: children that the current one did not create are skipped.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    const FrRect full{0, 0, size[0], size[1]};
    FrRect r = full;
    if (const FrId text = Child(VN_GREG_CHILD_MEMBER_TEXT)) FrPlaceInRect(text, 0x114, &r, nullptr);
    // The buttons share a strip at the bottom as high as the taller one. The rect is reset to the
    // full area afterwards and the strip cut off, so gold and form are placed above it.
    float band = 0;
    for (int32_t id : {VN_GREG_CHILD_CANCEL, VN_GREG_CHILD_ACCEPT}) {
      const FrId button = Child(id);
      if (!button) continue;
      FrSizeSpec spec{4, kVnGrButtonWidth, 0, 0, 0, 0, 0};
      FrPlaceInRect(button, 0x89, &r, &spec);
      band = std::max(band, spec.outHeight);
    }
    r = full;
    FrInsetRect(FR_PLACE_MIN_Y, &r, band);
    if (const FrId gold = Child(VN_GREG_CHILD_GOLD)) FrPlaceInRect(gold, 0x109, &r, nullptr);
    if (const FrId view = Child(VN_GREG_CHILD_VIEW)) FrPlaceInRect(view, 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    switch (message) {
      // Does not look at pending_: with a guild the form has no more use, however the player came
      // by it.
      case GameEvtGuildJoined::kNumber: CtlNotifyCode6B(frameId); return 0;
      case GameEvtGuildLeft::kNumber:
        // Clears the member layout away before the form is built. state_ goes back to kNone
        // because BuildRegister asserts it, and the event is dropped because BuildRegister listens
        // to it again with the rest. When the form is already up, nothing is rebuilt.
        if (state_ == kMember) {
          FrDestroyChildren(frameId);
          FrUnlisten(frameId, GameEvtGuildLeft::kNumber);
          state_ = kNone;
        }
        if (state_ != kRegister) BuildRegister();
        return 0;
      // Carried gold may have crossed the price in either direction.
      case GameEvtInvCarriedGold::kNumber: RefreshAccept(); return 0;
      // The request went through. An answer for another page kind, or one that comes with nothing
      // pending, is ignored.
      case GameEvtCharService205::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService205>(p1);
        if (!rec || rec->value != VN_PAGE_GUILD_REGISTER || !pending_) return 0;
        pending_ = false;
        CtlNotifyCode6B(frameId);
        return 0;
      }
      // The window stays open after a refusal. pending_ is cleared before RefreshAccept, which
      // would otherwise keep the button disabled.
      case GameEvtCharService199::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService199>(p1);
        if (!rec || rec->first != VN_PAGE_GUILD_REGISTER || !pending_) return 0;
        pending_ = false;
        RefreshAccept();
        Refused(rec->second);
        return 0;
      }
      // Tells the sender which layout is up: 0 for none, 1 for member, 2 for register.
      case VN_GREG_MSG_STATE: return state_;
      default: return 0;
    }
  }

 private:
  enum : uint32_t { kNone = 0, kMember = 1, kRegister = 2 };
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // Only of use in the register layout, as the member layout has no view.
  FrId Row() const { return CtlViewGetContent(Child(VN_GREG_CHILD_VIEW)); }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kVnGrPageStyle, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }

  // Offers nothing but the text and the way out, and listens for the player leaving his guild,
  // which is what turns it into the form.
  void BuildMember() {
    EDASSERTMSG(state_ == kNone, "VnGuildRegister: a second layout");
    state_ = kMember;
    const wchar* guild = GuCliGetGuildString(GuCliGetPlayerGuildIndex());
    CtlTextSetText(FrCreate(frameId, kVnGrMemberTextStyle, VN_GREG_CHILD_MEMBER_TEXT, CtlTextProc, 0, u"TxtGuild"),
                   TextFormatId(kVnGrTextMember, kVnGrParamGuild, guild ? guild : u"", 0));
    Button(VN_GREG_CHILD_CANCEL, u"BtnCancel", kVnGrTextCancel);
    FrListen(frameId, GameEvtGuildLeft::kNumber);
    FrRequestLayout(frameId);
  }

  // Requires state_ kNone, so another layout must be destroyed first. The view with the row is
  // created before the accept button, because RefreshAccept takes an existing button as the sign
  // that it can question the row.
  void BuildRegister() {
    EDASSERTMSG(state_ == kNone, "VnGuildRegister: a second layout");
    state_ = kRegister;
    for (uint32_t event : kVnGrRegisterEvents) FrListen(frameId, event);
    const FrId view = FrCreate(frameId, kVnGrPageStyle, VN_GREG_CHILD_VIEW, UiCtlViewProc, 0, u"Form");
    CtlViewCreateContent(view, 0, VnGuildRegisterRowProc, 0);
    FrSendMsg(FrCreate(frameId, kVnGrPageStyle, VN_GREG_CHILD_GOLD, GmGoldProc, 0, u"Gold"), GM_GOLD_MSG_SET, price_,
              0);
    Button(VN_GREG_CHILD_ACCEPT, u"BtnAccept", kVnGrTextAccept);
    Button(VN_GREG_CHILD_CANCEL, u"BtnCancel", kVnGrTextCancel);
    // Sets the button's first state from the price, the guild and the entries.
    RefreshAccept();
    FrRequestLayout(frameId);
  }

  // Returns at once in the member layout, or while the form is still without its button. Gold
  // equal to the price is enough: at a price of 100, 99 disables the button and 100 allows it if
  // the other conditions hold. The row is asked last, only when the rest has passed.
  void RefreshAccept() {
    const FrId accept = Child(VN_GREG_CHILD_ACCEPT);
    if (!accept) return;
    const bool can = !pending_ && !GuCliGetPlayerGuildIndex() && GmGoldPlayerCarried() >= price_ &&
                     FrSendMsg(Row(), VN_GREG_ROW_MSG_VALID, 0, 0) != 0;
    FrEnable(accept, can ? 1 : 0);
  }

  void Register() {
    if (pending_) return;
    // Disabled before the request goes out; once that is sent, pending_ keeps it so through
    // RefreshAccept.
    FrEnable(Child(VN_GREG_CHILD_ACCEPT), 0);
    // Zeroed buffers whose sizes go along as the capacity of each copy.
    wchar name[VN_GREG_NAME_CHARS] = {}, tag[VN_GREG_TAG_CHARS] = {};
    FrSendMsg(Row(), VN_GREG_ROW_MSG_NAME, VN_GREG_NAME_CHARS, reinterpret_cast<uintptr_t>(name));
    FrSendMsg(Row(), VN_GREG_ROW_MSG_TAG, VN_GREG_TAG_CHARS, reinterpret_cast<uintptr_t>(tag));
    // A request the character client did not send is not pending: the
    // button comes back for another try.
    if (!ChCliRequestGuildRegister(price_, name, tag)) {
      RefreshAccept();
      return;
    }
    pending_ = true;
  }

  // Codes with a meaning of their own here are 2, which gives text 1033 for this page kind, and
  // 14, which gives 1034 and is filled with the name read afresh from the entry.
  void Refused(uint32_t code) {
    const uint32_t id = VnErrorTextId(VN_PAGE_GUILD_REGISTER, code);
    const wchar* text;
    if (code == kVnGrRefusedName) {
      // The typed name travels as a literal: brackets in it stay text.
      wchar name[VN_GREG_NAME_CHARS] = {};
      FrSendMsg(Row(), VN_GREG_ROW_MSG_NAME, VN_GREG_NAME_CHARS, reinterpret_cast<uintptr_t>(name));
      text = TextFormatId(id, kVnGrParamLiteral, static_cast<const wchar*>(name), 0);
    } else {
      text = TextFromId(id);
    }
    // Only one box at a time holds this child id, so an earlier one is destroyed first.
    if (const FrId old = Child(VN_GREG_CHILD_BOX)) FrDestroy(old);
    UiMessageBoxCreate(frameId, VN_GREG_CHILD_BOX, text, 0, 0);
  }

  uint32_t price_ = 0, state_ = kNone;
  // True from a request that was sent until its answer event; meanwhile Register does nothing and
  // accept stays disabled.
  bool pending_ = false;
};

}  // namespace

uint32_t VnGuildRegisterRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnGuildRegisterRow>(msg, p1, p2);
}
uint32_t VnGuildRegisterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnGuildRegister>(msg, p1, p2);
}
