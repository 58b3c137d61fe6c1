// The party search window: the parties that advertise themselves, the
// player's heroes and the henchmen on three tabbed pages, the action buttons
// that follow the page and its selection, the leader's advertisement (a
// check box and the description pane), the list filter and a status line.
// It holds no list data: every action is a request to the party or the
// character client, and it re-reads their state when they broadcast.
//
// An entry the window looks up may have left the party client's table
// (the window does not hold it): an unknown entry counts as no selection.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Game/Windows/Party/PtSearchInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <iterator>

namespace {

// Runs the search window by keeping two things current, the shown page and a selection per page,
// and deriving the controls from them. Child notifications either update that state or become
// requests to the party or character client. The clients' broadcasts come back through OnControl,
// which derives tabs, buttons and advertisement controls anew. PtSearchButtonMasks decides which
// buttons fit the selection, PtSearchStatusText picks the status line and PtSearchWindowLayout
// places what is visible. PartySearchDispatch sits in front and leaves control messages to the
// dialog frame.
constexpr uint32_t kPtSwButtonStyle = 0x20100, kPtSwCheckStyle = 0x8100, kPtSwDescStyle = 0x100, kPtSwStatusStyle = 0x100;
constexpr uint32_t kPtSwPages = 3;
constexpr uint32_t kPtSwBtnClick = 70, kPtSwBtnSetChecked = 71, kPtSwBtnChecked = 72;
constexpr uint32_t kPtSwTabDisable = 71, kPtSwTabEnable = 72, kPtSwShowPage = 77;
constexpr uint32_t kPtSwNotifyTab = 6, kPtSwNotifyPage = 7;
constexpr uint32_t kPtSwMapFlagNoHeroes = 0x4000000, kPtSwKindNoSearch = 4;
constexpr uint32_t kPtSwResultPosted = 62, kPtSwResultRemoved = 72;
// Messages from this number on are passed to the window's class, even though they lie above the
// first control message.
constexpr uint32_t kPtSwFirstEvent = 0x10000000;
// Smallest size of the window, used both as the frame's minimum and as the lower bound of its
// preferred size.
constexpr float kPtSwWidth = 720, kPtSwHeight = 460;

// Ties a button to its bit in the show and disable masks of PtSearchButtonMasks.
struct PtSwButton {
  int32_t child;
  uint32_t text;
  uint32_t bit;  // 0: outside the mask
};
// The bits must agree with the literals in PtSearchButtonMasks: 0x00C there, for example, is
// accept plus decline. Close has no bit, so Buttons leaves it visible.
constexpr PtSwButton kPtSwButtons[] = {
    {PT_SWIN_ACCEPT, 1219, 0x004},  {PT_SWIN_ADD_HENCHMAN, 57765, 0x002}, {PT_SWIN_ADD_HERO, 57768, 0x001},
    {PT_SWIN_DECLINE, 1220, 0x008}, {PT_SWIN_CLOSE, 40, 0},               {PT_SWIN_REQUEST, 1210, 0x010},
    {PT_SWIN_REMOVE, 1209, 0x020},  {PT_SWIN_WITHDRAW, 1211, 0x040},      {PT_SWIN_WHISPER, 39926, 0x080},
    {PT_SWIN_VOTE, 77606, 0x100},
};
// Indexed by page: 0 parties, 1 heroes, 2 henchmen.
constexpr uint32_t kPtSwPageTabs[kPtSwPages] = {52140, 52139, 52138};

class PtSearchWindow : public UiCtlInstance {
 public:
  // Creates the controls before the pages, then picks a page that is enabled, and starts listening
  // once the state is complete.
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kPtSwStatusStyle, PT_SWIN_STATUS, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(52135)), u"Status");
    FrCreate(frameId, kPtSwCheckStyle, PT_SWIN_FILTER, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(57829)), u"Filter");
    FrCreate(frameId, kPtSwCheckStyle, PT_SWIN_ADVERTISE, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(53637)),
             u"Advertise");
    FrCreate(frameId, kPtSwDescStyle, PT_SWIN_DESCRIPTION, PtSearchDescriptionProc, 0, u"Description");
    for (const PtSwButton& b : kPtSwButtons)
      FrCreate(frameId, kPtSwButtonStyle, b.child, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(b.text)), nullptr);
    const FrId pages = FrCreate(frameId, 0, PT_SWIN_PAGES, UiCtlPageProc, 0, u"Pages");
    const bool search = SearchAllowed();
    // Without party search, page 0 is still added, but with no proc and a disabled tab, so the
    // numbers of the other two pages do not shift.
    const FrProc procs[kPtSwPages] = {search ? PtSearchPartyListProc : nullptr, PtSearchHeroListProc, PtSearchHenchmanListProc};
    for (uint32_t page = 0; page < kPtSwPages; ++page) {
      CtlPageAddPage(pages, TextFromId(kPtSwPageTabs[page]), CtlPageSpec{0, int32_t(page), procs[page], 0});
      if (page == 0 && !search) FrSendMsg(pages, kPtSwTabDisable, 0, 0);
      // A tab can be switched only after its page has been added. No other page is chosen yet,
      // because the starting page is settled after the loop.
      if (page == 1) HeroTab(false);
      if (page == 2) HenchmanTab(false);
    }
    uint32_t remembered = GmContextPartySearchTab();
    EDASSERTMSG(remembered < kPtSwPages, "PtSearchWindow: a remembered page above 2");
    // The remembered page outlives the window, so it is brought into range before it is used.
    if (remembered >= kPtSwPages) remembered = 0;
    // The remembered tab may be disabled by now, for example the hero tab on a map without heroes.
    const uint32_t page = FirstEnabled(remembered);
    FrSendMsg(pages, kPtSwShowPage, page, 0);
    SelectPage(page);
    PartySize();
    FilterBox();
    PtListenPartyEvents(frameId);
    for (uint32_t e : {GameEvtGmPartySearchQuery::kNumber, GameEvtCharHenchmanAdded::kNumber,
                       GameEvtCharHenchmanRemoved::kNumber, GameEvtCharHeroAdded::kNumber, GameEvtPartySelected::kNumber,
                       GameEvtPartyRefused::kNumber, GameEvtPartyNamedAdded::kNumber, GameEvtPartyNamedCleared::kNumber,
                       GameEvtPartyNamedRemoved::kNumber, GameEvtPartyLeader::kNumber, GameEvtPartySearchOwn::kNumber,
                       GameEvtPartySearchMarkedOwn::kNumber, GameEvtPartySearchUnmarked::kNumber,
                       GameEvtPartySearchMarkedByOwn::kNumber, GameEvtPartySearchChanged::kNumber,
                       PR_MSG_BOOL_CHANGED, GameEvtPartySearchRemoved::kNumber})
      FrListen(frameId, e);
    FrSetMinSize(frameId, uint32_t(kPtSwWidth), uint32_t(kPtSwHeight));
    // Sent at the end of the setup; OnDetach sends the matching closed event.
    GameEvtSend<GameEvtGmPartySearchOpened>();
  }

  void OnDetach() override { GameEvtSend<GameEvtGmPartySearchClosed>(); }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case PT_SWIN_FILTER:
        // Only the preference is written here. The list is filtered when the change comes back as
        // PR_MSG_BOOL_CHANGED and reaches FilterBox.
        if (n->code == CTL_NOTIFY_BTN_CHECKED || n->code == CTL_NOTIFY_BTN_UNCHECKED)
          PrSetBool(PT_PREF_SEARCH_FILTER, n->code == CTL_NOTIFY_BTN_CHECKED ? 1 : 0);
        return;
      case PT_SWIN_ADVERTISE:
        if (n->code == CTL_NOTIFY_BTN_CHECKED) Advertise(0);
        else if (n->code == CTL_NOTIFY_BTN_UNCHECKED) PyCliSearchRemove();
        return;
      case PT_SWIN_DESCRIPTION:
        if (n->code == PT_SEARCH_NOTIFY_ACTIVATE) {
          // Activation in the pane means advertise, so the box is checked to match before the post
          // goes out.
          FrSendMsg(Child(PT_SWIN_ADVERTISE), kPtSwBtnSetChecked, 1, 0);
          Advertise(0);
        } else if (n->code == PT_SEARCH_NOTIFY_SELECTION) {
          uint32_t length = 0;
          FrSendMsg(Child(PT_SWIN_DESCRIPTION), PT_SDESC_MSG_LENGTH, 0, reinterpret_cast<uintptr_t>(&length));
          // A new category is sent at once when an advertisement exists or some text has been
          // entered. Otherwise choosing a category alone would already post one.
          if (OwnEntry() || length) Advertise(0);
        }
        return;
      case PT_SWIN_PAGES:
        if (n->code == kPtSwNotifyTab) {
          SelectPage(uint32_t(n->p1));
        } else if (n->code == kPtSwNotifyPage && n->p1) {
          const auto* rec = reinterpret_cast<const CtlPageNotifyRec*>(n->p1);
          // pageId indexes selection_ below and the tables in DefaultButton, so it is checked
          // first.
          if (rec->pageId < 0 || uint32_t(rec->pageId) >= kPtSwPages) return;
          if (rec->code == PT_SEARCH_NOTIFY_ACTIVATE) {
            DefaultButton(uint32_t(rec->pageId));
          } else if (rec->code == PT_SEARCH_NOTIFY_SELECTION) {
            // The selection is stored for whichever page reports it, but the buttons follow only
            // the page on show.
            selection_[rec->pageId] = uint32_t(rec->value);
            if (uint32_t(rec->pageId) == page_) Buttons();
          }
        }
        return;
      default:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Clicked(n->childId);
        return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    PtSearchWindowLayout(frameId, size[0], size[1]);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // Size and buttons are refreshed first and the switch still runs afterwards, because the same
    // message may need further handling there.
    if (PtIsPartyEvent(message) && PtPartyEventParty(message, p) == 0) {
      PartySize();
      Buttons();
    }
    switch (message) {
      case GameEvtGmPartySearchQuery::kNumber:
        // Someone asks whether the window is open: its mere answer through the record is the yes.
        if (const auto* rec = GameEvtRecordOf<GameEvtGmPartySearchQuery>(p); rec && rec->open) *rec->open = 1;
        return 0;
      case GameEvtCharHenchmanAdded::kNumber:
      // An added or a removed henchman may enable or disable the tab; if the current page loses
      // its tab, Tab moves on to another.
      case GameEvtCharHenchmanRemoved::kNumber: HenchmanTab(true); return 0;
      case GameEvtCharHeroAdded::kNumber: HeroTab(true); return 0;
      case GameEvtPartySelected::kNumber: Buttons(); return 0;
      case GameEvtPartyRefused::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtPartyRefused>(p);
            rec && (rec->code == kPtSwResultPosted || rec->code == kPtSwResultRemoved))
          AdvertiseShort();
        return 0;
      case GameEvtPartyLeader::kNumber:
      case GameEvtPartySearchOwn::kNumber:
        Buttons();
        AdvertiseControls();
        return 0;
      case GameEvtPartySearchChanged::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtPartySearchChanged>(p); rec && rec->entry) {
          const uint32_t id = PtSearchId(rec->entry);
          if (page_ == 0 && id == selection_[0]) Buttons();
          // An id of 0 is excluded because a player without an own entry also has 0 as the own
          // search id.
          if (id && id == PyCliGetOwnSearchId()) AdvertiseControls();
        }
        return 0;
      case GameEvtPartySearchMarkedOwn::kNumber:
      case GameEvtPartySearchUnmarked::kNumber:
      case GameEvtPartySearchMarkedByOwn::kNumber:
        if (page_ == 0 && uint32_t(p) == selection_[0]) Buttons();
        return 0;
      case GameEvtPartySearchRemoved::kNumber:
        // The removed entry may be the party page's selection: ask the page again.
        if (GameEvtValueOf<GameEvtPartySearchRemoved>(p) == selection_[0]) {
          // Cleared before the question, so the selection is 0 if there is no party page to
          // answer.
          selection_[0] = 0;
          if (const FrId page = Page(0)) FrSendMsg(page, PT_SLIST_MSG_SELECTION, 0, reinterpret_cast<uintptr_t>(&selection_[0]));
          if (page_ == 0) Buttons();
        }
        return 0;
      case PR_MSG_BOOL_CHANGED:
        if (p == PT_PREF_SEARCH_FILTER) FilterBox();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // Gives 0 while there is no page control; callers test the result before they send to it.
  FrId Page(uint32_t page) const {
    const FrId pages = Child(PT_SWIN_PAGES);
    return pages ? CtlPageGetPage(pages, int32_t(page)) : 0;
  }
  static bool SearchAllowed() {
    const ConstMissionRec* rec = PtCurrentMission();
    // The map kind rules search out even where no mission record is found. Without a record
    // nothing else does.
    if (PtPartyPeersGet().MapKind() == kPtSwKindNoSearch) return false;
    // A limit of 1 in either word leaves no room for another party member.
    return !rec || (rec->words[MISSION_W_PARTY_MAX] != 1 && rec->words[MISSION_W_PARTY_B] != 1);
  }
  static bool HeroesAllowed() { return (PtPartyPeersGet().MapFlags() & kPtSwMapFlagNoHeroes) == 0; }
  static bool OwnsHero() {
    uint32_t cursor = 0;
    return ChCliNextHero(&cursor) != nullptr;
  }
  static bool HasHenchmen() {
    uint32_t cursor = 0;
    return ChCliNextHenchman(&cursor) != nullptr;
  }
  static const PyCliSearchEntry* OwnEntry() {
    const uint32_t own = PyCliGetOwnSearchId();
    return own ? PyCliFindSearchEntry(own) : nullptr;
  }
  static bool Leads() { return PyCliTestFlag7() != 0; }

  bool TabEnabled(uint32_t page) const { return CtlPageIsTabEnabled(Child(PT_SWIN_PAGES), int32_t(page)) != 0; }
  // Searches from the given page and wraps around: from 2 it tries 2, 0 and 1. If no tab is
  // enabled, it returns the page it was given.
  uint32_t FirstEnabled(uint32_t from) const {
    for (uint32_t i = 0; i < kPtSwPages; ++i)
      if (TabEnabled((from + i) % kPtSwPages)) return (from + i) % kPtSwPages;
    return from;
  }
  // Switches one tab. With reselect set, losing the tab of the current page moves the window to
  // the next enabled one.
  void Tab(uint32_t page, bool enabled, bool reselect) {
    FrSendMsg(Child(PT_SWIN_PAGES), enabled ? kPtSwTabEnable : kPtSwTabDisable, page, 0);
    if (!reselect || enabled || page != page_) return;
    // The tab is already disabled here, so the search does not return the same page while another
    // is enabled.
    const uint32_t next = FirstEnabled(page);
    FrSendMsg(Child(PT_SWIN_PAGES), kPtSwShowPage, next, 0);
    SelectPage(next);
  }
  void HeroTab(bool reselect) { Tab(1, HeroesAllowed() && OwnsHero(), reselect); }
  void HenchmanTab(bool reselect) { Tab(2, HasHenchmen(), reselect); }

  // Makes a page current. Its selection is asked from the page itself, so the window does not act
  // on one it remembered from an earlier visit.
  void SelectPage(uint32_t page) {
    EDASSERTMSG(page < kPtSwPages, "PtSearchWindow: a page above 2");
    if (page >= kPtSwPages) return;
    selection_[page] = 0;
    // The three pages get the same selection message and answer through the slot; without a page
    // the 0 set above stays.
    if (const FrId f = Page(page)) FrSendMsg(f, PT_SLIST_MSG_SELECTION, 0, reinterpret_cast<uintptr_t>(&selection_[page]));
    GmContextPartySearchTab() = page;
    page_ = page;
    // Has to follow the assignments above, because both calls read page_ and Buttons also reads
    // the selection.
    Buttons();
    AdvertiseControls();
  }

  // Reads the size of party 0 and passes it to the pages that exist.
  void PartySize() {
    partySize_ = PtPartySize(0);
    for (uint32_t page : {0u, 2u, 1u})
      if (const FrId f = Page(page)) FrSendMsg(f, PT_SLIST_MSG_PARTY_SIZE, partySize_, 0);
  }

  void FilterBox() {
    const FrId box = Child(PT_SWIN_FILTER);
    // The filter works only in territory 2, so the box is shown only there.
    FrShow(box, PtTerritoryIs2());
    FrSendMsg(box, kPtSwBtnSetChecked, PrGetBool(PT_PREF_SEARCH_FILTER) ? 1 : 0, 0);
    if (const FrId f = Page(0)) FrSendMsg(f, PT_SLIST_MSG_REFILTER, 0, 0);
    // Showing or hiding the box changes what the layout has to place.
    FrRequestLayout(frameId);
  }

  void Buttons() {
    uint32_t show = 0, disable = 0;
    PtSearchButtonMasks(page_, selection_[page_], &show, &disable);
    for (const PtSwButton& b : kPtSwButtons) {
      // A button without a bit is not governed by the masks.
      if (!b.bit) continue;
      const FrId f = Child(b.child);
      FrShow(f, (show & b.bit) ? 1 : 0);
      // A hidden button is disabled as well. DefaultButton tests both states before it clicks.
      FrEnable(f, (show & b.bit) && !(disable & b.bit) ? 1 : 0);
    }
    FrRequestLayout(frameId);
  }

  // Matches the check box, the pane and the status line to the current leadership and own entry.
  // The box and the pane appear only for the leader, and only where searching is allowed.
  void AdvertiseControls() {
    const bool a = SearchAllowed() && Leads();
    const FrId box = Child(PT_SWIN_ADVERTISE), pane = Child(PT_SWIN_DESCRIPTION);
    FrSendMsg(box, kPtSwBtnSetChecked, OwnEntry() ? 1 : 0, 0);
    FrShow(box, a ? 1 : 0);
    // The clear flag is set only when the pane goes from hidden to shown. The visibility must
    // therefore be read before FrShow changes it on the next line.
    FrSendMsg(pane, PT_SDESC_MSG_RELOAD, a && !FrIsVisible(pane) ? 1 : 0, 0);
    FrShow(pane, a ? 1 : 0);
    CtlTextSetText(Child(PT_SWIN_STATUS), PtSearchStatusText(page_));
    FrRequestLayout(frameId);
  }

  // Corrects the advertisement after the server's answer without touching visibility or the status
  // line.
  void AdvertiseShort() {
    FrSendMsg(Child(PT_SWIN_ADVERTISE), kPtSwBtnSetChecked, OwnEntry() ? 1 : 0, 0);
    FrSendMsg(Child(PT_SWIN_DESCRIPTION), PT_SDESC_MSG_RELOAD, 0, 0);
  }

  // Posts what the pane holds. target is 0 for a plain advertisement, or the party that a request
  // is aimed at.
  void Advertise(uint32_t target) {
    // One character longer than the longest text and zeroed, so the text stays terminated at full
    // length.
    wchar text[PT_SEARCH_TEXT_CHARS + 1] = {};
    PtSearchTextRec rec{text, PT_SEARCH_TEXT_CHARS + 1};
    FrSendMsg(Child(PT_SWIN_DESCRIPTION), PT_SDESC_MSG_TEXT, reinterpret_cast<uintptr_t>(&rec), 0);
    uint32_t type = 0;
    FrSendMsg(Child(PT_SWIN_DESCRIPTION), PT_SDESC_MSG_CATEGORY, 0, reinterpret_cast<uintptr_t>(&type));
    if (const PyCliSearchEntry* own = OwnEntry()) {
      // With the same text only a different category is sent, and with both equal nothing at all.
      // A different text is posted anew.
      if (StrCmpW(PtSearchText(own), text, PT_SEARCH_TEXT_CHARS) == 0) {
        if (PtSearchCategoryOf(own) != type) PyCliSearchSetType(type);
        return;
      }
    }
    PyCliSearchPost(type, text, target);
  }

  // Turns a button click into a request. Each case tests the page it belongs to, because the same
  // selection variable holds a party, hero or henchman id depending on the page.
  void Clicked(int32_t child) {
    const uint32_t sel = selection_[page_];
    // A click that raced the entry's removal acts on nothing.
    const bool entry = page_ == 0 && sel && PyCliFindSearchEntry(sel);
    switch (child) {
      case PT_SWIN_CLOSE: FrClose(frameId); return;
      case PT_SWIN_ACCEPT:
        if (entry) PyCliSearchRequest(sel);
        return;
      case PT_SWIN_DECLINE:
      case PT_SWIN_WITHDRAW:
        // Declining a request and withdrawing one are the same call; the client is given only the
        // other party.
        if (entry) PyCliSearchCancel(sel);
        return;
      case PT_SWIN_REQUEST:
        if (!entry) return;
        // A request needs an own entry. A leader without one posts the advertisement with the
        // selected party as its target.
        if (OwnEntry()) PyCliSearchRequest(sel);
        else Advertise(sel);
        return;
      case PT_SWIN_ADD_HERO:
        if (page_ == 1 && sel) ChCliAddHero(sel);
        return;
      case PT_SWIN_ADD_HENCHMAN:
        if (page_ == 2 && sel) PyCliAddHenchman(sel);
        return;
      case PT_SWIN_REMOVE:
        // The button is shared by two pages, so the page decides whether the id is a hero or a
        // henchman.
        if (page_ == 1 && sel) ChCliKickHero(sel);
        else if (page_ == 2 && sel) PyCliKickHenchman(sel);
        return;
      case PT_SWIN_WHISPER:
      case PT_SWIN_VOTE: {
        if (!entry) return;
        wchar name[PY_NAME_CHARS + 1] = {};
        // Copies a fixed number of characters into a zeroed buffer with one to spare, so the name
        // is terminated even at full length. The entry was found above, in the same call.
        std::copy_n(PtSearchLeader(PyCliFindSearchEntry(sel)), PY_NAME_CHARS, name);
        if (child == PT_SWIN_WHISPER) {
          GameEvtGmWhisperRec rec{};
          // The record points at the local buffer, so the name is valid only while the event is
          // being sent.
          rec.name = name;
          GameEvtSend<GameEvtGmWhisper>(&rec);
        } else {
          GameEvtCharNotice254Rec rec{};
          rec.kind = 0;
          rec.text = name;
          GameEvtSend<GameEvtCharNotice254>(&rec);
        }
        return;
      }
      default: return;
    }
  }

  // Runs the action that a double click on a row stands for: the first button if it can be used,
  // otherwise the second. On the hero page that is add, or remove when add is disabled. The caller
  // has checked the page.
  void DefaultButton(uint32_t page) {
    static constexpr int32_t kFirst[kPtSwPages] = {PT_SWIN_REQUEST, PT_SWIN_ADD_HERO, PT_SWIN_ADD_HENCHMAN};
    static constexpr int32_t kSecond[kPtSwPages] = {PT_SWIN_ACCEPT, PT_SWIN_REMOVE, PT_SWIN_REMOVE};
    const FrId first = Child(kFirst[page]);
    const FrId target = FrIsVisible(first) && FrIsEnabled(first) ? first : Child(kSecond[page]);
    // If neither button is usable, the activation does nothing.
    if (FrIsVisible(target) && FrIsEnabled(target)) FrSendMsg(target, kPtSwBtnClick, 0, 0);
  }

  // One selected id per page, 0 for none.
  uint32_t selection_[kPtSwPages] = {};
  // page_ is changed only by SelectPage, which checks the range, so it can index selection_
  // without a further test.
  uint32_t page_ = 0, partySize_ = 0;
};

}  // namespace

