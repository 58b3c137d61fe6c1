// The quest log's entries (a quest or the mission), the detail pages they
// open (the quest page with its tasks, the mission page with its objectives)
// and the task row.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Windows/Quest/QuestApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// The numbers ending in Msg are sent to the child text controls. A control reads a number in its
// own way, so the same value can mean something else when sent to another kind of frame.
constexpr uint32_t kQuestTextStyle = 0x300, kQuestNameStyle = 0x2000, kQuestListStyle = 0x300;
constexpr uint32_t kQuestNameFlags = 64, kQuestDoneFlags = 128;
constexpr uint32_t kQuestMlColourMsg = 77, kQuestMlFlagsMsg = 79, kQuestMlDisplayMsg = 72;
constexpr uint32_t kQuestTextColourMsg = 74;
constexpr uint32_t kQuestGold = 0xFFFFEAB8, kQuestGrey240 = 0xFFF0F0F0, kQuestGrey160 = 0xFFA0A0A0;
// A quest whose details carry this value has no mission. Refresh tests for it before the range
// check, so it is not logged as an error.
constexpr uint32_t kQuestNoMission = 877;
constexpr uint32_t kQuestBulletDone = 74;
constexpr uint32_t kQuestTaskTextId = 8;

uintptr_t QuestPtr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Copies the reference out of the creation datum. With no datum the answer has kind
// QUEST_REF_NONE, which fails the kind check in the callers instead of leading to a read through
// null.
QuestEntryRef QuestCreationRef(uintptr_t p) {
  const auto* ref = reinterpret_cast<const QuestEntryRef*>(CtlCreationDatum(p));
  EDASSERTMSG(ref, "QuestEntries: no creation reference");
  return ref ? *ref : QuestEntryRef{QUEST_REF_NONE, 0xFFFFFFFF};
}

// Turns a message's result argument into a typed pointer. The callers write through it at once, so
// whoever sends a message that answers must pass the address of a live variable of the type T.
template <typename T>
T* QuestResult(uintptr_t r) {
  EDASSERTMSG(r, "QuestEntries: a null result");
  return reinterpret_cast<T*>(r);
}

// ---- Base entry -------------------------------------------------------------------------------
class QuestEntry : public UiCtlInstance {
 public:
  // Builds the children but sets no name, because the base does not know what it stands for. The
  // quest and mission handlers send QUEST_ENTRY_REFRESH once the frame is created, and that fills
  // in the text.
  void OnAttach(uintptr_t) override {
    const FrId selection = FrCreate(frameId, 0, QUEST_ENTRY_SELECTION, GmCtlSelectionProc, 0, u"Selection");
    FrSetLayer(selection, -1);
    const FrId name = FrCreate(frameId, kQuestNameStyle, QUEST_ENTRY_NAME, CtlTextMlProc, 0, u"TxtName");
    FrSendMsg(name, kQuestMlFlagsMsg, kQuestNameFlags, 0);
    // Presses and hovering are handled on the entry frame itself, so the name lying over it must
    // not take the mouse.
    FrSetMouseMask(name, 0, ~0u);
    FrApplyForm(frameId, u"GmQuestLog-Entry");
    FrListen(frameId, FR_BCAST_FONT_SET);
    FrSendMsg(name, kQuestMlColourMsg, kQuestGrey240, 0);
  }

