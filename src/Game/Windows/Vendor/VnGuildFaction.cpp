// The guild faction page: a member of a guild whose alliance sides with
// the vendor's faction gives 5,000 of his own points of it to the alliance.
// One status text explains where the player stands; only when he can give
// does a row ask him to type his character's name before accept enables.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/GmClockApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiErrorApi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Lets a player give faction points to his guild's alliance once he has typed his own character
// name to confirm. The page holds the decoded name and the match and pending bits, and derives
// what it shows from client state through Refresh, which guild and point events run again. The row
// inside it owns the edit and keeps the comparison's result there; it asks the page for the name
// by a notice and reports when the result flips. Accept sends the request, and the pending bit
// blocks a second one until an answer event for this page kind clears it.
constexpr uint32_t kVnGfTextStyle = 0x300, kVnGfOfferStyle = 0x8300, kVnGfButtonStyle = 0x20300,
                   kVnGfEditStyle = 0x92E300;
constexpr uint32_t kVnGfOfferTextStyle = 3, kVnGfHeadingTextStyle = 8;
constexpr uint32_t kVnGfTextAccept = 1010, kVnGfTextCancel = 967, kVnGfTextHint = 1009;
constexpr uint32_t kVnGfPanelData = 4;
// Below 2,500 points the status word is kWordFew; from there up to VN_GFACT_AMOUNT it is
// kWordSome. Allegiance 4 means no side and equals neither faction 0 nor 1, so it can be compared
// with faction_ directly.
constexpr uint32_t kVnGfLeast = 2500, kVnGfAllegianceNone = 4;
// OnAttach sets the frame's text under this key, and OnDecodedText ignores text that comes back
// under another.
constexpr uint32_t kVnGfNameKey = 0;
constexpr uint32_t kVnGfParamTotal = 1, kVnGfParamPoints = 2, kVnGfParamAmount = 3, kVnGfParamName = 7,
                   kVnGfParamGuild = 8;
constexpr float kVnGfButtonWidth = 120.0f, kVnGfMeasureWidth = 272.0f;
// These reach the page's OnControl as message numbers, and each has its case there; a number added
// here without one would fall to the default and do nothing.
constexpr uint32_t kVnGfEvents[] = {GameEvtCharCounterChanged::kNumber, GameEvtCharService199::kNumber,
                                    GameEvtCharService205::kNumber,     GameEvtGuildJoined::kNumber,
                                    GameEvtGuildLeft::kNumber,          GameEvtGuildPair::kNumber};

// Positions in a row of kVnGuildFaction, so this order and the columns there must change together.
// The entries at 0 and 2 are matched against the counter event, while those from 3 on are text
// ids.
enum : uint32_t {
  kWordPoints = 0,
  kWordOtherPoints = 2,
  kWordOffer = 3,
  kWordEligible = 4,
  kWordOtherSide = 5,
  kWordFew = 6,
  kWordNotAllied = 7,
  kWordSome = 8,
  kWordNoGuild = 9,
  kWordHeading = 10,
  kWordPrompt = 11,
};

// Gives an empty string instead of null when there is no guild or no name for it, because both
// callers hand the result straight to TextFormatId.
const wchar* VnGfCurrentGuildName() {
  const uint32_t index = GuCliGetCurrentGuild();
  const wchar* name = index ? GuCliGetGuildString(index) : nullptr;
  return name ? name : u"";
}

// The name typed so far matches `name` over the buffer's width.
bool VnGfMatches(FrId edit, const wchar* name) {
  // Zeroed and one longer than the compared width, so a shorter entry ends in a terminator that
  // the loop can see.
  wchar typed[VN_GFACT_NAME_CHARS + 1] = {};
  FrSendMsg(edit, CTL_EDIT_MSG_GET_TEXT, VN_GFACT_NAME_CHARS + 1, reinterpret_cast<uintptr_t>(typed));
  // Terminators are compared too, so a mere beginning does not pass: for the name Anna, typing Ann
  // fails at index 3, where 0 meets a, and Anna succeeds at index 4. The bound keeps the reading
  // inside the page's buffer, which is exactly VN_GFACT_NAME_CHARS wide.
  for (uint32_t i = 0; i < VN_GFACT_NAME_CHARS; ++i) {
    if (typed[i] != name[i]) return false;
    if (!typed[i]) return true;
  }
  // Only a name that fills the whole width without a terminator gets here.
  return true;
}