// Derives the visible and the disabled buttons from the page, the selection and the client's
// state. Without a selection or a matching case both masks are 0, which hides all buttons that
// have a bit.
void PtSearchButtonMasks(uint32_t page, uint32_t selected, uint32_t* show, uint32_t* disable) {
  uint32_t s = 0, d = 0;
  const bool leads = PyCliTestFlag7() != 0;
  if (page == 0 && selected) {
    const PyCliSearchEntry* e = PyCliFindSearchEntry(selected);
    if (e && selected == PyCliGetOwnSearchId()) {
      // The own party offers only whisper, and the leader, who would be writing to himself, finds
      // it disabled.
      s = 0x080;
      if (leads) d = 0x080;
    } else if (e) {
      s = 0x180;
      // The vote button stays visible for a party in another district but cannot be used.
      if (int32_t(PtSearchDistrict(e)) != MsCliGetDistrict()) d |= 0x100;
      if (leads) {
        const bool r = PyCliSearchHasRequestTo(selected) != 0, q = PyCliSearchHasRequestFrom(selected) != 0;
        // Both parties together must stay within the limit: 5 and 4 members under a limit of 8 do
        // not fit.
        const bool fits = PtMissionPartyLimit() >= PtPartySize(0) + PtSearchPartySize(e);
        // An outgoing request alone offers withdraw, whatever the sizes are.
        if (r && !q) s |= 0x040;
        // An incoming request alone offers accept and decline. If the parties do not fit, only
        // accept is disabled: show becomes 0x18C and disable gains 0x004.
        if (q && !r) s |= 0x00C, d |= fits ? 0 : 0x004;
        // With no request in either direction a new one can be made, again only if the parties
        // fit.
        if (!q && !r) s |= 0x010, d |= fits ? 0 : 0x010;
      }
    }
  } else if (page == 1 && selected) {
    s = 0x021;
    const ChCliHeroEntry* hero = ChCliFindHeroById(selected);
    // Add and remove are both shown and exactly one is disabled. A hero with an agent is already
    // out, so add is the one; otherwise it is remove.
    d = hero && hero->agentId ? 0x001 : 0x020;
  } else if (page == 2 && selected && leads) {
    s = 0x022;
    // The same pairing for henchmen: one found in party 0 can only be removed, another can only be
    // added.
    d = PyCliFindPartyListB(0, selected, nullptr) ? 0x002 : 0x020;
  }
  *show = s;
  *disable = d;
}

