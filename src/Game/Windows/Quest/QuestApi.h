#pragma once
// The quest log: a list of collapsible groups of quest entries and the
// mission entry, a detail view showing the chosen entry's page, and the
// abandon button with its confirmation. Everything it shows comes from the
// character client's quest table, active quest and mission objectives.
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <string>
#include <vector>

// An entry's identity in every message between the log's parts.
struct QuestEntryRef {
  uint32_t kind;   // QUEST_REF_*
  uint32_t value;  // the quest id for kind 0, else -1
};
static_assert(sizeof(QuestEntryRef) == 8);
constexpr uint32_t QUEST_REF_QUEST = 0, QUEST_REF_MISSION = 1, QUEST_REF_NONE = 2;
constexpr uint32_t QUEST_ID_MAX = 0x7FFFFFFE;
inline bool operator==(const QuestEntryRef& a, const QuestEntryRef& b) {
  return a.kind == b.kind && (a.kind != QUEST_REF_QUEST || a.value == b.value);
}

// The window's children.
enum : int32_t {
  QUEST_LOG_ABANDON = 0,
  QUEST_LOG_CONFIRM = 1,
  QUEST_LOG_LIST = 3,
  QUEST_LOG_HEADING_LIST = 4,
  QUEST_LOG_HEADING_DETAIL = 5,
  QUEST_LOG_DETAIL = 6,
};
// A group's children, and the quest list's one.
enum : int32_t { QUEST_GROUP_HEADER = 0, QUEST_GROUP_ENTRIES = 1, QUEST_LIST_GROUPS = 0 };
// An entry's children.
enum : int32_t { QUEST_ENTRY_SELECTION = 0, QUEST_ENTRY_NAME = 1 };
// The quest page's children; the mission page's view.
enum : int32_t { QUEST_PAGE_TASKS = 0, QUEST_PAGE_DESCRIPTION = 1, QUEST_PAGE_LOCATION = 2, QUEST_MISSION_VIEW = 0 };
// A task row's children.
enum : int32_t { QUEST_TASK_BULLET = 0, QUEST_TASK_TEXT = 1 };
constexpr uint32_t QUEST_TASK_NO_BULLET = 0x1000;

// Quest list messages (argument a QuestEntryRef*; 71 answers into one).
enum : uint32_t { QUEST_LIST_ADD = 70, QUEST_LIST_SELECTED = 71, QUEST_LIST_REMOVE = 72, QUEST_LIST_SELECT = 73 };
// Group messages.
enum : uint32_t {
  QUEST_GROUP_CLEAR = 70,
  QUEST_GROUP_SELECT_FIRST = 71,
  QUEST_GROUP_ADD = 72,
  QUEST_GROUP_IS_EMPTY = 73,
  QUEST_GROUP_TITLE = 74,
  QUEST_GROUP_SELECTED = 75,
  QUEST_GROUP_KIND = 76,
  QUEST_GROUP_REMOVE = 77,
  QUEST_GROUP_SELECT = 78,
};
// Entry messages.
enum : uint32_t {
  QUEST_ENTRY_UNSELECT = 70,
  QUEST_ENTRY_SELECT = 71,
  QUEST_ENTRY_FLAG = 72,
  QUEST_ENTRY_SHOWN_NAME = 73,
  QUEST_ENTRY_REF = 74,
  QUEST_ENTRY_REFRESH = 75,
  QUEST_ENTRY_NAME_TEXT = 76,
  QUEST_ENTRY_OWN_FLAG = 77,
};
// Page message 70 answers the page's reference; task row 70 the done state, 71 the text.
constexpr uint32_t QUEST_PAGE_REF = 70, QUEST_TASK_DONE = 70, QUEST_TASK_TEXT_SET = 71;
// The confirmation's stored reference: 80 reads it, 81 stores it.
constexpr uint32_t QUEST_CONFIRM_GET = 80, QUEST_CONFIRM_SET = 81;

// Texts.
enum : uint32_t {
  QUEST_TEXT_TITLE = 1116,
  QUEST_TEXT_ABANDON = 1117,
  QUEST_TEXT_CONFIRM = 1118,
  QUEST_TEXT_NOT_HERE = 1119,
  QUEST_TEXT_LIST_HEADING = 1120,
  QUEST_TEXT_NAME_MARKED = 1121,
  QUEST_TEXT_MISSION_ENTRY = 1122,
  QUEST_TEXT_GROUP_MISSION = 1123,
  QUEST_TEXT_GROUP_ONE = 1124,
  QUEST_TEXT_GROUP_OTHER = 1125,
  QUEST_TEXT_LOCATION_ONE = 1126,
  QUEST_TEXT_LOCATION_BOTH = 1127,
  QUEST_TEXT_DETAIL_HEADING = 1128,
  QUEST_TEXT_GROUP_TWO = 71288,
  QUEST_TEXT_NOT_ABANDONABLE = 73947,
  QUEST_TEXT_YES = 23,
  QUEST_TEXT_NO = 24,
};
// Quest info flags the log reads.
enum : uint32_t {
  QUEST_FLAG_MARKED_NAME = 0x2,
  QUEST_FLAG_ENTRY = 0x4,
  QUEST_FLAG_KEEP = 0x8,
  QUEST_FLAG_MISSION = 0x10,
  QUEST_FLAG_GROUP_ONE = 0x20,
  QUEST_FLAG_GROUP_TWO = 0x40,
};

uint32_t QuestLogWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t QuestAbandonConfirmProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t QuestListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t QuestEntryGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t QuestEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t QuestChallengeEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t QuestMissionEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t QuestChallengeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t QuestMissionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t QuestTaskProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A task row's creation record.
struct QuestTaskRec {
  const wchar* text;  // encoded
  uint32_t done;
};

// The group of an entry: kind 0 (the mission's), 1, 2 or 3, and for kinds 2
// and 3 the quest's group text.
struct QuestGroupOf {
  uint32_t kind;
  const wchar* text;  // kinds 2 and 3; null otherwise
};
QuestGroupOf QuestGroupOfFlags(uint32_t flags, const wchar* text);

// The open states of the groups by title, kept while the log is closed and
// reopened; a title seen for the first time is open.
bool QuestGroupStatesGet(const std::u16string& title);
void QuestGroupStatesSet(const std::u16string& title, bool open);
bool QuestGroupStatesHas(const std::u16string& title);
void QuestGroupStatesReset();

// The tasks of a decoded objectives text: "{s}" starts an open task, "{sc}" a
// done one (either case); any other "{" starts an ordinary task, and text
// before the first marker is a task of its own. Each task is [begin, end) of
// the text.
struct QuestTaskSpan {
  size_t begin, end;
  bool done;
};
std::vector<QuestTaskSpan> QuestTasksSplit(const wchar* text, size_t length);
