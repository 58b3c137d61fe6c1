#pragma once
// The help guide's content: which help-site links each of its six groups
// offers (fixed topics, the player's quests and current mission, guild
// names, recent missions, recent skills, professions and bar skills), the
// caption of a mission link, and the search the guide's box sends to the
// UI shell as an address. Its neighbours are one call each in
// GmHelpGuidePeers, so that a test steers every answer.
#include "Base/rtl/BaseTypesApi.h"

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
};
GmHelpGuidePeers& GmHelpGuidePeersGet();
void GmHelpGuideTestSetPeers(GmHelpGuidePeers* peers);