// Picks the status line by page first and leadership second. On the party page a member reads
// about the party's own advertisement, or the leader's name when there is none.
const wchar* PtSearchStatusText(uint32_t page) {
  const bool leads = PyCliTestFlag7() != 0;
  if (page == 1) return TextFromId(57769);
  if (page == 2) return leads ? TextFromId(57766) : TextFormatId(57767, 10, PtPartyLeaderName(0), 0);
  if (leads) return TextFromId(52135);
  const uint32_t own = PyCliGetOwnSearchId();
  const PyCliSearchEntry* e = own ? PyCliFindSearchEntry(own) : nullptr;
  if (!e) return TextFormatId(57318, 10, PtPartyLeaderName(0), 0);
  // Both buffers have a spare zero at the end, so a name or text of full length is still
  // terminated for the formatter.
  wchar poster[PY_NAME_CHARS + 1] = {}, text[PT_SEARCH_TEXT_CHARS + 1] = {};
  std::copy_n(PtSearchLeader(e), PY_NAME_CHARS, poster);
  std::copy_n(PtSearchText(e), PT_SEARCH_TEXT_CHARS, text);
  // An advertisement without text gets its own wording, but the arguments are the same for both.
  return TextFormatId(text[0] ? 57317 : 57764, 7, static_cast<const wchar*>(poster), 8, static_cast<const wchar*>(text), 0);
}

