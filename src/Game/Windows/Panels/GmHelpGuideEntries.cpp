// What the help guide's groups list, the mission links' captions and the
// search address.
#include "AgentView/AvApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/UrlApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"
#include "Game/Windows/Panels/GmHelpGuideApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiGameWindowApi.h"

#include <unordered_set>

namespace {

// Builds the entries of a group on request and, in a separate step, the caption of an entry. The
// game is read mostly through one replaceable peers object, whose default methods ask the
// character, guild, mission and constant tables; the recent missions and skills come from their
// own functions. An entry carries ids or a name, and its kind decides which of these the caption
// is made from. The search needs neither: it turns the typed text into an address and broadcasts
// it.
constexpr uint32_t kGmHelpBarSlots = 8;
constexpr uint32_t kGmHelpMissionCaption = 70139, kGmHelpProfessionCaption = 70157;
// Marks a pair of kind and flag that has no text; GmHelpMissionTypeTextId answers it with the
// placeholder id.
constexpr uint32_t kGmHelpNoTypeText = 0;  // a dash in the table

struct GmHelpTopic {
  uint32_t topic, textId;
};
// The topics' group is not sorted, so this order is the order on screen.
constexpr GmHelpTopic kGmHelpTopics[] = {{4, 69093}, {5, 69091}, {19, 70158}, {3, 69090}, {39, 91435}};

// Type text ids by map kind: {map flag 1, map flag 0}.
struct GmHelpKindText {
  // The kind is the row's index, so a row may not be left out or moved, even one without any text.
  uint32_t onMap, notMap;
};
constexpr GmHelpKindText kGmHelpKindTexts[] = {
    {70143, 70144},                      // 0
    {70150, 70151},                      // 1
    {70145, kGmHelpNoTypeText},          // 2
    {70146, kGmHelpNoTypeText},          // 3
    {kGmHelpNoTypeText, 70147},          // 4
    {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149},  // 5-9
    {kGmHelpNoTypeText, 70152},          // 10
    {70153, 70154},                      // 11
    {70150, 70151},                      // 12
    {kGmHelpNoTypeText, 70155},          // 13
    {kGmHelpNoTypeText, kGmHelpNoTypeText},  // 14
    {kGmHelpNoTypeText, 70142},          // 15
    {70140, 70141},                      // 16
    {kGmHelpNoTypeText, kGmHelpNoTypeText},  // 17
    {71286, kGmHelpNoTypeText},          // 18
    {kGmHelpNoTypeText, 77604},          // 19
    {TextIdPlaceholder, kGmHelpNoTypeText},  // 20
};

GmHelpGuidePeers s_gmHelpProgramPeers;
// Never null: the setter puts the program's own peers back when it is given null.
GmHelpGuidePeers* s_gmHelpPeers = &s_gmHelpProgramPeers;

void GmHelpFillQuests(GmHelpGuidePeers& peers, std::vector<GmHelpEntry>* out) {
  // The cursor starts at 0 and is moved on by the peer, until CH_CLI_END ends the walk.
  uint32_t cursor = 0;
  for (uint32_t quest; (quest = peers.NextQuest(&cursor)) != CH_CLI_END;)
    out->push_back({UI_WEB_LINK_QUEST, quest});
  // The current map is added as one more link, with the flag set when the instance type is not 0.
  if (peers.HasMissionEntry())
    out->push_back({UI_WEB_LINK_MAP, peers.MapId(), peers.InstanceType() != 0 ? 1u : 0u});
}

// An alliance of large guilds lists thousands of names: a set finds the ones
// already added.
void GmHelpFillNames(GmHelpGuidePeers& peers, std::vector<GmHelpEntry>* out) {
  std::unordered_set<std::u16string> added;
  auto add = [&](const wchar* name) {
    // An empty name is passed over without ending the walk; NextGuildName returns one for an
    // alliance entry that has no name.
    if (!name || !*name) return;
    std::u16string text(name);
    // The set keeps its own copy, so the text can then be moved into the entry. Of equal names the
    // first stays, so a member named like a listed guild is left out.
    if (added.insert(text).second) out->push_back({UI_WEB_LINK_GUILD, 0, 0, 0, std::move(text)});
  };
  uint32_t cursor = 0;
  for (const wchar* name; (name = peers.NextGuildName(&cursor)) != nullptr;) add(name);
  // The roster is a walk of its own and needs a cursor that starts over.
  cursor = 0;
  for (const wchar* name; (name = peers.NextMemberName(&cursor)) != nullptr;) add(name);
}

void GmHelpFillRecentSkills(GmHelpGuidePeers& peers, std::vector<GmHelpEntry>* out) {
  uint32_t skills[GM_HELP_SKILLS];
  const uint32_t count = GmHelpRecentSkills(skills, GM_HELP_SKILLS);
  const uint32_t player = peers.PlayerAgent();
  // Read once up front, so that the loop below need not ask the peers again for each skill.
  uint32_t bar[kGmHelpBarSlots] = {};
  if (player)
    for (uint32_t slot = kGmHelpBarSlots; slot-- > 0;) bar[slot] = peers.SlotSkill(player, slot);
  // The limit counts the entries kept, not the skills looked at: of 14 recent skills with 3 on the
  // bar, 11 remain and the first 10 are listed. It relies on the output being empty at the start.
  for (uint32_t i = 0; i < count && out->size() < GM_HELP_GROUP3_MOST; ++i) {
    bool onBar = false;
    // Without a player nothing counts as being on the bar, so the recent skills are listed
    // unfiltered.
    for (uint32_t slot = kGmHelpBarSlots; slot-- > 0 && !onBar;) onBar = player && bar[slot] == skills[i];
    if (!onBar) out->push_back({UI_WEB_LINK_SKILL, skills[i]});
  }
}

// Professions come first, then the bar in slot order, with empty slots left out. Without a player
// agent the group stays empty.
void GmHelpFillPlayer(GmHelpGuidePeers& peers, std::vector<GmHelpEntry>* out) {
  const uint32_t player = peers.PlayerAgent();
  if (!player) return;
  // Before the server names them the professions are unknown (past the
  // table): no link, rather than one reading "... (profession)".
  for (uint32_t profession : {peers.Primary(player), peers.Secondary(player)})
    if (profession && profession < CONST_PROFESSION_COUNT) out->push_back({UI_WEB_LINK_PROFESSION, profession});
  for (uint32_t slot = 0; slot < kGmHelpBarSlots; ++slot)
    if (const uint32_t skill = peers.SlotSkill(player, slot)) out->push_back({UI_WEB_LINK_SKILL, skill});
}

}  // namespace