// ---- The confirmation row ------------------------------------------------------------------------
class VnGuildAdjustFactionRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    faction_ = uint32_t(CtlCreationDatum(p));
    if (faction_ >= VN_GFACT_FACTIONS) faction_ = 0;  // the page made no row for another
    const FrId heading = Text(VN_GFACT_ROW_CHILD_HEADING, u"TxtHeading");
    FrSetTextStyle(heading, kVnGfHeadingTextStyle);
    CtlTextMlSetText(heading, TextFromId(kVnGuildFaction[faction_][kWordHeading]));
    Text(VN_GFACT_ROW_CHILD_PROMPT, u"TxtPrompt");
    const FrId edit = FrCreate(frameId, kVnGfEditStyle, VN_GFACT_ROW_CHILD_EDIT, UiCtlEditSkinProc, 0, u"Name");
    FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, VN_GFACT_NAME_CHARS + 1, 0);
    FrSendMsg(edit, CTL_EDIT_MSG_SET_HINT, reinterpret_cast<uintptr_t>(TextFromId(kVnGfTextHint)), 0);
  }

  // The page enables or disables the row as a whole; handing that on makes the edit follow it
  // while a request is pending.
  void OnEnable(uintptr_t p) override { FrEnable(Edit(), uint32_t(p)); }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != VN_GFACT_ROW_CHILD_EDIT) return;
    if (n->code == CTL_NOTIFY_EDIT_CHANGED) {
      // The row keeps no copy of the name: it sends the address of this pointer, and the page
      // fills it in while handling the notice. It stays null as long as the page has no name,
      // which Compare takes as no match.
      const wchar* name = nullptr;
      FrNotifyParent(frameId, VN_GFACT_ROW_NOTIFY_NAME, reinterpret_cast<uintptr_t>(&name), 0);
      Compare(name, true);
    } else if (n->code == CTL_NOTIFY_EDIT_ENTER && FrGetAppValue(Edit())) {
      // Reached only when the edit's app value says the name matches, so Enter on a half-typed
      // name goes no further.
      FrNotifyParent(frameId, VN_GFACT_ROW_NOTIFY_ENTER, 0, 0);
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    FrRect r{0, 0, size[0], size[1]};
    Walk(&r, nullptr);
  }
  // Runs the same Walk as OnLayout, but with a running total, so a change to the order or the gaps
  // reaches measuring and placing together.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r{0, 0, rec->availWidth, rec->availHeight};
    Vec2 running{0, 0};
    Walk(&r, &running);
    *rec->answer = running;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    switch (message) {
      case VN_GFACT_ROW_MSG_MATCH: {
        auto* out = reinterpret_cast<uint32_t*>(p1);
        EDASSERTMSG(out, "VnGuildAdjustFactionRow: no place for the match flag");
        // Reads the result of the last comparison from the edit; it does not compare again.
        if (out) *out = FrGetAppValue(Edit());
        return 0;
      }
      case VN_GFACT_ROW_MSG_NAME: {
        const auto* name = reinterpret_cast<const wchar*>(p1);
        EDASSERTMSG(name, "VnGuildAdjustFactionRow: no name");
        if (!name) return 0;
        CtlTextMlSetText(Child(VN_GFACT_ROW_CHILD_PROMPT),
                         TextFormatId(kVnGuildFaction[faction_][kWordPrompt], kVnGfParamName, name, kVnGfParamGuild,
                                      VnGfCurrentGuildName(), 0));
        // Silent, because the page that sends the name asks for the result with
        // VN_GFACT_ROW_MSG_MATCH right afterwards.
        Compare(name, false);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Edit() const { return Child(VN_GFACT_ROW_CHILD_EDIT); }
  FrId Text(int32_t id, const wchar* name) {
    const FrId text = FrCreate(frameId, kVnGfTextStyle, id, CtlTextMlProc, 0, name);
    FrSetMouseMask(text, 0, ~0u);
    return text;
  }
  // The result is stored as the edit's app value, and an unchanged one ends the call. Typing a
  // wrong name letter by letter therefore sends the page nothing; only the step into or out of a
  // full match does.
  void Compare(const wchar* name, bool notify) {
    const uint32_t match = name && VnGfMatches(Edit(), name) ? 1 : 0;
    if (match == FrGetAppValue(Edit())) return;
    FrSetAppValue(Edit(), match);
    if (notify) FrNotifyParent(frameId, VN_GFACT_ROW_NOTIFY_MATCH, match, 0);
  }
  // Takes heading, prompt and edit from the top down and cuts a gap off the rect after each. At a
  // line height of 20 the gaps are 20, 20 and 10, the last one lying under the edit.
  void Walk(FrRect* r, Vec2* running) {
    const float line = FrGetLineHeight(frameId);
    const int32_t order[3] = {VN_GFACT_ROW_CHILD_HEADING, VN_GFACT_ROW_CHILD_PROMPT, VN_GFACT_ROW_CHILD_EDIT};
    const float gaps[3] = {line, line, line * 0.5f};
    for (int i = 0; i < 3; ++i) {
      if (running) {
        FrMeasureInRect(Child(order[i]), 0x130, r, running, nullptr);
        FrInsetRectAccum(FR_PLACE_MAX_Y, r, gaps[i], running);
      } else {
        FrPlaceInRect(Child(order[i]), 0x130, r, nullptr);
        FrInsetRect(FR_PLACE_MAX_Y, r, gaps[i]);
      }
    }
  }

  // OnAttach keeps this below VN_GFACT_FACTIONS, so OnControl can index the text table with it
  // unchecked.
  uint32_t faction_ = 0;
};

// ---- The page --------------------------------------------------------------------------------------
class VnGuildAdjustFaction : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_GUILD_FACTION, "VnGuildAdjustFaction: no record of page kind 6");
    if (!rec) return;
    faction_ = rec->first;
    if (faction_ >= VN_GFACT_FACTIONS) {
      // The faction comes from the server: one the page has no texts for
      // leaves only the way out.
      LOG_AT(2, "VnGuildAdjustFaction: faction %u is none of the two", faction_);
      Button(VN_GFACT_CHILD_CANCEL, u"BtnCancel", kVnGfTextCancel);
      return;
    }
    const uint32_t* row = kVnGuildFaction[faction_];
    const FrId offer = FrCreate(frameId, kVnGfOfferStyle, VN_GFACT_CHILD_OFFER, CtlTextProc, 0, u"TxtOffer");
    FrSetTextStyle(offer, kVnGfOfferTextStyle);
    // The offer shows the fixed amount for both numbers, whereas the status text fills the same
    // parameters with the live total and the player's points.
    CtlTextSetText(offer, TextFormatId(row[kWordOffer], kVnGfParamTotal, VN_GFACT_AMOUNT, kVnGfParamPoints,
                                       VN_GFACT_AMOUNT, 0));
    FrSetMouseMask(FrCreate(frameId, kVnGfTextStyle, VN_GFACT_CHILD_STATUS, CtlTextMlProc, 0, u"TxtStatus"), 0, ~0u);
    // The faction travels as the creation datum, which is how the row's OnAttach learns which
    // texts to use.
    const FrId confirm = FrCreate(frameId, kVnGfTextStyle, VN_GFACT_CHILD_ROW, VnGuildAdjustFactionRowProc, faction_,
                                  u"Confirm");
    FrAddHandler(confirm, UiCtlPanelProc, kVnGfPanelData);
    Button(VN_GFACT_CHILD_ACCEPT, u"BtnAccept", kVnGfTextAccept);
    FrEnable(Child(VN_GFACT_CHILD_ACCEPT), 0);
    Button(VN_GFACT_CHILD_CANCEL, u"BtnCancel", kVnGfTextCancel);
    const wchar* own = ChCliGetCharNameText(MsCliGetPlayerNumber());
    // The name may be encoded, so it is set as the frame's text and picked up in OnDecodedText.
    // Until that has run name_ is null and CanGive is false, which keeps the row and the accept
    // button hidden.
    if (own) FrSetText(frameId, TextEncodedOrLiteral(own), kVnGfNameKey);
    else LOG_AT(2, "VnGuildAdjustFaction: the player has no name to confirm with");
    // Comes after all children are created, since the refresh methods look them up by id.
    Refresh();
    for (uint32_t event : kVnGfEvents) FrListen(frameId, event);
  }

  // The page owns the name buffer. The row uses the pointer only while it handles a message or
  // notice and stores none.
  void OnDetach() override {
    delete[] name_;
    name_ = nullptr;
  }

  void OnDecodedText(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p);
    if (!rec || rec->key != kVnGfNameKey || !rec->text || faction_ >= VN_GFACT_FACTIONS) return;
    // Allocated once and overwritten if the text is decoded again.
    if (!name_) name_ = new wchar[VN_GFACT_NAME_CHARS]();
    // Leading white space, meaning the space and the codes from tab to carriage return, is
    // dropped; left in, it would have to be typed as well for a match.
    const wchar* text = rec->text;
    while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
    CtCopyLeadingWords(name_, text, VN_GFACT_NAME_CHARS);
    RefreshStatus();
    // The row needs the name before it can be asked for the match. This message compares what is
    // already typed without a notice, the next one fetches the result for kMatch, and only then
    // can Refresh set the accept button from it.
    FrSendMsg(Child(VN_GFACT_CHILD_ROW), VN_GFACT_ROW_MSG_NAME, reinterpret_cast<uintptr_t>(name_), 0);
    uint32_t match = 0;
    FrSendMsg(Child(VN_GFACT_CHILD_ROW), VN_GFACT_ROW_MSG_MATCH, reinterpret_cast<uintptr_t>(&match), 0);
    flags_ = (flags_ & ~kMatch) | (match ? kMatch : 0);
    Refresh();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_GFACT_CHILD_ACCEPT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Send();
        return;
      case VN_GFACT_CHILD_CANCEL:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      case VN_GFACT_CHILD_ROW:
        if (n->code == VN_GFACT_ROW_NOTIFY_MATCH) {
          flags_ = (flags_ & ~kMatch) | (n->p1 ? kMatch : 0);
          RefreshAccept();
        } else if (n->code == VN_GFACT_ROW_NOTIFY_ENTER) {
          // Enter is passed to the accept button and not straight to Send, which leaves the
          // button's click notice as the one way into Send.
          FrSendMsg(Child(VN_GFACT_CHILD_ACCEPT), 70, 0, 0);
        } else if (n->code == VN_GFACT_ROW_NOTIFY_NAME) {
          auto* out = reinterpret_cast<const wchar**>(n->p1);
          EDASSERTMSG(out, "VnGuildAdjustFaction: no place for the name");
          // Null is a valid answer here while no name has been decoded.
          if (out) *out = name_;
        }
        return;
      default: return;
    }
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
    // Measured at a fixed width of 272, whatever width is offered; only the offered height is
    // taken over.
    FrRect r{0, 0, kVnGfMeasureWidth, rec->availHeight};
    Vec2 running{0, 0};
    Walk(&r, &running);
    *rec->answer = running;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    // For an unknown faction only the cancel button was built, and the code below would index
    // kVnGuildFaction out of range.
    if (faction_ >= VN_GFACT_FACTIONS) return 0;
    switch (message) {
      case GameEvtCharCounterChanged::kNumber: {
        // Entries 1 and 3 matter to both factions: faction 0 has them as own and other, faction 1
        // the other way round.
        const uint32_t entry = GameEvtValueOf<GameEvtCharCounterChanged>(p1);
        if (entry == kVnGuildFaction[faction_][kWordPoints] || entry == kVnGuildFaction[faction_][kWordOtherPoints])
          Refresh();
        return 0;
      }
      case GameEvtGuildJoined::kNumber:
      case GameEvtGuildLeft::kNumber:
      case GameEvtGuildPair::kNumber: Refresh(); return 0;
      // Ends the wait without a message. Both the page kind and the pending bit are checked, so an
      // answer meant for another vendor page changes nothing. The status text is not touched here;
      // it follows the counter and guild events.
      case GameEvtCharService205::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService205>(p1);
        if (!rec || rec->value != VN_PAGE_GUILD_FACTION || !(flags_ & kPending)) return 0;
        flags_ &= ~kPending;
        RefreshRow();
        RefreshAccept();
        return 0;
      }
      // Ends the wait with a reason. The pending bit is cleared before the two refreshes because
      // both read it. The code in rec->second picks the text: for this page kind 5 gives 1085, and
      // 2 gives the general 1084.
      case GameEvtCharService199::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService199>(p1);
        if (!rec || rec->first != VN_PAGE_GUILD_FACTION || !(flags_ & kPending)) return 0;
        flags_ &= ~kPending;
        RefreshRow();
        RefreshAccept();
        // A box left from an earlier refusal has the same child id, so it goes first.
        if (const FrId old = Child(VN_GFACT_CHILD_BOX)) FrDestroy(old);
        UiMessageBoxCreate(frameId, VN_GFACT_CHILD_BOX,
                           TextFromId(VnErrorTextId(VN_PAGE_GUILD_FACTION, rec->second)), 0, 0);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  // Bits of flags_. Provided CanGive holds, accept is enabled at 1, a matching name with no
  // request out, and disabled at 3, the same name with a request waiting.
  static constexpr uint32_t kMatch = 1, kPending = 2;
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kVnGfButtonStyle, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }

  uint32_t Points() const { return ChCliGetCharWord(kVnGuildFaction[faction_][kWordPoints]); }
  // The defaults stand if the guild client fills in nothing: kind 4 equals neither faction, so the
  // player counts as not allied, with a total of 0.
  uint32_t AllianceFaction(uint32_t* total) const {
    uint32_t kind = kVnGfAllegianceNone, sum = 0;
    GuCliGetPairValue(&kind, &sum);
    if (total) *total = sum;
    return kind;
  }
  // Decides whether the offer is shown, leaving points aside; CanGive adds the name and the points
  // on top. A player with no allegiance passes as well as one already on this faction's side.
  bool Eligible() const {
    const uint32_t allegiance = ChCliGetPlayerAllegiance();
    return GuCliGetPlayerGuildIndex() != 0 && (allegiance == kVnGfAllegianceNone || allegiance == faction_) &&
           AllianceFaction(nullptr) == faction_;
  }
  // The row needs a name to compare with: without one (or with an empty
  // one, which an empty edit would match) nobody can give.
  bool CanGive() const { return name_ && name_[0] && Eligible() && Points() >= VN_GFACT_AMOUNT; }

  // The offer depends on Eligible alone, so a player who is short of points still sees it. Walk
  // leaves out a hidden offer, so a change of visibility needs a new layout, while an unchanged
  // one requests none.
  void Refresh() {
    const FrId offer = Child(VN_GFACT_CHILD_OFFER);
    const uint32_t shown = Eligible() ? 1 : 0;
    if (uint32_t(FrIsVisible(offer) ? 1 : 0) != shown) {
      FrShow(offer, shown);
      FrRequestLayout(frameId);
    }
    RefreshStatus();
    RefreshRow();
    RefreshAccept();
  }

  // Can run before the name is decoded, hence the empty string for a null name_. The list of
  // parameter numbers and values must end with the closing 0.
  void RefreshStatus() {
    uint32_t total = 0;
    const uint32_t alliance = AllianceFaction(&total);
    const uint32_t points = Points();
    const uint32_t word = VnGuildFactionStatusWord(faction_, ChCliGetPlayerAllegiance(),
                                                   GuCliGetPlayerGuildIndex() != 0, alliance, points);
    CtlTextMlSetText(Child(VN_GFACT_CHILD_STATUS),
                     TextFormatId(kVnGuildFaction[faction_][word], kVnGfParamTotal, total, kVnGfParamPoints, points,
                                  kVnGfParamAmount, VN_GFACT_AMOUNT, kVnGfParamName, name_ ? name_ : u"",
                                  kVnGfParamGuild, VnGfCurrentGuildName(), 0));
  }

  // While a request is pending the row stays visible and is only disabled, so the layout does not
  // change until CanGive does.
  void RefreshRow() {
    const FrId row = Child(VN_GFACT_CHILD_ROW);
    const bool can = CanGive();
    if ((FrIsVisible(row) != 0) != can) {
      FrShow(row, can ? 1 : 0);
      FrRequestLayout(frameId);
    }
    FrEnable(row, can && !(flags_ & kPending) ? 1 : 0);
  }

  // Shown under the same condition as the row, so when CanGive changes, the new layout is
  // requested in RefreshRow and not a second time here.
  void RefreshAccept() {
    const FrId accept = Child(VN_GFACT_CHILD_ACCEPT);
    const bool can = CanGive();
    FrShow(accept, can ? 1 : 0);
    FrEnable(accept, can && (flags_ & kMatch) && !(flags_ & kPending) ? 1 : 0);
  }

  void Send() {
    if (flags_ & kPending) return;  // the button is disabled while pending
    // A request the character client did not send is not pending.
    if (!ChCliRequestFactionDonation(0, faction_, VN_GFACT_AMOUNT)) return;
    flags_ |= kPending;
    RefreshRow();
    RefreshAccept();
  }

  // With `running` the lambdas measure and add up, without it they place. Status and offer come
  // off the top, the buttons off the bottom, and the row is handled last because it gets what is
  // left.
  void Walk(FrRect* r, Vec2* running) {
    const float line = FrGetLineHeight(frameId);
    auto place = [&](FrId child, uint32_t flags, FrSizeSpec* spec) {
      if (running) FrMeasureInRect(child, flags, r, running, spec);
      else FrPlaceInRect(child, flags, r, spec);
    };
    auto inset = [&](uint32_t edge, float amount) {
      if (running) FrInsetRectAccum(edge, r, amount, running);
      else FrInsetRect(edge, r, amount);
    };
    if (const FrId status = Child(VN_GFACT_CHILD_STATUS)) {
      place(status, 0x130, nullptr);
      inset(FR_PLACE_MAX_Y, line);
    }
    const FrId offer = Child(VN_GFACT_CHILD_OFFER);
    if (offer && FrIsVisible(offer)) {
      place(offer, 0x130, nullptr);
      inset(FR_PLACE_MAX_Y, line);
    }
    // Both buttons share one strip at the bottom: what placing them takes from the rect is put
    // back, then the strip is cut off whole. Buttons 24 and 28 high give a band of 28; with accept
    // hidden, it is the height of cancel alone.
    const FrRect before = *r;
    float band = 0;
    for (int32_t id : {VN_GFACT_CHILD_CANCEL, VN_GFACT_CHILD_ACCEPT}) {
      const FrId button = Child(id);
      if (!button || !FrIsVisible(button)) continue;
      FrSizeSpec spec{4, kVnGfButtonWidth, 0, 0, 0, 0, 0};
      place(button, 0x89, &spec);
      band = std::max(band, spec.outHeight);
    }
    *r = before;
    inset(FR_PLACE_MIN_Y, band);
    const FrId row = Child(VN_GFACT_CHILD_ROW);
    if (row && FrIsVisible(row)) place(row, 0x130, nullptr);
  }

  // Null until the first decoded text, then VN_GFACT_NAME_CHARS wide.
  wchar* name_ = nullptr;
  uint32_t faction_ = 0, flags_ = 0;
};

}  // namespace