  // A left press is reported to the parent as code 7 and changes nothing here. The selected look
  // comes back as QUEST_ENTRY_SELECT, which leaves the choice of the one selected entry to the
  // owner of the list.
  void OnButtonDown(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (rec && rec->value == FrButtonLeft) FrNotifyParent(frameId, 7, 0, 0);
  }
  // The hover highlight is separate from the selected state, so leaving a selected entry with the
  // pointer does not unselect it.
  void OnHover(uintptr_t p) override {
    FrSendMsg(FrGetChild(frameId, QUEST_ENTRY_SELECTION), GM_SELECTION_HIGHLIGHT, p ? 1 : 0, 0);
  }
  // Markup can arrive after the text was set, and the name may then differ in size or wording.
  // Code 8 tells the parent so; a notification with a nonzero p1 is not passed on.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n && n->childId == QUEST_ENTRY_NAME && n->code == CTL_NOTIFY_MARKUP_ARRIVED && n->p1 == 0)
      FrNotifyParent(frameId, 8, 0, 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrSetRect(FrGetChild(frameId, QUEST_ENTRY_SELECTION), {0, 0}, {size[0], size[1]});
    // Margins are 4 at the sides and 1 above and below. The max calls stop the rectangle from
    // turning inside out in a tiny frame: at width 6 the right edge is max(4, 2) = 4, an empty
    // width, not a negative one.
    FrRect r{4, 1, std::max(4.0f, size[0] - 4), std::max(1.0f, size[1] - 1)};
    FrPlaceInRect(FrGetChild(frameId, QUEST_ENTRY_NAME), 0x60, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // The 8 and the 2 added below are twice the margins in OnLayout and must change with them. At
    // an available width of 200 the name is measured at 192, and a name 14 high gives an entry 16
    // high.
    const float w = std::max(0.0f, rec->availWidth - 8);
    *rec->answer = {rec->availWidth, FrGetPreferredSize(FrGetChild(frameId, QUEST_ENTRY_NAME), {w, 0}).y + 2};
  }

  // Handles what quest and mission entries share. The derived handlers see a message first and
  // pass on what they do not answer themselves.
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t r) {
    const FrId name = FrGetChild(frameId, QUEST_ENTRY_NAME);
    switch (message) {
      case QUEST_ENTRY_UNSELECT:
      case QUEST_ENTRY_SELECT: {
        const bool on = message == QUEST_ENTRY_SELECT;
        FrSendMsg(FrGetChild(frameId, QUEST_ENTRY_SELECTION), GM_SELECTION_SELECT, on ? 1 : 0, 0);
        FrSendMsg(name, kQuestMlColourMsg, on ? kQuestGold : kQuestGrey240, 0);
        return 0;
      }
      // The question goes back to the frame as QUEST_ENTRY_OWN_FLAG so that it enters the handler
      // chain at the derived entry, which knows the answer. The caller's variable is written from
      // a local that starts at 0.
      case QUEST_ENTRY_FLAG: {
        uint32_t flag = 0;
        FrSendMsg(frameId, QUEST_ENTRY_OWN_FLAG, 0, QuestPtr(&flag));
        *QuestResult<uint32_t>(r) = flag;
        return 0;
      }
      // Answers the text as the name control displays it, into the caller's array, not the encoded
      // text that was set.
      case QUEST_ENTRY_SHOWN_NAME: FrSendMsg(name, kQuestMlDisplayMsg, 0, QuestPtr(QuestResult<Array<wchar>>(r))); return 0;
      case QUEST_ENTRY_REFRESH: Refresh(); return 0;
      // The derived handlers answer these three without passing them on. Reaching this point means
      // the frame was created with the base handler alone, and the result is left unwritten.
      case QUEST_ENTRY_REF:
      case QUEST_ENTRY_NAME_TEXT:
      case QUEST_ENTRY_OWN_FLAG: EDASSERTMSG(false, "Must be handled by a subclass."); return 0;
      default: return 0;
    }
  }

 private:
  // Asks the derived handler for the name through a message to its own frame, then hands it to the
  // name control. A null answer keeps the name shown before.
  void Refresh() {
    const wchar* text = nullptr;
    FrSendMsg(frameId, QUEST_ENTRY_NAME_TEXT, 0, QuestPtr(&text));
    EDASSERTMSG(text, "QuestEntry: no name");
    if (!text) return;
    const FrId name = FrGetChild(frameId, QUEST_ENTRY_NAME);
    CtlTextMlSetText(name, text);
    // Clears the flags set at attach, which apply until the first name is set.
    FrSendMsg(name, kQuestMlFlagsMsg, 0, 0);
  }
};