void GmHelpGuideGroupEntries(uint32_t group, std::vector<GmHelpEntry>* out) {
  EDASSERT(out);
  // Clearing first lets the fills simply append, and leaves an unknown group with no entries.
  out->clear();
  GmHelpGuidePeers& peers = GmHelpGuidePeersGet();
  switch (group) {
    case 0: GmHelpFillQuests(peers, out); return;
    case 1: GmHelpFillNames(peers, out); return;
    case 2: {
      GmHelpMission missions[GM_HELP_MISSIONS];
      const uint32_t n = GmHelpRecentMissions(missions, GM_HELP_MISSIONS);
      for (uint32_t i = 0; i < n; ++i) out->push_back({UI_WEB_LINK_MAP, missions[i].mission, missions[i].mapFlag});
      return;
    }
    case 3: GmHelpFillRecentSkills(peers, out); return;
    case 4: GmHelpFillPlayer(peers, out); return;
    case 5:
      for (const GmHelpTopic& t : kGmHelpTopics) out->push_back({UI_WEB_LINK_PAGE, t.topic, 0, t.textId});
      return;
    default: return;
  }
}

// Looks up the row by kind and the column by flag: kind 4 with flag 0 gives 70147, while kind 4
// with flag 1 has no text and is logged. A flag of 5 reads the same column as 1.
uint32_t GmHelpMissionTypeTextId(uint32_t kind, uint32_t mapFlag) {
  const uint32_t flag = mapFlag != 0 ? 1 : 0;
  uint32_t id = kGmHelpNoTypeText;
  // A kind past the last row, such as 21, keeps the no-text mark and ends the same way as a gap in
  // the table.
  if (kind < std::size(kGmHelpKindTexts)) id = flag ? kGmHelpKindTexts[kind].onMap : kGmHelpKindTexts[kind].notMap;
  // Kind 20 with flag 1 holds the placeholder id itself, so it returns here without a log line,
  // and the caller still leaves the type out.
  if (id != kGmHelpNoTypeText) return id;
  LogMsg(2, "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for missionId %u and "
            "missionMap (%u)",
         kind, flag);
  return TextIdPlaceholder;
}