// One row for each faction, with the columns of the kWord values. Row 0 takes the player's points
// from character word 1 and its offer from text 1012, row 1 from word 3 and text 1018.
const uint32_t kVnGuildFaction[VN_GFACT_FACTIONS][12] = {
    {1, 2, 3, 1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020},
    {3, 4, 1, 1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019},
};

// The first obstacle decides: a player of the other side who also has no guild gets
// kWordOtherSide. Past the first three tests points count; with 5,000 asked and faction 0, 2,499
// gives kWordFew (text 1014), 2,500 gives kWordSome (1016) and 5,000 gives kWordEligible (1011).
// Eligible makes the same first three tests, so the two must change together.
uint32_t VnGuildFactionStatusWord(uint32_t faction, uint32_t allegiance, bool guild, uint32_t allianceFaction,
                                  uint32_t points) {
  if (allegiance != kVnGfAllegianceNone && allegiance != faction) return kWordOtherSide;
  if (!guild) return kWordNoGuild;
  if (allianceFaction != faction) return kWordNotAllied;
  if (points < kVnGfLeast) return kWordFew;
  if (points >= VN_GFACT_AMOUNT) return kWordEligible;
  return kWordSome;
}

uint32_t VnGuildAdjustFactionRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnGuildAdjustFactionRow>(msg, p1, p2);
}
uint32_t VnGuildAdjustFactionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnGuildAdjustFaction>(msg, p1, p2);
}