// ---- Task row ---------------------------------------------------------------------------------
class QuestTask : public UiCtlInstance {
 public:
  // The creation record is read during this call and no pointer to it is kept, so the creator may
  // hold it on the stack.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const QuestTaskRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->text && rec->text[0], "QuestTask: no text");
    FrCreate(frameId, kQuestTextStyle, QUEST_TASK_TEXT, CtlTextMlProc, 0, nullptr);
    FrSetMouseMask(Text(), 0, ~0u);
    // The bullet is optional and chosen by style at creation. The other methods therefore look the
    // child up and skip it when the lookup gives 0.
    if (!FrTestStyle(frameId, QUEST_TASK_NO_BULLET)) FrCreate(frameId, 0, QUEST_TASK_BULLET, UiCtlBulletProc, 0, nullptr);
    if (rec && rec->text) CtlTextMlSetText(Text(), rec->text);
    // Must come after both children are made, since it sets the state of the text and of the
    // bullet.
    Done(rec && rec->done);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    // The bullet is placed before the text and both calls work on the same r, so the order decides
    // how the row is shared out.
    if (const FrId bullet = FrGetChild(frameId, QUEST_TASK_BULLET)) FrPlaceInRect(bullet, 0x94, &r, nullptr);
    FrPlaceInRect(Text(), 0x6, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r{0, 0, rec->availWidth, rec->availHeight};
    // Both measurements build up the same running extent, from which the row's height is taken.
    // The width answered is the full width on offer.
    Vec2 running{0, 0};
    if (const FrId bullet = FrGetChild(frameId, QUEST_TASK_BULLET)) FrMeasureInRect(bullet, 0x94, &r, &running, nullptr);
    FrMeasureInRect(Text(), 0x86, &r, &running, nullptr);
    *rec->answer = {rec->availWidth, running.y};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == QUEST_TASK_DONE) {
      Done(p != 0);
    } else if (message == QUEST_TASK_TEXT_SET) {
      const auto* text = reinterpret_cast<const wchar*>(p);
      EDASSERTMSG(text && text[0], "QuestTask: no text");
      // An empty text is ignored and the row keeps its old one.
      if (text && text[0]) CtlTextMlSetText(Text(), text);
    }
    return 0;
  }

 private:
  FrId Text() const { return FrGetChild(frameId, QUEST_TASK_TEXT); }
  // Sets colour, text flags and bullet together so they cannot disagree. Passing false restores
  // the open look in full, so a row can go either way.
  void Done(bool done) {
    FrSendMsg(Text(), kQuestMlColourMsg, done ? kQuestGrey160 : kQuestGrey240, 0);
    FrSendMsg(Text(), kQuestMlFlagsMsg, done ? kQuestDoneFlags : 0, 0);
    if (const FrId bullet = FrGetChild(frameId, QUEST_TASK_BULLET)) FrSendMsg(bullet, kQuestBulletDone, done ? 1 : 0, 0);
  }
};

