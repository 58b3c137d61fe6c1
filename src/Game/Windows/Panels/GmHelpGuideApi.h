#pragma once
// The help guide's content: which help-site links each of its six groups
// offers (fixed topics, the player's quests and current mission, guild
// names, recent missions, recent skills, professions and bar skills), the
// caption of a mission link, and the search the guide's box sends to the
// UI shell as an address. Its neighbours are one call each in
// GmHelpGuidePeers, so that a test steers every answer.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t GM_HELP_GROUPS = 6;
constexpr uint32_t GM_HELP_GROUP3_MOST = 10;  // recent skills shown
constexpr uint32_t GM_HELP_SEARCH_PAGE = 20;  // the help site's main page
constexpr uint32_t GM_HELP_ADDRESS_BYTES = 256;

// An entry of a group: a help-site link of one kind (UiWebLinkKind of
// Ui/Controls/UiCtlApi.h) with its value (topic, quest, mission, skill or
// profession id), the map flag of a mission, the caption text id of a
// topic, the name of a guild or member.
struct GmHelpEntry {
  uint32_t kind;
  uint32_t value;
  uint32_t mapFlag = 0;
  uint32_t textId = 0;
  std::u16string name = {};
  bool operator==(const GmHelpEntry&) const = default;
};
// Group `group`'s entries in the order they are added (group above 5: none).
void GmHelpGuideGroupEntries(uint32_t group, std::vector<GmHelpEntry>* out);
// The type text of a mission link by the map's kind word and map flag; text
// id 3 (logged) where the table has no text. A flag other than 0 counts as 1.
uint32_t GmHelpMissionTypeTextId(uint32_t kind, uint32_t mapFlag);
// A mission link's caption: text 70139 with the map's name and type text.
const wchar* GmHelpMissionEntryText(uint32_t mission, uint32_t mapFlag);
// The address for the search box's text (empty: the main page) into `out`
// (GM_HELP_ADDRESS_BYTES), and its broadcast to the UI shell.
void GmHelpGuideSearchAddress(const wchar* text, char* out);
void GmHelpGuideSearch(const wchar* text);
// An entry's caption, an encoded string.
const wchar* GmHelpEntryText(const GmHelpEntry& entry);

// ---- The window ("HelpGuide", row 16) -------------------------------------------------------
// Window children: the search button, the edit box, the divider, the scroll
// view whose content is the body. Body children: the topics' list, the
// other groups' list, and their two headings. Group children: the header
// (groups 0-4) and the entry list. A group's child id is its number.
enum : int32_t {
  GM_HELP_CHILD_SEARCH = 0, GM_HELP_CHILD_EDIT = 1, GM_HELP_CHILD_DIVIDER = 2, GM_HELP_CHILD_VIEW = 3,
  GM_HELP_BODY_TOPICS = 0, GM_HELP_BODY_GROUPS = 1, GM_HELP_BODY_TOPICS_TEXT = 2, GM_HELP_BODY_GROUPS_TEXT = 3,
  GM_HELP_GROUP_HEADER = 0, GM_HELP_GROUP_LIST = 1,
};
constexpr float GM_HELP_BUTTON_MIN_WIDTH = 100, GM_HELP_EDIT_GAP = 3, GM_HELP_BODY_GAP = 12, GM_HELP_INDENT = 18;
uint32_t HelpGuideProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmHelpBodyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmHelpGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The expanded-groups bits (bit n: group n), made when the group class
// starts with all six set and kept until it stops; 0 while it is stopped.
uint32_t GmHelpExpandedGroups();
// A group's counts: entries made and shown.
void GmHelpGroupCounts(FrId group, uint32_t* made, uint32_t* shown);

class GmHelpGuidePeers {
 public:
  virtual ~GmHelpGuidePeers() = default;
  virtual uint32_t PlayerAgent();
  // The player's quests in the quest table's order: the id at *cursor, advanced; 0xFFFFFFFF at the end.
  virtual uint32_t NextQuest(uint32_t* cursor);
  // The character's mission table has an entry.
  virtual bool HasMissionEntry();
  virtual uint32_t MapId();
  virtual uint32_t InstanceType();
  // Guild names of the alliance, then roster names: null at the end.
  virtual const wchar* NextGuildName(uint32_t* cursor);
  virtual const wchar* NextMemberName(uint32_t* cursor);
  virtual uint32_t SlotSkill(uint32_t agent, uint32_t slot);
  virtual uint32_t Primary(uint32_t agent);
  virtual uint32_t Secondary(uint32_t agent);
  // The map's kind word and name text id; false for a map beyond the table.
  virtual bool MissionKind(uint32_t mission, uint32_t* kind, uint32_t* nameId);
  // Captions: a quest's name (encoded), a skill's and a profession's name text ids.
  virtual const wchar* QuestName(uint32_t quest);
  virtual uint32_t SkillNameId(uint32_t skill);
  virtual uint32_t ProfessionNameId(uint32_t profession);
};
GmHelpGuidePeers& GmHelpGuidePeersGet();
void GmHelpGuideTestSetPeers(GmHelpGuidePeers* peers);
