// The character client's route table against a separate transcription of
// the two published tables it joins: the character block's handler targets
// by message id, and the character client's operation for each id. The
// table drives the forwarders that run (ChCliRoutes.cpp), so a row that names
// the wrong operation or the wrong handler target is a message that reaches
// the wrong code.
#include "Client/Character/ChCliInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// One handler and the message ids handed to it. The rows are grouped by handler while the route
// table is ordered by id, so RowsJoinTheHandlerTargetsAndTheOperationsById first turns them round
// into a map from id to target. An id may stand in one row only; a second entry fails there as
// "transcribed twice". Ids 79, 85, 127 and 142 have no entry here or in kOperations, which agrees
// with the unused set of the first test.
struct TargetRow {
  // Must be spelled exactly as the target in the route row, since the tests compare the two as
  // text. It is also the key by which the last test groups messages.
  const char* target;
  // More than one id where a handler serves several messages. The ids need not be neighbours:
  // ChCliRecvMsg132 takes 132 and 216. A row gaining or losing a second id also means changing the
  // groups listed in SharedHandlersShareTheirOperation.
  std::vector<uint32_t> ids;
};

// The block's handlers: the client operation each message id is handed to.
const std::vector<TargetRow> kHandlerTargets = {
    {"ChCliCharInfoCreate", {49}},
    {"ChCliCharInfoRename", {50}},
    {"ChCliCharInfoSetValues", {51}},
    {"ChCliRecvMsg52", {52}},
    {"ChCliPartyMsg53", {53}},
    {"ChCliAgentViewMsg54", {54}},
    {"ChCliAttribMsg55", {55}},
    {"ChCliAttribCreate", {56}},
    {"ChCliAttribMsg57", {57}},
    {"ChCliAttribMsg58", {58}},
    {"ChCliAttribMsg59", {59}},
    {"ChCliAttribMsg60", {60}},
    {"ChCliRecvMsg61", {61}},
    {"ChCliPartyAgentRemove", {62}},
    {"ChCliBuffSourceAdd", {63}},
    {"ChCliBuffSourceRemove", {64}},
    {"ChCliBuffTargetAdd", {65}},
    {"ChCliBuffTargetAdd2", {66}},
    {"ChCliBuffTargetExtendTimed", {67}},
    {"ChCliBuffTargetRemove", {68}},
    {"ChCliRecvMsg69", {69}},
    {"ChCliRecvMsg70", {70}},
    {"ChCliRecvMsg71", {71}},
    {"ChCliAgentViewMsg72", {72}},
    {"ChCliQuestAdd", {73}},
    {"ChCliQuestComplete", {74}},
    {"ChCliQuestCompletedAssign", {75}},
    {"ChCliQuestMsg76", {76}},
    {"ChCliQuestMsg77", {77}},
    {"ChCliQuestMsg78", {78}},
    {"ChCliQuestMsg80", {80}},
    {"ChCliQuestMsg81", {81}},
    {"ChCliQuestRemove", {82}},
    {"ChCliQuestMsg83", {83}},
    {"ChCliQuestMsg84", {84}},
    {"ChCliRecvMsg86", {86}},
    {"ChCliRecvMsg87", {87}},
    {"ChCliRecvMsg88", {88}},
    {"ChCliRecvMsg89", {89}},
    {"ChCliRecvMsg90", {90}},
    {"ChCliRecvMsg91", {91}},
    {"ChCliAgentViewMsg92", {92}},
    {"ChCliChatAppend", {93}},
    {"ChCliChatFromPlayer", {94}},
    {"ChCliChatFromAgent", {95}},
    {"ChCliChatFromName", {96}},
    {"ChCliChatFromPlayerB", {97}},
    {"ChCliHeroMsg98", {98}},
    {"ChCliHeroMsg99", {99}},
    {"ChCliSkillMsg100", {100}},
    {"ChCliSkillMsg101", {101}},
    {"ChCliHeroMoveToPoint", {102}},
    {"ChCliMapMarkMsg103", {103}},
    {"ChCliSkillMsg104", {104}},
    {"ChCliSkillMsg105", {105}},
    {"ChCliRecvMsg106", {106}},
    {"ChCliRecvMsg107", {107}},
    {"ChCliRecvMsg108", {108}},
    {"ChCliRecvMsg109", {109}},
    {"ChCliRecvMsg110", {110}},
    {"ChCliRecvMsg111", {111}},
    {"ChCliPartyMsg112", {112}},
    {"ChCliPartyMsg113", {113}},
    {"ChCliHeroActivate", {114}},
    {"ChCliHeroDataAdd", {115, 116}},
    {"ChCliHeroDeactivate", {117}},
    {"ChCliHeroDisable", {118}},
    {"ChCliHeroEnable", {119}},
    {"ChCliVendorMsg120", {120}},
    {"ChCliHeroEnable2", {121}},
    {"ChCliRecvMsg122", {122}},
    {"ChCliRecvMsg123", {123}},
    {"ChCliRecvMsg124", {124}},
    {"ChCliRecvMsg125", {125}},
    {"ChCliRecvMsg126", {126}},
    {"ChCliTextAppend", {128}},
    {"ChCliRecvMsg129", {129}},
    {"ChCliRecvMsg130", {130}},
    {"ChCliNotifyByKind", {131}},
    {"ChCliRecvMsg132", {132, 216}},
    {"ChCliVendorMsg133", {133}},
    {"ChCliVendorMsg134", {134}},
    {"ChCliAgentViewMsg135", {135}},
    {"ChCliAgentViewMsg136", {136}},
    {"ChCliAgentViewMsg137", {137}},
    {"ChCliDataChunk", {138}},
    {"ChCliDataBegin", {139}},
    {"ChCliMapMarkMsg140", {140}},
    {"ChCliMapMarkMsg141", {141}},
    {"ChCliMapMarkMsg143", {143}},
    {"ChCliMapMarkMsg144", {144}},
    {"ChCliMapMarkMsg145", {145}},
    {"ChCliMapMarkMsg146", {146}},
    {"ChCliMapMarkMsg147", {147}},
    {"ChCliRecvMsg148", {148}},
    {"ChCliTitleMsg149", {149}},
    {"ChCliTitleMsg150", {150}},
    {"ChCliMapTagMsg151", {151}},
    {"ChCliMapTagMsg152", {152}},
    {"ChCliRecvMsg153", {153}},
    {"ChCliTitleMsg154", {154}},
    {"ChCliRecvMsg155", {155}},
    {"ChCliRecvMsg156", {156}},
    {"ChCliMoraleMsg157", {157}},
    {"ChCliMoraleMsg158", {158}},
    {"ChCliRecvMsg159", {159}},
    {"ChCliAgentPropertySet", {160, 161}},
    {"ChCliAgentViewMsg162", {162}},
    {"ChCliAgentPoolSet", {163, 164}},
    {"ChCliAgentViewMsg165", {165}},
    {"ChCliRecvMsg166", {166}},
    {"ChCliAgentViewMsg167", {167}},
    {"ChCliAgentViewMsg168", {168}},
    {"ChCliPlaySoundAt", {169}},
    {"ChCliAgentPlaySound", {170}},
    {"ChCliRecvMsg171", {171}},
    {"ChCliReportAgentInit", {172}},
    {"ChCliObserverMsg173", {173}},
    {"ChCliObserverMsg174", {174}},
    {"ChCliAgentViewMsg175", {175}},
    {"ChCliRecvMsg176", {176}},
    {"ChCliObserverMsg177", {177}},
    {"ChCliObserverMsg178", {178}},
    {"ChCliPetAdd", {179}},
    {"ChCliPetRemove", {180}},
    {"ChCliPetRename", {181}},
    {"ChCliServerPrefsSet", {182}},
    {"ChCliProfessionSecondaryBits", {183}},
    {"ChCliAttribMsg184", {184}},
    {"ChCliRecvMsg185", {185}},
    {"ChCliWeaponBarMsg186", {186}},
    {"ChCliWeaponBarMsg187", {187}},
    {"ChCliQuestMsg188", {188}},
    {"ChCliQuestMsg189", {189}},
    {"ChCliQuestMsg190", {190}},
    {"ChCliRecvMsg191", {191}},
    {"ChCliRecvMsg192", {192}},
    {"ChCliRecvMsg193", {193}},
    {"ChCliScoreHistoryMsg194", {194}},
    {"ChCliScoreHistoryMsg195", {195}},
    {"ChCliRecvMsg196", {196}},
    {"ChCliRecvMsg197", {197}},
    {"ChCliRecvMsg198", {198}},
    {"ChCliVendorMsg199", {199}},
    {"ChCliRecvMsg200", {200}},
    {"ChCliRecvMsg201", {201}},
    {"ChCliRecvMsg202", {202}},
    {"ChCliRecvMsg203", {203}},
    {"ChCliRecvMsg204", {204}},
    {"ChCliVendorMsg205", {205}},
    {"ChCliRecvMsg206", {206}},
    {"ChCliVendorMsg207", {207}},
    {"ChCliSkillMsg208", {208}},
    {"ChCliSkillMsg209", {209}},
    {"ChCliSkillMsg210", {210}},
    {"ChCliSkillMsg211", {211}},
    {"ChCliSkillMsg212", {212}},
    {"ChCliRecvMsg213", {213}},
    {"ChCliRecvMsg214", {214}},
    {"ChCliSkillMsg215", {215}},
    {"ChCliRecvMsg217", {217, 250}},
    {"ChCliSkillMsg218", {218}},
    {"ChCliSkillMsg219", {219}},
    {"ChCliSkillMsg220", {220}},
    {"ChCliSkillMsg221", {221}},
    {"ChCliSkillMsg222", {222}},
    {"ChCliSkillMsg223", {223}},
    {"ChCliRecvMsg224", {224}},
    {"ChCliRecvMsg225", {225}},
    {"ChCliVendorMsg226", {226}},
    {"ChCliSkillMsg227", {227, 228}},
    {"ChCliSkillMsg229", {229}},
    {"ChCliSkillMsg230", {230}},
    {"ChCliSkillMsg231", {231}},
    {"ChCliSkillMsg232", {232}},
    {"ChCliSkillMsg233", {233}},
    {"ChCliRecvMsg234", {234}},
    {"ChCliRecvMsg235", {235}},
    {"ChCliFactionMsg236", {236}},
    {"ChCliFactionMsg237", {237}},
    {"ChCliFactionMsg238", {238}},
    {"ChCliAgentViewMsg239", {239}},
    {"ChCliRecvMsg240", {240}},
    {"ChCliMoraleMsg241", {241}},
    {"ChCliMoraleMsg242", {242}},
    {"ChCliRecvMsg243", {243}},
    {"ChCliRecvMsg244", {244}},
    {"ChCliRecvMsg245", {245}},
    {"ChCliRecvMsg246", {246}},
    {"ChCliRecvMsg247", {247}},
    {"ChCliVendorMsg248", {248}},
    {"ChCliAgentDataRemove", {249}},
    {"ChCliRecvMsg251", {251}},
    {"ChCliRecvMsg252", {252}},
    {"ChCliRecvMsg253", {253}},
    {"ChCliRecvMsg254", {254}},
};