// ---- Quest page -------------------------------------------------------------------------------
class QuestChallenge : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const QuestEntryRef ref = QuestCreationRef(p);
    EDASSERTMSG(ref.kind == QUEST_REF_QUEST, "QuestChallenge: not a quest reference");
    quest_ = ref.value;
    FrListen(frameId, FR_BCAST_FONT_SET);
    // Listening starts before the request at the end of this method, so the announcement of the
    // details cannot be missed.
    FrListen(frameId, GameEvtCharQuestDetails::kNumber);
    FrCreate(frameId, kQuestListStyle, QUEST_PAGE_TASKS, CtlFrameListProc, 0, nullptr);
    const FrId location = FrCreate(frameId, kQuestTextStyle, QUEST_PAGE_LOCATION, CtlTextProc, 0, nullptr);
    FrSendMsg(location, kQuestTextColourMsg, kQuestGold, 0);
    FrCreate(frameId, kQuestTextStyle, QUEST_PAGE_DESCRIPTION, CtlTextMlProc, 0, nullptr);
    // Refresh fails when the client does not hold the details yet. The page then stays empty until
    // GameEvtCharQuestDetails arrives in OnControl and fills it.
    if (!Refresh()) ChCliRequestQuestDetails(quest_);
  }

  void OnFontsChanged(uintptr_t) override {
    ChCliQuestDetails details{};
    // Setting the frame's text again has it decoded again, and OnDecodedText then rebuilds the
    // task rows.
    if (ChCliGetQuestDetails(quest_, &details) && details.detail2[0]) FrSetText(frameId, details.detail2, 0);
  }

  // The page frame's own text is the objectives text, set by Refresh. Its markers can be read only
  // in decoded form, so the rows are made here and not in Refresh.
  void OnDecodedText(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p);
    if (!rec) return;
    const FrId tasks = Child(QUEST_PAGE_TASKS);
    // Empties the list first. Without this, every new decoding would add the tasks a second time.
    FrSendMsg(tasks, 70, 0, 0);
    const wchar* text = rec->text ? rec->text : u"";
    const size_t length = size_t(TextTermOf(text) - text);
    for (const QuestTaskSpan& t : QuestTasksSplit(text, length)) {
      // A span has no terminator of its own, so the task is copied into a string that ends where
      // the task ends.
      const std::u16string piece(text + t.begin, text + t.end);
      const QuestTaskRec row{TextFormatId(kQuestTaskTextId, 7, piece.c_str(), 0), t.done ? 1u : 0u};
      // The rows are added with id 0 because nothing looks them up later: a change in the
      // objectives rebuilds the whole list.
      CtlFrameListAddFrame(tasks, 0, 0, QuestTaskProc, QuestPtr(&row));
    }
    FrRequestLayout(frameId);
    FrRefreshPlacement(frameId);
  }

  // Stacks the children down from y = h: tasks, location, description, with a line height between
  // them. With h = 300, lh = 12 and heights 60, 20 and 100, the tasks start at 240, the location
  // at 208 and the description at 96.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1], lh = FrGetLineHeight(frameId);
    const FrId tasks = Child(QUEST_PAGE_TASKS), location = Child(QUEST_PAGE_LOCATION);
    const float c = FrGetPreferredSize(tasks, {w, 0}).y;
    FrSetRect(tasks, {0, h - c}, {w, c});
    float y = h - c - lh;
    if (FrIsVisible(location)) {
      const float g = FrGetPreferredSize(location, {w, 0}).y;
      FrSetRect(location, {0, y - g}, {w, g});
      y -= g;
      // A location that measures no height takes no gap either, so the description moves up
      // against the tasks' gap.
      if (g > 0) y -= lh;
    }
    const FrId description = Child(QUEST_PAGE_DESCRIPTION);
    const float d = FrGetPreferredSize(description, {w, 0}).y;
    FrSetRect(description, {0, y - d}, {w, d});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // Adds up the same parts and gaps as OnLayout and must be kept in step with it. The heights
    // 60, 20 and 100 with two gaps of 12 give 204, just what OnLayout uses.
    const float w = rec->availWidth, lh = FrGetLineHeight(frameId);
    float h = FrGetPreferredSize(Child(QUEST_PAGE_TASKS), {w, 0}).y;
    const FrId location = Child(QUEST_PAGE_LOCATION);
    if (FrIsVisible(location)) h += lh + FrGetPreferredSize(location, {w, 0}).y;
    h += lh + FrGetPreferredSize(Child(QUEST_PAGE_DESCRIPTION), {w, 0}).y;
    *rec->answer = {w, h};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case QUEST_PAGE_REF: *QuestResult<QuestEntryRef>(r) = {QUEST_REF_QUEST, quest_}; return 0;
      case GameEvtCharQuestDetails::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharQuestDetails>(p);
        // The event reaches every open quest page that listens, so details of other quests are
        // dropped here.
        if (!rec || rec->questId != quest_) return 0;
        // A failure here is logged and the details are not requested again, which rules out an
        // endless round of requests and announcements.
        if (!Refresh()) LogMsg(2, "QuestChallenge: quest %u: details announced but missing", quest_);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Fills the page from the client's details. It answers false, with nothing changed, when there
  // are none; missing parts within the details still count as success.
  bool Refresh() {
    ChCliQuestDetails details{};
    if (!ChCliGetQuestDetails(quest_, &details)) return false;
    const wchar* mission = nullptr;
    if (details.value != kQuestNoMission) {
      // Guards the index into the mission table. A value out of range leaves mission null, so the
      // location line falls back to the place alone or is hidden.
      if (details.value < CONST_MAP_COUNT)
        mission = TextFromId(ConstGetMission(details.value)->words[MISSION_W_NAME]);
      else
        LogMsg(2, "QuestChallenge: quest %u: mission %u out of range", quest_, details.value);
    }
    const FrId location = Child(QUEST_PAGE_LOCATION);
    const bool place = details.third && details.third[0];
    // Place and mission together use the text with two arguments; either one alone uses the text
    // with one. With neither, the old text stays but the line is hidden below, and the layout
    // skips it.
    if (place && mission) {
      CtlTextSetText(location, TextFormatId(QUEST_TEXT_LOCATION_BOTH, 10, details.third, 11, mission, 0));
    } else if (place || mission) {
      CtlTextSetText(location, TextFormatId(QUEST_TEXT_LOCATION_ONE, 10, place ? details.third : mission, 0));
    }
    FrShow(location, place || mission);
    // Setting the text leads to OnDecodedText, which replaces the rows. With no objectives there
    // is nothing to decode, so the rows of an earlier refresh are removed directly.
    if (details.detail2[0])
      FrSetText(frameId, details.detail2, 0);
    else
      FrSendMsg(Child(QUEST_PAGE_TASKS), 70, 0, 0);
    if (details.detail1[0]) {
      CtlTextMlSetText(Child(QUEST_PAGE_DESCRIPTION), details.detail1);
    } else {
      CtlTextMlSetText(Child(QUEST_PAGE_DESCRIPTION), TextFromId(1));
      LogMsg(2, "No description text found for challenge %u", quest_);
    }
    FrRequestLayout(frameId);
    FrRefreshPlacement(frameId);
    return true;
  }

  uint32_t quest_ = 0;
};

