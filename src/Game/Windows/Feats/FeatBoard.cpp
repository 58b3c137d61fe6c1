// The feats board: the set's description over three pages of entries. It
// asks the mission client for the page shown when a set is named, when the
// tab changes and every 30 seconds, and fills a page when its list is in.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Feats/FeatsApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// Keeps a board of ranked results on screen and current. An event that names a set goes through
// OnControl to Show, which stores it in set_ and calls Request; a tab change and the timer lead to
// Request as well. The answer comes back as a second event, and Fill then sends the cached entries
// one by one to the page's frame, which makes a row of each. set_ ties the two halves together:
// nothing is asked for before it is set, and an answer for another set is dropped.
constexpr uint32_t kFeatPageMsgCurrent = 73;
constexpr uint32_t kFeatNotifyTabChosen = 6;
constexpr uint32_t kFeatAgentCharacter = 1;  // the agent kind of a character
constexpr uint32_t kFeatPlaceTop = GM_WIN_PLACE_TOP_FILL, kFeatPlacePages = 0x60;

const FeatPageTexts kFeatPages[FEAT_PAGES] = {{31715, 32232}, {31843, 32233}, {58890, 58891}};

class FeatBoard : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, FEAT_CHILD_STYLE, FEAT_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
    const FrId pages = FrCreate(frameId, FEAT_CHILD_STYLE, FEAT_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
    for (int32_t page = 0; page < int32_t(FEAT_PAGES); ++page) {
      const FrId view = CtlPageAddPage(pages, TextFromId(FeatPageTextsOf(page).tab),
                                       CtlPageSpec{FEAT_PAGE_VIEW_STYLE, page, UiCtlViewProc, 0});
      // The page number goes along as the creation datum, from which FeatBoardPage picks its
      // header. The same number is the page id that Fill looks up, so the two must stay equal.
      if (view) CtlViewCreateContent(view, 0, FeatBoardPageProc, uintptr_t(page));
    }
    FrListen(frameId, GameEvtCharAgentState2::kNumber);
    FrListen(frameId, GameEvtMissionFeats::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n && n->childId == FEAT_CHILD_PAGES && n->code == kFeatNotifyTabChosen) Request();
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    if (const FrId text = Kid(FEAT_CHILD_DESCRIPTION)) FrPlaceInRect(text, kFeatPlaceTop, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(frameId));
    if (const FrId pages = Kid(FEAT_CHILD_PAGES)) FrPlaceInRect(pages, kFeatPlacePages, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // An available width of 0 means no limit. Each measuring call and the line-height inset bring
    // r.y1 down from CTL_LAYOUT_UNLIMITED, so the total drop is the height: 40 for the
    // description, 12 for the gap and 200 for the pages give 252.
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    if (const FrId text = Kid(FEAT_CHILD_DESCRIPTION)) FrMeasureInRect(text, kFeatPlaceTop, &r, &used, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(frameId));
    if (const FrId pages = Kid(FEAT_CHILD_PAGES)) FrMeasureInRect(pages, kFeatPlaceTop, &r, &used, nullptr);
    *rec->answer = Vec2{used.x, CTL_LAYOUT_UNLIMITED - r.y1};
  }

  void OnTimer(uintptr_t p) override {
    const auto* timer = reinterpret_cast<const FrTimerRec*>(p);
    if (timer && timer->id == FEAT_TIMER_REQUEST) Request();
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GameEvtCharAgentState2::kNumber) {
      const auto* rec = GameEvtRecordOf<GameEvtCharAgentState2>(p);
      if (rec) Show(rec->agent, rec->value);
    } else if (message == GameEvtMissionFeats::kNumber) {
      const auto* rec = GameEvtRecordOf<GameEvtMissionFeats>(p);
      // The answer's page is not compared with the tab shown: a list that arrives after a tab
      // change still fills its own page.
      if (rec && rec->a == set_) Fill(rec->b);
    }
    return 0;
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }

  // The range check comes before set_ is written and before ConstGetFeat is asked. It also turns
  // away 13, the value of FEAT_SET_NONE, so once a set is accepted set_ stays within 0-12.
  void Show(uint32_t agent, uint32_t set) {
    // The set comes from the server; the constant table holds sets 0-12 only.
    if (set >= FEAT_SETS) {
      LogMsg(2, "FeatBoard: feat set %u is not in the table; ignored", set);
      return;
    }
    set_ = set;
    // An agent of 0, or one not present, leaves the title as it was; the set is shown all the
    // same.
    if (agent && AgIsAgentPresent(agent)) {
      // The agent comes from the server: only a character has a name to ask for.
      uint32_t kind = 0;
      void* record = nullptr;
      if (AgGetAgentKindData(agent, &kind, &record) && kind == kFeatAgentCharacter && record) {
        if (const wchar* name = ChCliGetAgentName(agent)) FrSetTitle(frameId, TextEncodedOrLiteral(name));
      } else {
        LogMsg(2, "FeatBoard: agent %u is not a character; the title stays", agent);
      }
    }
    if (const FrId text = Kid(FEAT_CHILD_DESCRIPTION)) CtlTextMlSetText(text, TextFromId(ConstGetFeat(set)->textId));
    FrRequestLayout(frameId);
    Request();
  }

  // Killing the timer first and setting it last makes each request restart the wait: with a set
  // shown, a tab change 20 seconds after a request asks at once, and the next timed request
  // follows 30 seconds after the change.
  void Request() {
    FrKillTimer(frameId, FEAT_TIMER_REQUEST);
    // Until the server names a set there is no list to ask for.
    if (set_ == FEAT_SET_NONE) return;
    const FrId pages = Kid(FEAT_CHILD_PAGES);
    // Page 0 is asked for when the pages control is missing; otherwise the control writes its
    // current page through the pointer.
    uint32_t page = 0;
    if (pages) FrSendMsg(pages, kFeatPageMsgCurrent, 0, reinterpret_cast<uintptr_t>(&page));
    MsCliFeatRequest(set_, page);
    FrSetTimer(frameId, FEAT_TIMER_REQUEST, FEAT_REQUEST_SECONDS);
  }

  void Fill(uint32_t page) {
    const FrId pages = Kid(FEAT_CHILD_PAGES);
    const FrId view = pages ? CtlPageGetPage(pages, int32_t(page)) : 0;
    // The page comes back from the server's answer: one the board lacks is dropped.
    const FrId content = view && page < FEAT_PAGES ? CtlViewGetContent(view) : 0;
    if (!content) {
      LogMsg(2, "FeatBoard: feat list of set %u for page %u, which the board lacks; ignored", set_, page);
      return;
    }
    // A list comes again with each refresh, so the old rows must go first or the new ones would be
    // added to them.
    FrSendMsg(content, FEAT_PAGE_MSG_CLEAR, 0, 0);
    // No count is asked for: the first null entry ends the list, and an empty list leaves the page
    // cleared.
    for (uint32_t i = 0;; ++i) {
      const MsCliFeatEntry* entry = MsCliFeatGetEntry(set_, page, i);
      if (!entry) break;
      FrSendMsg(content, FEAT_PAGE_MSG_ENTRY, reinterpret_cast<uintptr_t>(entry), 0);
    }
  }

  uint32_t set_ = FEAT_SET_NONE;
};