// Places the children by cutting strips from one rectangle: status, advertisement, filter and
// buttons, with the pages last in what remains. The order of the calls is therefore the layout.
void PtSearchWindowLayout(FrId frame, float width, float height) {
  FrRect r{0, 0, width, height};
  const float line = FrGetLineHeight(frame);
  FrPlaceInRect(FrGetChild(frame, PT_SWIN_STATUS), 0x130, &r, nullptr);
  FrInsetRect(FR_PLACE_MAX_Y, &r, line);
  const FrId box = FrGetChild(frame, PT_SWIN_ADVERTISE), pane = FrGetChild(frame, PT_SWIN_DESCRIPTION);
  // AdvertiseControls shows and hides the box and the pane together, so testing the box covers
  // both.
  if (FrIsVisible(box)) {
    // Measured in a copy, so that r stays whole for the strip cut from it below.
    FrRect m = r;
    Vec2 boxSize{0, 0}, paneSize{0, 0};
    FrMeasureInRect(box, 0x94, &m, &boxSize, nullptr);
    FrMeasureInRect(pane, 0x30, &m, &paneSize, nullptr);
    // The strip is as high as the taller of the two, but not higher than the room left: 20 and 64
    // with 50 left give 50.
    const float h = std::min(std::max(boxSize.y, paneSize.y), r.y1 - r.y0);
    FrRect strip{r.x0, r.y1 - h, r.x1, r.y1};
    FrPlaceInRect(box, 0x86, &strip, nullptr);
    FrSizeSpec spec{};
    spec.flags = 1 | 8;
    spec.width = 400;
    spec.height = paneSize.y;
    FrPlaceInRect(pane, 0x0A, &strip, &spec);
    // The two were placed in a copy, so the strip has to be taken off r by hand.
    r.y1 -= h;
  }
  if (const FrId filter = FrGetChild(frame, PT_SWIN_FILTER); FrIsVisible(filter)) FrPlaceInRect(filter, 0x114, &r, nullptr);
  // This line is reserved whether or not the filter is visible, so the buttons and pages do not
  // jump with it.
  FrInsetRect(FR_PLACE_MAX_Y, &r, line);
  FrSizeSpec spec{};
  spec.flags = 4;
  spec.width = 100;
  float rowHeight = 0;
  // Places one button and remembers the greatest height so far. Hidden buttons are passed over and
  // leave no gap.
  auto place = [&](int32_t id, uint32_t flags) {
    const FrId b = FrGetChild(frame, id);
    if (!b || !FrIsVisible(b)) return;
    FrPlaceInRect(b, flags, &r, &spec);
    rowHeight = std::max(rowHeight, FrGetPreferredSize(b, Vec2{0, 0}).y);
  };
  // Placing the buttons uses up the row's width, so both edges are kept for the pages.
  const float x0 = r.x0, x1 = r.x1;
  // Whisper and vote are placed with one set of flags and the rest with another; within a group
  // the order of the ids is the order of the buttons.
  for (int32_t id : {PT_SWIN_WHISPER, PT_SWIN_VOTE}) place(id, 0x85);
  for (int32_t id : {PT_SWIN_CLOSE, PT_SWIN_REMOVE, PT_SWIN_ADD_HENCHMAN, PT_SWIN_ADD_HERO, PT_SWIN_REQUEST, PT_SWIN_WITHDRAW,
                     PT_SWIN_DECLINE, PT_SWIN_ACCEPT})
    place(id, 0x89);
  r.x0 = x0, r.x1 = x1;
  // Takes off the tallest button but stops at the upper bound, so a very small window yields an
  // empty page area and not a negative one.
  r.y0 = std::min(r.y0 + rowHeight, r.y1);
  FrPlaceInRect(FrGetChild(frame, PT_SWIN_PAGES), 0x60, &r, nullptr);
}

// Sorts messages before they reach the window's class: control messages go on to the dialog frame,
// the preferred size is corrected here, and the rest is handled by PtSearchWindow.
uint32_t PartySearchDispatch(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The dialog frame below owns the control messages; the window's own are game events.
  if (msg->message >= FR_MSG_FIRST_CONTROL && msg->message < kPtSwFirstEvent) return FrCallNextProc(msg, p1, p2);
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    // The window places its children itself: its size is its room for the pages.
    const uint32_t answer = FrCallNextProc(msg, p1, p2);
    // The next proc has to answer first, because its size is only raised and not replaced: 300 by
    // 500 becomes 720 by 500.
    if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
      *rec->answer = Vec2{std::max(rec->answer->x, kPtSwWidth), std::max(rec->answer->y, kPtSwHeight)};
    return answer;
  }
  return UiCtlInstanceProc<PtSearchWindow>(msg, p1, p2);
}
