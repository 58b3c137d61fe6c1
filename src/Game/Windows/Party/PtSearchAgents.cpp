// The hero and henchman pages of the party search window: what the player
// may add to the party besides other players, each row marked while it is
// in the party. The character and party events mirror the server: a
// henchman removed twice or a hero marked without a row is ignored (logged).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Game/Windows/Party/PtSearchInternal.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// Builds two list controls on one base class and their rows on another. A list makes a view with a
// selectable frame list in it, adds one row for each id it accepts, and then listens for game
// events, which arrive in OnControl as messages and add, remove or mark rows. Marks go down to a
// row as messages; the row keeps them with its selection as state bits and derives its colours and
// marker from those. Clicks go up the other way, and the owner reads the current choice with
// PT_SLIST_MSG_SELECTION.
constexpr uint32_t kPtSaViewStyle = 0x20000, kPtSaListStyle = 0x1C000, kPtSaTextStyle = 0x80000;
constexpr uint32_t kPtSaItemDouble = 8, kPtSaListRemove = 72;
constexpr uint32_t kPtSaProfessions = 10;
constexpr uint32_t kPtSaGrey160 = 0xFFA0A0A0, kPtSaGrey240 = 0xFFF0F0F0, kPtSaGrey180 = 0xFFB4B4B4,
                   kPtSaSelected = 0xFFFFEAB8;

// Calls f for each item of the list with its frame and id. The following item is looked up before
// f runs, so f may remove the item it is given without losing the walk's place.
template <typename F>
void PtSaForEachItem(FrId list, F&& f) {
  int32_t id = 0;
  FrId next = 0;
  for (FrId item = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); item; item = next) {
    const int32_t current = id;
    next = CtlFrameListStep(list, CTL_FLIST_NEXT, current, &id);
    f(item, current);
  }
}

// ---- The rows ------------------------------------------------------------------------------
class PtSearchAgentRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // The datum is the id that Add handed to the frame list. It has to be stored before the text
    // child is made, because Text() looks the agent or hero up by it.
    id_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(id_, "PtSearchAgentRow: created for id 0");
    FrCreate(frameId, kPtSaTextStyle, PT_SAGENT_CHILD_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(Text()), u"Text");
    FrShow(FrCreate(frameId, kPtSaTextStyle, PT_SAGENT_CHILD_MARKER, CtlTextProc,
                    reinterpret_cast<uintptr_t>(TextFromId(PT_TEXT_SAGENT_MARKER)), u"Marker"),
           0);
    const FrId sel = FrCreate(frameId, 0, PT_SAGENT_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
    FrSetLayer(sel, -1);
    Colours();
  }
  void OnHover(uintptr_t p) override { FrSendMsg(FrGetChild(frameId, PT_SAGENT_CHILD_SELECTION), GM_SELECTION_HIGHLIGHT, p, 0); }
  void OnButtonDown(uintptr_t p) override { CtlNotifyClickOrDouble(frameId, reinterpret_cast<const FrMouseMsgRec*>(p)); }
  // A row 24 high offers the selection y 2 to 22 and the text y 4 to 20, with 4 more kept free at
  // either side.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, 2);
    FrPlaceInRect(FrGetChild(frameId, PT_SAGENT_CHILD_SELECTION), 0x60, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, 2);
    FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MAX_X, &r, 4);
    // The marker is placed before the text, from the same rectangle. While hidden it is left out
    // and the text is offered the whole width, which is why Colours asks for a new layout when the
    // marker appears or goes.
    if (const FrId marker = FrGetChild(frameId, PT_SAGENT_CHILD_MARKER); FrIsVisible(marker))
      FrPlaceInRect(marker, 0x8A, &r, nullptr);
    FrPlaceInRect(FrGetChild(frameId, PT_SAGENT_CHILD_TEXT), 0x22, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = Vec2{rec->availWidth, 24};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_SAGENT_MSG_DESELECT: Set(state_ & ~PT_SAGENT_SELECTED); return 0;
      case PT_SAGENT_MSG_SELECT: Set(state_ | PT_SAGENT_SELECTED); return 0;
      case PT_SAGENT_MSG_MARK: Set(p ? state_ | PT_SAGENT_MARKED : state_ & ~PT_SAGENT_MARKED); return 0;
      case PT_SAGENT_MSG_STATE:
        if (r) *reinterpret_cast<uint32_t*>(r) = state_;
        return state_;
      default: return 0;
    }
  }

 protected:
  virtual const wchar* Text() = 0;
  uint32_t id_ = 0;

 private:
  // State changes from OnControl come through here. An unchanged state stops early, so marking a
  // marked row again costs no recolouring and no layout.
  void Set(uint32_t state) {
    if (state == state_) return;
    state_ = state;
    Colours();
  }
  // Brings the three children in line with state_. OnAttach calls it directly with state_ at 0 to
  // set the first colours, because Set would skip that unchanged state.
  void Colours() {
    CtlTextMlSetColor(FrGetChild(frameId, PT_SAGENT_CHILD_TEXT), PtSearchAgentTextColour(state_));
    const FrId marker = FrGetChild(frameId, PT_SAGENT_CHILD_MARKER);
    CtlTextMlSetColor(marker, PtSearchAgentMarkerColour(state_));
    const bool marked = (state_ & PT_SAGENT_MARKED) != 0;
    if ((FrIsVisible(marker) != 0) != marked) {
      FrShow(marker, marked ? 1 : 0);
      FrRequestLayout(frameId);
    }
    FrSendMsg(FrGetChild(frameId, PT_SAGENT_CHILD_SELECTION), GM_SELECTION_SELECT, (state_ & PT_SAGENT_SELECTED) ? 1 : 0, 0);
  }
  uint32_t state_ = 0;
};