class FeatBoardPage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const int32_t page = int32_t(CtlCreationDatum(p));
    const FrId header = FrCreate(frameId, FEAT_PAGE_HEADER_STYLE, FEAT_PAGE_CHILD_HEADER, UiCtlTitleTextProc, 0, nullptr);
    CtlTextSetText(header, TextFromId(FeatPageTextsOf(page).header));
    FrCreate(frameId, FEAT_PAGE_LIST_STYLE, FEAT_PAGE_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    FrSetMouseMask(frameId, 0, ~0u);
  }

  void OnLayout(uintptr_t p) override { CtlPlaceChildren01(frameId, reinterpret_cast<const float*>(p)); }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    for (int32_t id : {FEAT_PAGE_CHILD_HEADER, FEAT_PAGE_CHILD_LIST})
      if (const FrId f = FrGetChild(frameId, id)) FrMeasureInRect(f, kFeatPlaceTop, &r, &used, nullptr);
    *rec->answer = Vec2{used.x, CTL_LAYOUT_UNLIMITED - r.y1};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    const FrId list = FrGetChild(frameId, FEAT_PAGE_CHILD_LIST);
    if (!list) return 0;
    if (message == FEAT_PAGE_MSG_ENTRY) {
      const auto* entry = reinterpret_cast<const MsCliFeatEntry*>(p);
      // The entry's index becomes the row's child id, and p goes on unchanged as the creation
      // datum that FeatEntry reads.
      if (entry) CtlFrameListAddFrame(list, 0, int32_t(entry->index), FeatEntryProc, p);
    } else if (message == FEAT_PAGE_MSG_CLEAR) {
      CtlSendMsg70(list);
    }
    return 0;
  }
};

}  // namespace

FeatPageTexts FeatPageTextsOf(int32_t page) {
  // Callers cast wider or unsigned page numbers to int32_t, so a very large one can arrive
  // negative; hence the check at both ends.
  if (page < 0 || page >= int32_t(FEAT_PAGES)) return {TextIdNone, TextIdNone};
  return kFeatPages[page];
}

uint32_t FeatBoardOwnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<FeatBoard>(msg, p1, p2);
}

uint32_t FeatBoardPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<FeatBoardPage>(msg, p1, p2);
}