const wchar* GmHelpMissionEntryText(uint32_t mission, uint32_t mapFlag) {
  // Both have a value beforehand because MissionKind leaves them untouched when it fails.
  uint32_t kind = 0, nameId = TextIdPlaceholder;
  if (!GmHelpGuidePeersGet().MissionKind(mission, &kind, &nameId)) {
    LogMsg(2, "GmHelpMissionEntryText (%u, %u): no such mission", mission, mapFlag);
    return TextFromId(TextIdPlaceholder);
  }
  // A kind without a type text for the flag is named alone: a caption with
  // the placeholder for its type would read "Meadow Crossing (...)".
  const uint32_t type = GmHelpMissionTypeTextId(kind, mapFlag);
  if (type == TextIdPlaceholder) return TextFromId(nameId);
  // The arguments are pairs of a number and a text, closed by 0.
  return TextFormatId(kGmHelpMissionCaption, 10, TextFromId(nameId), 11, TextFromId(type), 0);
}

const wchar* GmHelpEntryText(const GmHelpEntry& entry) {
  GmHelpGuidePeers& peers = GmHelpGuidePeersGet();
  switch (entry.kind) {
    case UI_WEB_LINK_PAGE: return TextFromId(entry.textId);
    case UI_WEB_LINK_QUEST: return peers.QuestName(entry.value);
    // A guild or member name is plain text, while captions are encoded strings, so the name is
    // wrapped as a literal.
    case UI_WEB_LINK_GUILD: return TextFormatId(TextIdLiteral, 7, entry.name.c_str(), 0);
    case UI_WEB_LINK_MAP: return GmHelpMissionEntryText(entry.value, entry.mapFlag);
    case UI_WEB_LINK_SKILL: return TextFromId(peers.SkillNameId(entry.value));
    case UI_WEB_LINK_PROFESSION: return TextFormatId(kGmHelpProfessionCaption, 10, TextFromId(peers.ProfessionNameId(entry.value)), 0);
    default: return TextFromId(TextIdPlaceholder);
  }
}

// The buffer's size is not passed in: out must hold GM_HELP_ADDRESS_BYTES, the limit given to both
// calls.
void GmHelpGuideSearchAddress(const wchar* text, char* out) {
  EDASSERT(text && out);
  if (*text) UrlOpenSearch(text, GM_HELP_ADDRESS_BYTES, out);
  else UrlOpenPage(GM_HELP_SEARCH_PAGE, GM_HELP_ADDRESS_BYTES, out);
}

void GmHelpGuideSearch(const wchar* text) {
  char address[GM_HELP_ADDRESS_BYTES];
  GmHelpGuideSearchAddress(text, address);
  UiBroadcastTextMsg(address);
}