// ---- Mission page -----------------------------------------------------------------------------
class QuestMission : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // The view scrolls a frame list it creates itself; Rows() fetches that list from the view
    // whenever it is needed.
    CtlViewContentRec content{0, CtlFrameListProc, 0};
    FrCreate(frameId, kQuestTextStyle, QUEST_MISSION_VIEW, UiCtlViewProc, QuestPtr(&content), nullptr);
    // The cursor starts at 0 and is advanced by the iterator until it answers CH_CLI_END. This
    // picks up the objectives known before the page was opened; the events below bring the later
    // changes.
    uint32_t cursor = 0;
    for (uint32_t id; (id = ChCliIterTable86(&cursor)) != CH_CLI_END;) {
      ChCliMissionInfo info{};
      ChCliGetObjectiveInfo(id, &info);
      Row(id, info);
    }
    for (uint32_t e : {GameEvtCharMissionAdded::kNumber, GameEvtCharMissionMarked::kNumber,
                       GameEvtCharMissionText::kNumber})
      FrListen(frameId, e);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(View(), 0x114, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r{0, 0, rec->availWidth, rec->availHeight};
    Vec2 running{0, 0};
    FrMeasureInRect(View(), 0x114, &r, &running, nullptr);
    *rec->answer = {rec->availWidth, running.y};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case QUEST_PAGE_REF: *QuestResult<QuestEntryRef>(r) = {QUEST_REF_MISSION, 0xFFFFFFFF}; return 0;
      case GameEvtCharMissionAdded::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharMissionAdded>(p);
        if (!rec) return 0;
        ChCliMissionInfo info{};
        ChCliGetObjectiveInfo(rec->id, &info);
        Row(rec->id, info);
        return 0;
      }
      case GameEvtCharMissionMarked::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharMissionMarked>(p);
        // Rows carry the objective's id, so the event finds its row directly. An objective that
        // got no row is passed over.
        if (const FrId row = rec ? CtlFrameListGetItem(Rows(), int32_t(rec->id)) : 0) FrSendMsg(row, QUEST_TASK_DONE, 1, 0);
        return 0;
      }
      case GameEvtCharMissionText::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharMissionText>(p);
        if (const FrId row = rec ? CtlFrameListGetItem(Rows(), int32_t(rec->id)) : 0) {
          ChCliMissionInfo info{};
          ChCliGetObjectiveInfo(rec->id, &info);
          // An empty text is logged and the row keeps the text it had, as a task row must not be
          // empty.
          if (info.text && info.text[0])
            FrSendMsg(row, QUEST_TASK_TEXT_SET, QuestPtr(info.text), 0);
          else
            LogMsg(2, "QuestMission: objective %u: an empty text", rec->id);
        }
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId View() const { return FrGetChild(frameId, QUEST_MISSION_VIEW); }
  FrId Rows() const { return CtlViewGetContent(View()); }
  // Adds the row of one objective, both for the first fill and for objectives added later.
  void Row(uint32_t id, const ChCliMissionInfo& info) {
    if (!info.text || !info.text[0]) {
      LogMsg(2, "QuestMission: objective %u: an empty text", id);
      return;
    }
    // An objective that already has a row is not added twice, even if it is announced again after
    // the first fill.
    if (CtlFrameListGetItem(Rows(), int32_t(id))) return;
    // Bit 2 of the flags means done and bit 1 asks for a bullet. Flags 3 give a done row with a
    // bullet, flags 0 an open row without one.
    const QuestTaskRec rec{info.text, (info.flags & 2) ? 1u : 0u};
    CtlFrameListAddFrame(Rows(), (info.flags & 1) ? 0 : QUEST_TASK_NO_BULLET, int32_t(id), QuestTaskProc, QuestPtr(&rec));
    FrRequestLayout(frameId);
  }
};