// The character client's operations, as the tables give them: ids written
// as single numbers or ranges "a-b". A null operation marks messages that the
// sub-tables take in their own operations (attributes, buffs, heroes and pets,
// skills, morale, the observer and professions).
struct OpRow {
  // Read by ParseIds, which takes a single number or one range with both ends included; a comma
  // list is not understood. Rows may stand in any order because they go into a map by id, and that
  // is why they can be grouped by subject here. Two messages with the same operation but distant
  // ids get a row each, as 132 and 216 do.
  const char* ids;
  // Null is a value to be checked, not a gap: the route row must then have a null operation too.
  // Name turns both into the same text, so a row that names an operation where null is listed
  // fails the comparison.
  const char* operation;
};
// clang-format off
const std::vector<OpRow> kOperations = {
    // The API's own table.
    {"49", "ChCliTitleBegin"}, {"50", "ChCliTitleSetName"}, {"51", "ChCliTitleSetValues"},
    {"52", "ChCliNoticeText64"}, {"53", "ChCliSetPartyMemberAgent"}, {"54", "ChCliAgentViewNotice54"},
    {"55-60", nullptr}, {"61", "ChCliNoticeText"}, {"62", "ChCliAgentDropped"}, {"63-68", nullptr},
    {"69", "ChCliNotice69"}, {"70", "ChCliNotice70"}, {"71", "ChCliNotice71"}, {"72", "ChCliAgentViewNotice72"},
    {"86", "ChCliSetNpcRecord"}, {"87", "ChCliSetNpcComposites"}, {"88", "ChCliSetPlayerName"},
    {"89", "ChCliSetPlayer"}, {"90", "ChCliClearPlayer"}, {"91", "ChCliSetCharFlags"},
    {"92", "ChCliOwnAgentNotice"}, {"98", "ChCliHeroPetNotice98"}, {"99", "ChCliHeroPetNotice99"},
    {"100-102", nullptr}, {"103", "ChCliSetWaypoint"}, {"104-105", nullptr}, {"106", "ChCliAnnounceFile"},
    {"107", "ChCliNotice107"}, {"108", "ChCliNotice108"}, {"112", "ChCliSetValue112"},
    {"113", "ChCliAddHenchman"}, {"114-119", nullptr}, {"121", nullptr}, {"120", "ChCliHeroUnlockList"},
    {"122", "ChCliNotice122"}, {"123", "ChCliNotice123"}, {"124", "ChCliSetValue124"},
    {"125", "ChCliSetValue125"}, {"126", "ChCliNotice126"}, {"130", "ChCliSkillOwnedNotice"},
    {"131", "ChCliAgentStateNotice"}, {"132", "ChCliCollectA"}, {"216", "ChCliCollectA"},
    {"135", "ChCliAgentViewNotice135"}, {"136", "ChCliAgentViewNotice136"}, {"137", "ChCliAgentViewNotice137"},
    {"148", "ChCliSetEffectSource"}, {"151", "ChCliNotice151"}, {"157-158", nullptr},
    {"162", "ChCliAgentViewNotice162"}, {"165", "ChCliAgentViewNotice165"}, {"167", "ChCliSetProfessions"},
    {"168", "ChCliAgentViewNotice168"}, {"169", "ChCliPlayPointSound"}, {"170", "ChCliPlayAgentSound"},
    {"171", "ChCliAddNpcPartyMember"}, {"172", "ChCliClearTexts"}, {"173-174", nullptr},
    {"175", "ChCliSetOverrideId"}, {"176", "ChCliSetOwnName"}, {"179-181", nullptr},
    {"182", "ChCliLoadServerPrefs"}, {"183-184", nullptr}, {"185", "ChCliNotice185"}, {"186", "ChCliAddText"},
    {"187", "ChCliClearTextList"}, {"191", "ChCliAgentViewNotice191"}, {"192", "ChCliScoreGather"},
    {"193", "ChCliScoreNotice"}, {"194", "ChCliScoreLoad"}, {"195", "ChCliScoreAddRow"},
    {"207", "ChCliNotice207"}, {"208-212", nullptr}, {"218-223", nullptr}, {"227-233", nullptr},
    {"215", "ChCliSkillReplace"}, {"224", "ChCliApplyPrefDefaults"}, {"241-242", nullptr},
    {"243", "ChCliSetOwnStance"}, {"248", "ChCliNotice248"}, {"249", "ChCliRemoveAgent"},
    {"253", "ChCliSetEffectPair"}, {"254", "ChCliNotice254"},
    // Chat and speech lines.
    {"93", "ChCliChatAppend"}, {"94", "ChCliChatFromPlayer"}, {"95", "ChCliChatFromAgent"},
    {"96", "ChCliChatFromName"}, {"97", "ChCliChatFromPlayerB"}, {"128", "ChCliSpeechAppend"},
    {"129", "ChCliSpeechFinish"}, {"166", "ChCliAgentSayText"}, {"159", "ChCliAgentSayNamed"},
    // The quest log and the mission list.
    {"73", "ChCliQuestAdd"}, {"74", "ChCliQuestComplete"}, {"75", "ChCliQuestSetDoneBits"},
    {"76", "ChCliQuestSetDetails"}, {"77", "ChCliQuestSetMarker"}, {"78", "ChCliQuestRewardNotice"},
    {"80", "ChCliQuestAddNoMarker"}, {"81", "ChCliQuestMoveMarker"}, {"82", "ChCliQuestRemove"},
    {"83", "ChCliQuestActivate"}, {"84", "ChCliQuestSetDetail2"}, {"188", "ChCliMissionAdd"},
    {"189", "ChCliMissionMark"}, {"190", "ChCliMissionSetText"},
    // Map progress, markers and location notices.
    {"138", "ChCliGridData"}, {"139", "ChCliGridBegin"}, {"140", "ChCliGridUncover"}, {"141", "ChCliMarkerSet"},
    {"143", "ChCliMarkerClear"}, {"144", "ChCliMarkerSetKind"}, {"145", "ChCliMarkerSetValueB"},
    {"146", "ChCliCompassNotice"}, {"147", "ChCliCompassNotice2"}, {"149", "ChCliProgressSetAll"},
    {"150", "ChCliProgressSetPair"}, {"152", "ChCliLocationTagsDeliver"}, {"153", "ChCliLocationTagAdd"},
    {"154", "ChCliProgressSetP5"}, {"251", "ChCliProgressSetP6"}, {"252", "ChCliProgressMarkP6"},
    // Agent values, appearance and equipment.
    {"109", "ChCliSetEquipment2"}, {"110", "ChCliSetEquipment9"}, {"111", "ChCliSetEquipmentSlot"},
    {"155", "ChCliSetAgentScaleTint"}, {"156", "ChCliSetAgentName"}, {"160", "ChCliAgentValue"},
    {"161", "ChCliAgentValue"}, {"163", "ChCliAgentFloatValue"}, {"164", "ChCliAgentFloatValue"},
    // Dialog and service window notices.
    {"217", "ChCliCollectB"}, {"250", "ChCliCollectB"}, {"225", "ChCliCollectAB"}, {"197", "ChCliSetDialogPartner"},
    {"196", "ChCliDialogNotice196"}, {"198", "ChCliDialogNotice198"}, {"200", "ChCliDialogNotice200"},
    {"201", "ChCliDialogNotice201"}, {"202", "ChCliDialogNotice202"}, {"203", "ChCliDialogNotice203"},
    {"204", "ChCliDialogNotice204"}, {"206", "ChCliDialogNotice206"}, {"133", "ChCliServiceNotice133"},
    {"134", "ChCliServiceNotice134"}, {"199", "ChCliServiceNotice199"}, {"205", "ChCliServiceNotice205"},
    {"213", "ChCliServiceNotice213"}, {"214", "ChCliServiceNotice214"}, {"226", "ChCliServiceNotice226"},
    // Titles, counters and faction values.
    {"234", "ChCliSetCounters"}, {"235", "ChCliSetFaction1"}, {"236", "ChCliSetFaction2"},
    {"237", "ChCliSetFaction3"}, {"238", "ChCliSetFaction4"}, {"239", "ChCliAddCounter"},
    {"240", "ChCliSetVisibilityFlags"}, {"244", "ChCliSetTitleRank"}, {"245", "ChCliSetPlayerValue"},
    {"246", "ChCliSetTitleValue"}, {"247", "ChCliSetTitle"},
    // Member blocks of the character table.
    {"177", "ChCliSetMemberValues"}, {"178", "ChCliSetLeader"},
};
// clang-format on