class PtSearchHenchman : public PtSearchAgentRow {
 protected:
  // After the text id come pairs of an argument number and its value, closed by a 0. Argument 10
  // takes the profession and 11 the name.
  const wchar* Text() override {
    return TextFormatId(PT_TEXT_MEMBER_LINE, 10, GmFormatAgentProfession(id_, 1), 11, ChCliGetAgentName(id_), 0);
  }
};

class PtSearchHero : public PtSearchAgentRow {
 public:
  void OnPlaced(uintptr_t) override { CtlTipPlaceBySide(frameId); }

 protected:
  // The hero's own name wins if it is not empty; otherwise the name comes from the constant hero
  // table, and PT_TEXT_NO_NAME stands in when that has no record or the hero itself is unknown.
  const wchar* Text() override {
    const ChCliHeroEntry* hero = ChCliFindHeroById(id_);
    if (!hero) {
      LogMsg(2, "PtSearchHero: hero %u has no record", id_);
      return TextFromId(PT_TEXT_NO_NAME);
    }
    const wchar* prof = GmFormatProfession(hero->values[0], hero->values[1], int32_t(hero->level));
    if (hero->name[0]) return TextFormatId(PT_TEXT_MEMBER_LINE, 10, prof, 8, static_cast<const wchar*>(hero->name), 0);
    const ConstHeroRec* c = ConstGetHero(id_);
    return TextFormatId(PT_TEXT_MEMBER_LINE, 10, prof, 11, TextFromId(c ? c->nameId : PT_TEXT_NO_NAME), 0);
  }
};