// ---- The two entry classes -------------------------------------------------------------------
// Each names the base entry at class query and answers the messages only it
// can; the quest entry keeps its quest id in its handler's user-data word.
uint32_t QuestSubEntryCommon(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, bool* handled) {
  *handled = true;
  // Answers the messages both entry classes treat alike. When handled comes back false, the 0
  // answered has no meaning and the caller goes on with its own switch.
  switch (msg->message) {
    // Naming the base here is what puts QuestEntryProc behind the derived handler, where
    // FrCallNextProc reaches it.
    case FR_MSG_CLASS_QUERY: CtlClassSetBase(p1, QuestEntryProc); return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE: return FrCallNextProc(msg, p1, p2);
    // Every handler of the chain is attached and detached on its own.
    case FR_MSG_DETACH: return 0;
    default: *handled = false; return 0;
  }
}

}  // namespace

uint32_t QuestEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<QuestEntry>(msg, p1, p2);
}

uint32_t QuestChallengeEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  bool handled = false;
  const uint32_t answer = QuestSubEntryCommon(msg, p1, p2, &handled);
  if (handled) return answer;
  // Read before the switch for the cases that need it. During attach the word is not yet filled
  // in, so that case must use the reference instead.
  const uint32_t quest = msg->userData ? uint32_t(*msg->userData) : 0;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const QuestEntryRef ref = QuestCreationRef(p1);
      EDASSERTMSG(ref.kind == QUEST_REF_QUEST, "QuestChallengeEntry: not a quest reference");
      if (msg->userData) *msg->userData = ref.value;
      FrListen(msg->frameId, GameEvtCharQuestMarkerSet::kNumber);
      return 0;
    }
    case FR_MSG_CREATED: {
      // The base runs first. The refresh waits for this message because by then the name child
      // exists and the quest id is stored, and it needs both.
      const uint32_t r = FrCallNextProc(msg, p1, p2);
      FrSendMsg(msg->frameId, QUEST_ENTRY_REFRESH, 0, 0);
      return r;
    }
    case QUEST_ENTRY_REF: *QuestResult<QuestEntryRef>(p2) = {QUEST_REF_QUEST, quest}; return 0;
    case QUEST_ENTRY_NAME_TEXT: {
      // Zeroed so that a field left unset reads as null or 0. A null or empty name is replaced by
      // text 1.
      ChCliQuestInfo info{};
      ChCliGetQuestInfo(quest, &info);
      // The record's second text is the quest's name.
      const wchar* name = info.description && info.description[0] ? info.description : TextFromId(1);
      *QuestResult<const wchar*>(p2) = (info.flags & QUEST_FLAG_MARKED_NAME)
                                           ? TextFormatId(QUEST_TEXT_NAME_MARKED, 10, name, 0)
                                           : name;
      return 0;
    }
    // Reads the quest's flags anew at each question, so the answer follows the quest table without
    // a copy to keep up to date.
    case QUEST_ENTRY_OWN_FLAG: {
      ChCliQuestInfo info{};
      ChCliGetQuestInfo(quest, &info);
      *QuestResult<uint32_t>(p2) = (info.flags & QUEST_FLAG_ENTRY) ? 1 : 0;
      return 0;
    }
    case GameEvtCharQuestMarkerSet::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharQuestMarkerSet>(p1);
      // Asks for the name again, since the flag that selects the marked form is looked up when the
      // name is built. Events for other quests are ignored.
      if (rec && rec->questId == quest) FrSendMsg(msg->frameId, QUEST_ENTRY_REFRESH, 0, 0);
      return 0;
    }
    default: return FrCallNextProc(msg, p1, p2);
  }
}