// ---- The program's neighbours -------------------------------------------------------------
uint32_t GmHelpGuidePeers::PlayerAgent() { return ChCliGetPlayerAgentId(); }
uint32_t GmHelpGuidePeers::NextQuest(uint32_t* cursor) { return ChCliIterTable82(cursor); }
// A cursor of its own starts at the table's beginning, so one step is enough to tell whether there
// is an entry.
bool GmHelpGuidePeers::HasMissionEntry() {
  uint32_t cursor = 0;
  return ChCliIterTable86(&cursor) != CH_CLI_END;
}
uint32_t GmHelpGuidePeers::MapId() { return MsCliGetMapId(); }
uint32_t GmHelpGuidePeers::InstanceType() { return MsCliGetInstanceType(); }
const wchar* GmHelpGuidePeers::NextGuildName(uint32_t* cursor) {
  // The cursor counts the alliance entries walked.
  const GuCliAllianceEntry* entry = nullptr;
  // The walk restarts from the first entry at each call, since the cursor holds a count and not a
  // position: a cursor of 2 takes three steps and returns the third entry's name.
  for (uint32_t i = 0; i <= *cursor; ++i)
    if ((entry = GuCliFindGuild(entry)) == nullptr) return nullptr;
  ++*cursor;
  const wchar* name = GuCliGetGuildString(GuCliAllianceEntryIndex(entry));
  // Null would end the caller's walk, so an entry without a name gives an empty string instead.
  return name ? name : u"";
}
const wchar* GmHelpGuidePeers::NextMemberName(uint32_t* cursor) { return GuCliNextMemberName(cursor); }
uint32_t GmHelpGuidePeers::SlotSkill(uint32_t agent, uint32_t slot) {
  uint32_t copy = 0;
  return ChCliSkillQuery(agent, slot, &copy);
}
// Before the server's profession record (unknown, past the table) the
// agent's own word names its professions, as its name line reads them.
uint32_t GmHelpGuidePeers::Primary(uint32_t agent) {
  const uint32_t known = ChCliAgentSortedFindA(agent);
  // A record of 0 or past the table counts as unknown and falls through to the agent's own word.
  if (known && known < CONST_PROFESSION_COUNT) return known;
  uint32_t primary = 0, secondary = 0;
  AvGetAgentProfessions(agent, &primary, &secondary);
  return primary;
}
uint32_t GmHelpGuidePeers::Secondary(uint32_t agent) {
  const uint32_t known = ChCliAgentSortedFindA(agent);
  // The primary decides whether the record is known. A secondary of 0 in a known record is
  // therefore returned as it is and not replaced from the agent.
  if (known && known < CONST_PROFESSION_COUNT) return ChCliAgentSortedFindB(agent);
  uint32_t primary = 0, secondary = 0;
  AvGetAgentProfessions(agent, &primary, &secondary);
  return secondary;
}
bool GmHelpGuidePeers::MissionKind(uint32_t mission, uint32_t* kind, uint32_t* nameId) {
  // The range is tested before the lookup, and the outputs are written only once a record has been
  // found.
  if (mission >= CONST_MAP_COUNT) return false;
  const ConstMissionRec* rec = ConstGetMission(mission);
  if (!rec) return false;
  *kind = rec->words[MISSION_W_KIND];
  *nameId = rec->words[MISSION_W_NAME];
  return true;
}

const wchar* GmHelpGuidePeers::QuestName(uint32_t quest) {
  ChCliQuestInfo info{};
  ChCliGetQuestInfo(quest, &info);
  // A missing name, or one that is not an encoded string, gives way to the placeholder, as the
  // result is used directly as a caption.
  return info.name && TextIsEncoded(info.name) ? info.name : TextFromId(TextIdPlaceholder);
}
uint32_t GmHelpGuidePeers::SkillNameId(uint32_t skill) {
  // The id is tested before the table is read; one past the end is captioned with the placeholder.
  return skill < CONST_SKILL_COUNT ? ConstGetSkill(skill)->nameId : TextIdPlaceholder;
}
uint32_t GmHelpGuidePeers::ProfessionNameId(uint32_t profession) {
  return profession < CONST_PROFESSION_COUNT ? ConstGetProfessionNameId(profession) : TextIdPlaceholder;
}

GmHelpGuidePeers& GmHelpGuidePeersGet() { return *s_gmHelpPeers; }
// Only the pointer is kept, so the caller's object must live until the peers are set again. Null
// brings back the program's own.
void GmHelpGuideTestSetPeers(GmHelpGuidePeers* peers) { s_gmHelpPeers = peers ? peers : &s_gmHelpProgramPeers; }