// ---- The lists -----------------------------------------------------------------------------
class PtSearchAgentList : public UiCtlInstance {
 public:
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n && n->childId == PT_SAGENTS_CHILD_VIEW) PtSearchPassListNotify(frameId, n, kPtSaItemDouble);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrSetRect(FrGetChild(frameId, PT_SAGENTS_CHILD_VIEW), Vec2{0, 0}, Vec2{size[0], size[1]});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer)
      *rec->answer = FrGetPreferredSize(FrGetChild(frameId, PT_SAGENTS_CHILD_VIEW), Vec2{rec->availWidth, rec->availHeight});
  }

 protected:
  // Has to run before anything else in OnAttach: List, and with it Row, Add and the marks, reach
  // the frame list through this view.
  void Build() {
    const FrId view = FrCreate(frameId, kPtSaViewStyle, PT_SAGENTS_CHILD_VIEW, UiCtlViewProc, 0, u"View");
    FrAddHandler(view, UiCtlPanelProc, 0);
    CtlViewCreateContent(view, kPtSaListStyle, CtlFrameListSelectProc, 0);
  }
  FrId List() const { return CtlViewGetContent(FrGetChild(frameId, PT_SAGENTS_CHILD_VIEW)); }
  FrId Row(uint32_t id) const { return id ? CtlFrameListGetItem(List(), int32_t(id)) : 0; }
  void Add(uint32_t id, FrProc proc) {
    if (!id || Row(id)) {
      LogMsg(2, "PtSearchAgentList: row %u added twice or without id; ignored", id);
      return;
    }
    // The id is passed twice: as the item's key, by which Row finds it, and as the creation datum
    // the row reads in OnAttach.
    CtlFrameListAddFrame(List(), 0, int32_t(id), proc, id);
  }
  // Meant for events that are expected to have a row, so a missing one is logged. Marks and
  // MarkQuiet pass over a missing row in silence.
  void Mark(uint32_t id, bool on) {
    if (const FrId row = Row(id)) FrSendMsg(row, PT_SAGENT_MSG_MARK, on ? 1 : 0, 0);
    else LogMsg(2, "PtSearchAgentList: a mark for %u without a row; ignored", id);
  }
  void ClearMarks() {
    PtSaForEachItem(List(), [](FrId row, int32_t) { FrSendMsg(row, PT_SAGENT_MSG_MARK, 0, 0); });
  }
  // 0 means nothing is selected; it can't be mistaken for a row, since Add takes no row with id 0.
  uint32_t Selected() const {
    int32_t id = 0;
    return CtlFrameListGetSelection(List(), &id) ? uint32_t(id) : 0;
  }
};

class PtSearchHenchmanList : public PtSearchAgentList {
 public:
  void OnAttach(uintptr_t) override {
    Build();
    uint32_t cursor = 0;
    while (const uint32_t* id = ChCliNextHenchman(&cursor)) Add(*id, PtSearchHenchmanProc);
    Marks();
    for (uint32_t e : {GameEvtCharHenchmanAdded::kNumber, GameEvtCharHenchmanRemoved::kNumber, GameEvtPartySelected::kNumber,
                       GameEvtPartyNamedAdded::kNumber, GameEvtPartyNamedRemoved::kNumber, GameEvtPartyNamedCleared::kNumber})
      FrListen(frameId, e);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_SLIST_MSG_SELECTION:
        EDASSERTMSG(r, "PtSearchHenchmanList: message 70 without its slot");
        if (r) *reinterpret_cast<uint32_t*>(r) = Selected();
        return 0;
      case GameEvtCharHenchmanAdded::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtCharHenchmanAdded>(p)) {
          Add(rec->agent, PtSearchHenchmanProc);
          // A henchman may already be in the party when his row is added. A party event that came
          // before found no row and was passed over, so the mark is caught up here.
          if (PyCliFindPartyListB(0, rec->agent, nullptr)) MarkQuiet(rec->agent, true);
        }
        return 0;
      case GameEvtCharHenchmanRemoved::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtCharHenchmanRemoved>(p)) {
          if (Row(rec->agent)) FrSendMsg(List(), kPtSaListRemove, rec->agent, 0);
          else LogMsg(2, "PtSearchHenchmanList: henchman %u removed without a row; ignored", rec->agent);
        }
        return 0;
      case GameEvtPartySelected::kNumber: Marks(); return 0;
      case GameEvtPartyNamedAdded::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtPartyNamedAdded>(p); rec && rec->party == 0 && rec->entry)
          MarkQuiet(rec->entry->agent, true);
        return 0;
      case GameEvtPartyNamedRemoved::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtPartyNamedRemoved>(p); rec && rec->party == 0) MarkQuiet(rec->agent, false);
        return 0;
      case GameEvtPartyNamedCleared::kNumber:
        // The event carries the party number itself as its value, not a record. The rows stay and
        // just their marks go.
        if (GameEvtValueOf<GameEvtPartyNamedCleared>(p) == 0) ClearMarks();
        return 0;
      default: return 0;
    }
  }

 private:
  // A henchman without a row is no fault here: the party may hold one the map no longer offers.
  void MarkQuiet(uint32_t id, bool on) {
    if (const FrId row = Row(id)) FrSendMsg(row, PT_SAGENT_MSG_MARK, on ? 1 : 0, 0);
  }
  // Old marks are cleared first, so a henchman of the party shown before doesn't stay marked; then
  // each entry of the current list that has a row is marked.
  void Marks() {
    ClearMarks();
    for (uint32_t i = 0, n = PyCliGetPartyListBCount(0); i < n; ++i)
      if (const PyCliNamedAgent* h = PyCliGetPartyListBEntry(0, i)) MarkQuiet(h->agent, true);
  }
};