// The mission entry has a fixed reference, name and flag, so it stores nothing and listens to no
// quest events.
uint32_t QuestMissionEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  bool handled = false;
  const uint32_t answer = QuestSubEntryCommon(msg, p1, p2, &handled);
  if (handled) return answer;
  switch (msg->message) {
    case FR_MSG_ATTACH:
      EDASSERTMSG(QuestCreationRef(p1).kind == QUEST_REF_MISSION, "QuestMissionEntry: not a mission reference");
      return 0;
    case FR_MSG_CREATED: {
      const uint32_t r = FrCallNextProc(msg, p1, p2);
      FrSendMsg(msg->frameId, QUEST_ENTRY_REFRESH, 0, 0);
      return r;
    }
    // The value is a filler: comparing two references looks at it only when the kind is a quest.
    case QUEST_ENTRY_REF: *QuestResult<QuestEntryRef>(p2) = {QUEST_REF_MISSION, 0xFFFFFFFF}; return 0;
    case QUEST_ENTRY_NAME_TEXT: *QuestResult<const wchar*>(p2) = TextFromId(QUEST_TEXT_MISSION_ENTRY); return 0;
    case QUEST_ENTRY_OWN_FLAG: *QuestResult<uint32_t>(p2) = 0; return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t QuestChallengeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<QuestChallenge>(msg, p1, p2);
}
uint32_t QuestMissionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<QuestMission>(msg, p1, p2);
}
uint32_t QuestTaskProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<QuestTask>(msg, p1, p2);
}

// ---- Tasks ------------------------------------------------------------------------------------------
namespace {
// The markers, matched at the start of a text in either case.
struct QuestMarker {
  const char16_t* text;
  size_t length;
  bool done;
};
// The marker texts must be in lower case, because only the text being searched is lowered before
// comparing. Their order does not matter: the two differ in the third character, so at most one
// can match.
constexpr QuestMarker kQuestMarkers[] = {{u"{sc}", 4, true}, {u"{s}", 3, false}};

// Lowers A to Z and leaves other characters as they are, which is enough for the markers.
char16_t QuestLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

const QuestMarker* QuestMarkerAt(const wchar* text, size_t at, size_t length) {
  for (const QuestMarker& m : kQuestMarkers) {
    // Keeps the comparison inside the text: with two characters left neither marker fits. The
    // subtraction is unsigned, so at must not exceed length, which the caller's loop ensures.
    if (length - at < m.length) continue;
    size_t i = 0;
    while (i < m.length && QuestLower(text[at + i]) == m.text[i]) ++i;
    if (i == m.length) return &m;
  }
  return nullptr;
}
}  // namespace

// For "Go{s}Find{SC}Done" the spans are [0, 2) open, [5, 9) open and [13, 17) done. Offsets refer
// to the given text, so the spans are of use only as long as the caller has it.
std::vector<QuestTaskSpan> QuestTasksSplit(const wchar* text, size_t length) {
  std::vector<QuestTaskSpan> tasks;
  size_t at = 0;
  while (at < length) {
    bool done = false;
    size_t begin = at;
    // Without a marker the task begins at the current character, even a "{". So "{x}A" is one open
    // task that keeps its braces.
    if (const QuestMarker* m = QuestMarkerAt(text, at, length)) {
      begin = at + m->length;
      done = m->done;
    }
    // The task runs to the next "{" after its first character (or the marker).
    size_t end = begin == at ? at + 1 : begin;
    while (end < length && text[end] != u'{') ++end;
    // A marker followed at once by another "{" or by the end of the text has no content and gives
    // no task: "{s}{s}A" yields just [6, 7).
    if (end > begin) tasks.push_back({begin, end, done});
    // end lies past at in either case, by a marker's length or by one character, so the loop moves
    // on and ends.
    at = end;
  }
  return tasks;
}