std::vector<uint32_t> ParseIds(const std::string& s) {
  // Without a dash find gives npos, and substr(0, npos) is then the whole string, so "49" and
  // "55-60" both yield their first number from the next line.
  const size_t dash = s.find('-');
  // std::stoul throws when the text does not start with a number, so a mistyped entry ends the
  // test with an exception instead of passing as id 0.
  const uint32_t first = uint32_t(std::stoul(s.substr(0, dash)));
  // The npos check has to come before the second substr: npos + 1 wraps to 0, which would parse
  // the first number again only by accident of unsigned arithmetic. A single id is treated as a
  // range whose two ends are equal.
  const uint32_t last = dash == std::string::npos ? first : uint32_t(std::stoul(s.substr(dash + 1)));
  std::vector<uint32_t> ids;
  // Both ends belong to the range: "55-60" gives the six ids 55, 56, 57, 58, 59 and 60, and "49"
  // gives just 49. A range written backwards would give no ids, and its messages would then fail
  // as having no operation.
  for (uint32_t id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// Makes a null operation comparable and printable. Building a std::string from a null pointer is
// undefined, so operations from the route table and from kOperations both pass through here before
// they are compared or stored. The angle brackets keep the marker from matching a real function
// name.
std::string Name(const char* s) { return s ? s : "<sub-table>"; }

// Compares whole id lists, so a missing row, a repeated row and a row out of place each fail here.
// The next test looks rows up by id and collects them in a set, which would notice neither a
// repeat nor a wrong order.
TEST(ChCliRouteTest, EveryCharacterMessageHasOneRowInIdOrder) {
  // Ids inside the block's range that have no route. Giving one of them a row means removing it
  // here and adding it to both transcriptions above.
  const std::set<uint32_t> unused = {79, 85, 127, 142};
  uint32_t count = 0;
  // The call returns the first row and writes the number of rows through its argument; the loops
  // below rely on that count for their end.
  const ChCliRoute* rows = ChCliRoutes(&count);
  std::vector<uint32_t> want, got;
  // From 49 to 254 there are 206 ids, and without the four unused ones 202 are left, in rising
  // order. The table must have exactly that many rows.
  for (uint32_t id = 49; id <= 254; ++id)
    if (!unused.count(id)) want.push_back(id);
  // Copied in table order without sorting, because the order is part of what is checked.
  for (uint32_t i = 0; i < count; ++i) got.push_back(rows[i].id);
  EXPECT_EQ(got, want);
}

// Works in both directions. Each route row is looked up in the two transcriptions, which finds
// wrong names and rows too many; then each transcribed id is looked for among the rows, which
// finds rows that are missing.
TEST(ChCliRouteTest, RowsJoinTheHandlerTargetsAndTheOperationsById) {
  // Both maps go from message id to name. Sub-table messages are held in the operation map under
  // the marker text from Name, so an id with a null operation still counts as transcribed.
  std::map<uint32_t, std::string> target, operation;
  for (const TargetRow& row : kHandlerTargets)
    for (uint32_t id : row.ids) {
      // emplace leaves an existing entry alone and returns false in second. Plain assignment would
      // let a later duplicate replace the earlier name and hide the slip in the transcription.
      EXPECT_TRUE(target.emplace(id, row.target).second) << "transcribed twice: " << id;
    }
  for (const OpRow& row : kOperations)
    for (uint32_t id : ParseIds(row.ids)) {
      // The same check for operations also catches a range that overlaps a single entry, such as
      // "100-102" beside a separate row for 101.
      EXPECT_TRUE(operation.emplace(id, Name(row.operation)).second) << "transcribed twice: " << id;
    }
  uint32_t count = 0;
  const ChCliRoute* rows = ChCliRoutes(&count);
  // Gathers the ids met in the table for the two reverse checks at the end.
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < count; ++i) {
    const ChCliRoute& r = rows[i];
    seen.insert(r.id);
    // These two lookups have to precede the comparisons: operator[] on a map adds an empty entry
    // for an unknown id, and the failure would then read as a wrong name instead of a missing one.
    // Being fatal, they end the test at the first such row.
    ASSERT_TRUE(target.count(r.id)) << "no handler for " << r.id;
    ASSERT_TRUE(operation.count(r.id)) << "no operation for " << r.id;
    // The map holds std::string, so this compares the characters and not the addresses of two
    // literals.
    EXPECT_EQ(r.target, target[r.id]) << "message " << r.id;
    // Both sides have gone through Name, so null matches null and differs from a named operation.
    EXPECT_EQ(Name(r.operation), operation[r.id]) << "message " << r.id;
  }
  // Catches a transcribed id that the table lacks, which the loop over the rows cannot see.
  for (const auto& [id, name] : target) EXPECT_TRUE(seen.count(id)) << "no row for " << id << " " << name;
  for (const auto& [id, name] : operation) EXPECT_TRUE(seen.count(id)) << "no row for " << id << " " << name;
}

// Messages of one handler share its operation; no other two handlers do.
TEST(ChCliRouteTest, SharedHandlersShareTheirOperation) {
  // Uses the route table alone, without the transcriptions above; the expected groups are written
  // out below.
  uint32_t count = 0;
  const ChCliRoute* rows = ChCliRoutes(&count);
  // Ids are added in table order, so a group is in rising order as long as the table is, which the
  // first test checks.
  std::map<std::string, std::vector<uint32_t>> byTarget;
  // A set per handler: two ids with the same operation leave one entry, two different operations
  // leave two. Null operations enter as the marker text, so 115 and 116, both without an
  // operation, also count as one.
  std::map<std::string, std::set<std::string>> opsOfTarget;
  for (uint32_t i = 0; i < count; ++i) {
    byTarget[rows[i].target].push_back(rows[i].id);
    opsOfTarget[rows[i].target].insert(Name(rows[i].operation));
  }
  std::vector<std::vector<uint32_t>> shared;
  for (const auto& [t, ids] : byTarget) {
    // Handlers with a single message are left out here, but the size check on the next line still
    // covers them.
    if (ids.size() > 1) shared.push_back(ids);
    EXPECT_EQ(opsOfTarget[t].size(), 1u) << t;
  }
  // Lists the complete set of shared handlers, so a new sharing fails as well as a lost one. The
  // groups stand in order of their first id.
  const std::vector<std::vector<uint32_t>> want = {{115, 116}, {132, 216}, {160, 161},
                                                   {163, 164}, {217, 250}, {227, 228}};
  // byTarget is ordered by handler name, which would put ChCliAgentPoolSet with 163 and 164 ahead
  // of ChCliAgentPropertySet with 160 and 161. Sorting brings the groups into the id order used by
  // want.
  std::sort(shared.begin(), shared.end());
  EXPECT_EQ(shared, want);
}

}  // namespace