class PtSearchHeroList : public PtSearchAgentList {
 public:
  void OnAttach(uintptr_t) override {
    Build();
    // One pass over the heroes for each profession adds the rows in groups: heroes with
    // professions 3, 1, 3 are added as 1, 3, 3. A hero whose profession is outside 1 to 10 gets no
    // row.
    for (uint32_t profession = 1; profession <= kPtSaProfessions; ++profession) {
      uint32_t cursor = 0;
      while (const ChCliHeroEntry* hero = ChCliNextHero(&cursor))
        if (hero->values[0] == profession) Add(hero->heroId, PtSearchHeroProc);
    }
    Marks();
    for (uint32_t e : {GameEvtCharHeroActivated::kNumber, GameEvtCharHeroAdded::kNumber, GameEvtCharHeroDeactivated::kNumber,
                       GameEvtPartySelected::kNumber})
      FrListen(frameId, e);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_SLIST_MSG_SELECTION:
        EDASSERTMSG(r, "PtSearchHeroList: message 70 without its slot");
        if (r) *reinterpret_cast<uint32_t*>(r) = Selected();
        return 0;
      case GameEvtCharHeroActivated::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtCharHeroActivated>(p)) Mark(rec->heroId, true);
        return 0;
      case GameEvtCharHeroDeactivated::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtCharHeroDeactivated>(p)) Mark(rec->heroId, false);
        return 0;
      case GameEvtCharHeroAdded::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtCharHeroAdded>(p)) {
          const ChCliHeroEntry* hero = ChCliFindHeroById(rec->heroId);
          // The same range as the passes in OnAttach, so a hero who arrives later is accepted or
          // left out by the same rule.
          if (hero && hero->values[0] >= 1 && hero->values[0] <= kPtSaProfessions) Add(rec->heroId, PtSearchHeroProc);
        }
        return 0;
      case GameEvtPartySelected::kNumber: Marks(); return 0;
      default: return 0;
    }
  }

 private:
  void Marks() {
    ClearMarks();
    uint32_t cursor = 0;
    // An active hero without a row, such as one outside the profession range, is skipped without a
    // log.
    while (const ChCliActiveHero* active = ChCliHeroLookup(&cursor))
      if (const FrId row = Row(active->heroId)) FrSendMsg(row, PT_SAGENT_MSG_MARK, 1, 0);
  }
};

}  // namespace

uint32_t PtSearchAgentTextColour(uint32_t state) {
  const bool marked = (state & PT_SAGENT_MARKED) != 0;
  // Selection is tested first: a marked and selected row gets 0xFFB4B4B4, a row just selected
  // 0xFFFFEAB8, and one just marked the dimmer 0xFFA0A0A0.
  if (state & PT_SAGENT_SELECTED) return marked ? kPtSaGrey180 : kPtSaSelected;
  return marked ? kPtSaGrey160 : kPtSaGrey240;
}

// The marker shows just on marked rows, so the marked bit isn't asked for here.
uint32_t PtSearchAgentMarkerColour(uint32_t state) { return (state & PT_SAGENT_SELECTED) ? kPtSaGrey180 : kPtSaGrey160; }

uint32_t PtSearchHenchmanListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtSearchHenchmanList>(msg, p1, p2);
}
uint32_t PtSearchHeroListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtSearchHeroList>(msg, p1, p2);
}
uint32_t PtSearchHenchmanProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtSearchHenchman>(msg, p1, p2);
}
uint32_t PtSearchHeroProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtSearchHero>(msg, p1, p2);
}
