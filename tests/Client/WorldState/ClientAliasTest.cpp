// The names the windows call the item, party, guild, mission, trade, chat and
// account clients by: every one must exist (the table below stops the build
// when one is missing), and those that pick arguments or fields for the
// operation they forward to must pick the right ones.
#include "Client/Account/AcctCliApi.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Client/Mission/LangApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliInternal.h"
#include "Client/Trade/TrdCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/worldstate/WsKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace alias_test {

using Fields = std::vector<LoopbackFieldValue>;

// Taking each name's address fails to compile when the name is missing.
[[maybe_unused]] const auto kAliasNames = std::make_tuple(
    // mission
    &MsCliStart, &MsCliStop, &MsCliIsConnecting, &MsCliIsInMap, &MsCliInstanceKindFor, &MsCliGameDisconnect,
    &MsCliCancelTravelCommands, &MsCliDeleteReconnectRecord, &MsCliGetPlayerIdentity, &MsCliSetPlayerIdentity,
    &MsCliGetDistrictLanguage, &MsCliGetDistrictNumber, &MsCliGetMissionBlock, &MsCliSetTextLanguage,
    &MsCliSetAudioLanguage, &MsCliIsInstanceKind56, &MsCliGetMissionCount, &MsCliGetAgentTable,
    &MsCliGetPlayerAgentId, &MsCliFeatRequest, &MsCliFeatGetEntry, &MsCliTournCount, &MsCliTournNext,
    &MsCliGetTournamentEntry, &MsCliTournGroupSize, &MsCliTournGroupParty, &MsCliTournRequestGroup,
    &MsCliTournGetOwnGroup, &MsCliObsMatchCount, &MsCliObsMatchAt, &MsCliObsFindMatch, &MsCliObsRequestList,
    &MsCliObsRequestObserve, &MsCliGameTravelInstance, &MsCliGameTravelMap, &MsCliGameTravelReturn, &LangGetCode,
    &LangCodeIsNot7,
    // guild
    &GuCliFindGuild, static_cast<const GuCliListEntry* (*)(uint32_t)>(&GuCliFindMember), &GuCliGetGuildFlags,
    &GuCliGetPlayerGuildText, &GuCliGetPlayerGuildBlock, &GuCliGetGuildTagBlock, &GuCliIsGuildMarked,
    &GuCliGetOwnGuildIndex, &GuCliStartAccount, &GuCliFindMemberName, &GuCliNextMemberName, &GuCliSendRequest186,
    &GuCliSendRequest187, &GuCliSendInvitationAccept, &GuCliSendInvitationDecline, &GuCliSendAllianceInvite,
    &GuCliSendGuestInvite, &GuCliSendMemberInvite, &GuCliSendRequest191, &GuCliSendAllianceKick,
    &GuCliSendRequest193, &GuCliSendLeave, &GuCliSendAllianceLeave, &GuCliSendRequest196, &GuCliSendMotd,
    &GuCliSendAllianceInviteCancel, &GuCliSendMemberInviteCancel,
    // items
    &ItCliGetBagSlotItem, &ItCliGetInventoryBagFlags, &ItCliBagFindItem, &ItCliGetItemBagKind,
    &ItCliGetItemContainer, &ItCliGetFirstBag, &ItCliComposeItemName, &ItCliGetAgentItem, &ItCliSendBookAction,
    &ItCliSendBookInsertPage, &ItCliSendBookRemovePage, &ItCliDestroyItem, &ItCliUseOnItems, &ItCliPlaceBag,
    &ItCliApplyItem, &ItCliAcceptAll, &ItCliSwapBagSlots, &ItCliSalvageItem, &ItCliSalvageComponent,
    &ItCliMoveGold, &ItCliMoveToBag, &ItCliUseItem, &ItCliUpgradeCancel, &ItCliUpgradeAccept,
    &ItCliRequestStartDye,
    // party
    &PyCliGetPartyListBCount, &PyCliFindPartyListB, &PyCliPartyMemberAt, &PyCliFindMemberByKey, &PyCliResetSearch,
    &PyCliSendMsg159, &PyCliSendMsg160, &PyCliSendMsg171, &PyCliSendMsg171ByKey, &PyCliSendMsg172,
    &PyCliSendMsg173, &PyCliSearchGetOwnId, &PyCliSearchHasRequestFrom, &PyCliSearchHasRequestTo,
    &PyCliSearchSetA, &PyCliSearchSetB, &PyCliSearchPost, &PyCliSearchRemove, &PyCliSearchRequest,
    &PyCliSearchCancel, &PyCliSearchSetType,
    // trade
    &TrdCliAccept, &TrdCliCancelTrade, &TrdCliOfferItem, &TrdCliRemoveItem, &TrdCliRetractAccepted,
    &TrdCliRetractOffer, &TrdCliSubmitOffer, &TrdCliGetOwnOffer, &TrdCliGetSession,
    // account templates and unlocks, friends
    &AcctEquipTemplateWrite, &AcctSkillTemplateWrite, &AcctTemplateLoadKind, &AcctTemplateUnloadKind,
    &AcctTemplateKindLoaded, &AcctTemplateNextFolder, &AcctTemplateReadEquip, &AcctTemplateReadSkill,
    &AcctTemplateKindFolder, &AcctTemplateGetOrigin, &AcctSkillTemplateTrimSecondary,
    &AcctSkillTemplateUsesSecondary, &AcctUnlocksKnown, &AcctPvpUnlocks, &FriendResetTables);

// The names of the windows' own lists, by client.
[[maybe_unused]] const auto kListedNames = std::make_tuple(
    &CtChatChannelHidden, &CtChatChannelHiddenPref, &CtChatDump, &CtChatEditHistoryAdd, &CtChatEditHistoryNext,
    &CtChatEditHistoryPrev, &CtChatEditHistoryReset, &CtChatEditLastWhisperName, &CtChatEditNameList,
    &CtChatEditRestoreMessage, &CtChatEditRestoreName, &CtChatEditSaveMessage, &CtChatEditSaveName,
    &CtChatLogSetPlaying, &CtChatLogStop, &CtChatReleaseQueued, &CtChatReset, &CtChatStart, &FriendCountOfKind,
    &FriendGetById, &FriendGetOwnStatus, &FriendSetKind, &FriendTableNext, &GuCliCountRankedMembers,
    &GuCliDataReady, &GuCliFindHallEntry, &GuCliGetContextWord, &GuCliGetGuildFaction, &GuCliGetGuildHallMap,
    &GuCliGetGuildKey, &GuCliGetGuildNumberA, &GuCliGetGuildNumberB, &GuCliGetGuildNumberC,
    &GuCliGetGuildTerritory, &GuCliGetHallGuild, &GuCliGetHistoryEvent, &GuCliGetInvitation,
    &GuCliGetInvitationCount, &GuCliGetInvitationKey, &GuCliGetMotd, &GuCliGetMotdAuthor,
    &GuCliPlayerLeadsAlliance, &GuildTabardDesign, &ItCliBagHasTemplate, &ItCliComposeMoneyText,
    &ItCliFileTableSetFlag, &ItCliFindItemOfModel, &ItCliGetBagTemplate, &ItCliGetBookPageTexts,
    &ItCliGetItemBatch, &ItCliGetItemCollect2, &ItCliGetItemKindByte, &ItCliGetPvpItemIndex,
    &ItCliGetStoragePaneCount, &ItCliHasInventory, &ItCliItemCanCustomize, &ItCliItemHasCustomText,
    &ItCliItemIsCustomized, &ItCliItemTimerArm, &ItCliItemTimerStop, &ItCliListInventoryItems,
    &ItCliPvpItemRequirement, &ItCliRequestBagTemplate, &ItCliSendDyeRequest, &ItCliSendPvpItemCreate,
    &ItCliUpgradeFits, &ItCliUseItemOnSkill, &MsCliCopyAgentKeys, &MsCliGetAccountName, &MsCliSetAccountName,
    &MsCliGetAgentEntryTeam, &MsCliGetAgentEntryTerritory, &MsCliGetPartyTeam, &MsCliGetProgressItem,
    &MsCliGetScoreClock, &MsCliGetWorldMapRow, &MsCliChatScriptsOpen, &MsCliSendCreateCharacter, &PyCliAcceptParty, &PyCliAddHenchman,
    &PyCliCancelParty, &PyCliDeclineParty, &PyCliFollowRedirect, &PyCliGetBattle, &PyCliGetOwnSearchId,
    &PyCliGetPartyAgentCount, &PyCliGetPartyAgentEntry, &PyCliGetPartyExtraCount, &PyCliGetPartyHeroCount,
    &PyCliGetPartyListBEntry, &PyCliGetPartyListCCount, &PyCliHasParty, &PyCliHeroEntryAt,
    &PyCliInSecondCollection, &PyCliKickHenchman, &PyCliKickPlayer, &PyCliLeaveParty, &PyCliNextBattle,
    &PyCliPartyAgentAt, &PyCliPartyAgentCount, &PyCliSendMsg166, &PyCliSendMsg167, &PyCliSendMsg168,
    &PyCliSetFlag4, &PyCliSetMemberState, &PyCliTestPendingWord, &PyCliCalledTargetAt, &PyCliStartOrSelect);

// Runs without the kit, since both functions are asked with no client set up. The loop compares
// two lookups with each other for every position below LANG_COUNT, so it shows that they agree,
// not which code stands at a position.
TEST(ClientAliasTest, LanguageCodesByPositionAndTheChannelSevenTest) {
  for (uint32_t i = 0; i < LANG_COUNT; ++i) EXPECT_EQ(LangGetCode(i), LangGetOrdered(i)) << i;
  // The rows take both neighbours of 7, zero, the largest 32-bit value and 14, a multiple of 7, so
  // a range check or a divisibility check in place of plain equality would fail a row. The result
  // is compared as an int, exactly 0 or 1.
  const struct {
    uint32_t value;
    int expected;
  } cases[] = {{0, 1}, {6, 1}, {7, 0}, {8, 1}, {14, 1}, {0xFFFFFFFF, 1}};
  for (const auto& c : cases) EXPECT_EQ(LangCodeIsNot7(c.value), c.expected) << c.value;
}

// Brings up the guild, party and mission clients on top of WsKit, then offers a table runner for
// tests in which one call must produce one outgoing message. State is built by feeding in server
// messages with Send, or by writing to a client's context or item table where that is shorter.
class ClientAliasKitTest : public WsKit {
 protected:
  void SetUp() override {
    // The factories and the mission client come before WsKit::SetUp, and the contexts are asked
    // for after it. Keep that order, or the base setup runs with whatever factories the previous
    // test left behind.
    GuCliInstallFactory();  // a neighbour's test may have left its own factories, or none
    PyCliInstallFactory();
    MsCliStartup();
    WsKit::SetUp();
    // A fatal failure in SetUp makes googletest skip the test body, so the tests below can use the
    // guild and party contexts without a null check of their own.
    ASSERT_NE(GuCliGetContext(), nullptr);
    ASSERT_NE(PyCliGetContext(), nullptr);
  }

  // One row of a request table: an optional step that prepares state, the call under test, and the
  // message number and fields it must put on the wire. Field values are written as script text, so
  // a string carries its own quotes: u"Ana" is expected as "\"Ana\"".
  struct RequestCase {
    const char* what;
    std::function<void()> before;
    std::function<int()> request;
    uint32_t sentId;
    Fields sent;
  };
  // Takes the rows in order against the same clients, so state left by one row is still there for
  // the next. A row that depends on a particular state should set it in its before step.
  void RunRequestCases(const std::vector<RequestCase>& cases) {
    for (const RequestCase& c : cases) {
      SCOPED_TRACE(c.what);
      // A row with nullptr here holds an empty std::function, and calling that would throw, hence
      // the test first.
      if (c.before) c.before();
      // This check is not fatal: a refused request is reported and the message comparison still
      // runs, which shows whether anything was sent despite the result.
      EXPECT_EQ(c.request(), 1);
      Expect(c.sentId, c.sent);
      // Holds each row to a single message, and keeps a surplus one from being taken for the next
      // row's.
      rig.ExpectNothingMore();
    }
  }
};

// The invitation kinds and the field order of 188 and 198 differ by name.
TEST_F(ClientAliasKitTest, GuildRequestNamesChooseTheirMessageAndKind) {
  // Sent once for the whole table, as none of its rows has a before step.
  Send(288, {{1, "5"}});  // rank 5 passes every rank test
  // The kind is 0 for an alliance, 1 for a guest and 2 for a member. Message 188 carries it last,
  // after the name, while 198 carries it second, before the name: the guest invite goes out as 2,
  // "Ana", 1 and the member cancellation as 5, 2, "Bo". The first argument runs from 1 to 8 down
  // the table, so a message left over from another row cannot match.
  const std::vector<RequestCase> cases = {
      {"alliance invite", nullptr, [] { return GuCliSendAllianceInvite(1, u"Gd"); }, 188,
       {{1, "1"}, {2, "\"Gd\""}, {3, "0"}}},
      {"guest invite", nullptr, [] { return GuCliSendGuestInvite(2, u"Ana"); }, 188,
       {{1, "2"}, {2, "\"Ana\""}, {3, "1"}}},
      {"member invite", nullptr, [] { return GuCliSendMemberInvite(3, u"Bo"); }, 188,
       {{1, "3"}, {2, "\"Bo\""}, {3, "2"}}},
      {"alliance invitation cancelled", nullptr, [] { return GuCliSendAllianceInviteCancel(4, u"Gd"); }, 198,
       {{1, "4"}, {2, "0"}, {3, "\"Gd\""}}},
      {"member invitation cancelled", nullptr, [] { return GuCliSendMemberInviteCancel(5, u"Bo"); }, 198,
       {{1, "5"}, {2, "2"}, {3, "\"Bo\""}}},
      {"alliance kick by guild index", nullptr, [] { return GuCliSendAllianceKick(6, 300); }, 192,
       {{1, "6"}, {2, "300"}}},
      {"leave", nullptr, [] { return GuCliSendLeave(7); }, 194, {{1, "7"}}},
      {"announcement", nullptr, [] { return GuCliSendMotd(8, u"hi"); }, 197, {{1, "8"}, {2, "\"hi\""}}},
  };
  RunRequestCases(cases);
}

// The help guide walks the roster's names; the invitation window walks the invitations.
TEST_F(ClientAliasKitTest, GuildNameWalks) {
  // The two roster messages differ in the name alone, so what the walk returns can only be told
  // apart by field 1.
  for (const char* name : {"\"alice\"", "\"bob\""})
    Send(298, {{1, name}, {2, "\"\""}, {3, "\"t\""}, {4, "\"n\""}, {5, "1"}, {6, "2"}, {7, "3"}, {8, "9"}, {9, "3"}});
  std::vector<std::u16string> names;
  // The walk keeps its place in the caller's cursor: it starts at 0, is moved on by each call, and
  // a null name ends the loop.
  uint32_t cursor = 0;
  while (const wchar* name = GuCliNextMemberName(&cursor)) names.push_back(name);
  // Comparing the whole list also checks that names come in the order they arrived and that none
  // is repeated or skipped.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"alice", u"bob"}));

  // Field 1 is a 16-byte key given in hex; its bytes are all alike, so byte order plays no part
  // here.
  Send(294, {{1, "hex:01010101010101010101010101010101"}, {2, "\"G\""}, {3, "\"T\""}, {4, "\"I\""}, {5, "5"},
             {6, "6"}, {7, "1"}});
  // The cursor still stands at the end of the roster walk and must go back to 0 before it serves
  // another list.
  cursor = 0;
  // In spite of its name this call steps through invitations and returns the invitation record,
  // not a member's name.
  const GuCliInvite* first = GuCliFindMemberName(&cursor);
  ASSERT_NE(first, nullptr);
  // Pointer equality: the walk must hand out the very record that a lookup by its id finds, not a
  // copy.
  EXPECT_EQ(first, GuCliGetInvite(first->id));
  // One invitation was sent, so the second step with the same cursor has to report the end.
  EXPECT_EQ(GuCliFindMemberName(&cursor), nullptr);
}

// The search table's first set holds the entries the own entry marked, the second those that marked it.
TEST_F(ClientAliasKitTest, PartySearchNamesReadTheirSetsAndSendByEntry) {
  // Three search entries that differ only in their id. They are sent before 483 picks one as the
  // own entry and before the 480 marks refer to them.
  for (const char* n : {"4", "40", "70"})
    Send(482, {{1, n}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "\"Name\""}, {9, "\"Two\""},
               {10, "7"}, {11, "8"}, {12, "9"}, {13, "10"}});
  // Makes entry 4 the own one, which decides how the marks below are read: a 480 names the marking
  // entry first and the marked one second, so 4 in field 1 is a request made and 4 in field 2 a
  // request received.
  Send(483, {{1, "4"}});
  Send(480, {{1, "4"}, {2, "40"}});  // the own entry marked 40
  Send(480, {{1, "70"}, {2, "4"}});  // 70 marked the own entry
  EXPECT_EQ(PyCliSearchGetOwnId(), 4u);
  // In every row set A agrees with requestTo and set B with requestFrom: 40 gives 1, 0, 1, 0 and
  // 70 the reverse. The own entry is in neither set, although both marks name it.
  const struct {
    uint32_t entry;
    int setA, setB, requestTo, requestFrom;
  } marks[] = {{40, 1, 0, 1, 0}, {70, 0, 1, 0, 1}, {4, 0, 0, 0, 0}};
  for (const auto& m : marks) {
    SCOPED_TRACE(m.entry);
    EXPECT_EQ(PyCliSearchSetA(m.entry), m.setA);
    EXPECT_EQ(PyCliSearchSetB(m.entry), m.setB);
    EXPECT_EQ(PyCliSearchHasRequestTo(m.entry), m.requestTo);
    EXPECT_EQ(PyCliSearchHasRequestFrom(m.entry), m.requestFrom);
  }
  // The marks do not hold these requests back: 40 is already marked by the own entry and is still
  // asked again, and the cancel goes out for 70, which did the marking itself.
  RunRequestCases({
                            {"join request", nullptr, [] { return PyCliSearchRequest(40); }, 179, {{1, "40"}}},
                            {"cancel", nullptr, [] { return PyCliSearchCancel(70); }, 180, {{1, "70"}}},
                            {"type change", nullptr, [] { return PyCliSearchSetType(3); }, 181, {{1, "3"}}},
                        });
}

// 172 carries the value alone; 173 the mission and both values.
TEST_F(ClientAliasKitTest, PartyMapRequestsByMessageNumber) {
  // The run 471, 464, 472 introduces party 5, as it does for each party in the linked-party test;
  // 439 then names the same party.
  Send(471, {{1, "5"}});
  Send(464, {{1, "5"}, {2, "1"}, {3, "0"}});
  Send(472, {{1, "5"}});
  Send(439, {{1, "5"}, {2, "1"}});
  PyCliContext* ctx = PyCliGetContext();
  // Writes the leader state straight into the context rather than through messages. The assignment
  // replaces all the party flags instead of adding one, and as a before step it gives both
  // requests the same starting point whatever the first one changed.
  auto leader = [ctx] {
    ctx->partyFlags = PY_FLAG_LEADER;
    ctx->missionState = 0;
  };
  RunRequestCases({
                            {"172", leader, [] { return PyCliSendMsg172(9); }, 172, {{1, "9"}}},
                            {"173", leader, [] { return PyCliSendMsg173(12, 7, 1); }, 173,
                             {{1, "12"}, {2, "7"}, {3, "1"}}},
                        });
}

// The appending forms of the linked-party lists keep what the array held.
TEST_F(ClientAliasKitTest, LinkedPartiesAreAppendedByList) {
  // The id is used for field 2 of 464 as well, so the three parties share no value there.
  for (const char* id : {"6", "7", "8"}) {
    Send(471, {{1, id}});
    Send(464, {{1, id}, {2, id}, {3, "0"}});
    Send(472, {{1, id}});
  }
  // Message 458 links a party to the first list and 457 to the second. Party 7 lies between 6 and
  // 8, so a collector that ignored the list would show it among the first ones.
  Send(458, {{1, "6"}});
  Send(458, {{1, "8"}});
  Send(457, {{1, "7"}});
  Array<uint32_t> first, second;
  // A value that is no party's id, put in beforehand: the collector must append behind it, giving
  // 99, 6, 8, and not clear the array.
  first.Add(99);
  PyCliCollectFirstParties(&first);
  PyCliCollectSecondParties(&second);
  EXPECT_EQ(std::vector<uint32_t>(first.begin(), first.end()), (std::vector<uint32_t>{99, 6, 8}));
  EXPECT_EQ(std::vector<uint32_t>(second.begin(), second.end()), (std::vector<uint32_t>{7}));
  EXPECT_EQ(PyCliInSecondCollection(7), 1);
  PyCliReset();
  // A new array is needed because collecting appends: the first one would still hold its three
  // values after the reset and could not show that the list is empty.
  Array<uint32_t> none;
  PyCliCollectFirstParties(&none);
  EXPECT_EQ(none.Count(), 0u);
}

// The appearance word goes first, each word low byte first.
TEST_F(ClientAliasKitTest, CharacterCreationPacksItsTwoWords) {
  // The four bytes of 0x04030201 are all different, so the expected 01 02 03 04 fixes the byte
  // order; the zero second word fills the last four of the eight bytes.
  RunRequestCases({{"145", nullptr, [] { return MsCliSendCreateCharacter(u"Ana", 0x04030201u, 0); }, 145,
                    {{1, "\"Ana\""}, {2, "hex:0102030400000000"}}}});
}

// A bag placed with index -1 goes to the first free bag place: 0 on the wire.
TEST_F(ClientAliasKitTest, ItemRequestNamesPassTheirFields) {
  constexpr uint32_t kOwner = 70;
  // Numbers the values from 1 in the order given, so f({14, 3}) becomes field 1 "14" and field 2
  // "3". It suits messages made of plain numbers without gaps between the fields.
  auto f = [](std::initializer_list<uint32_t> values) {
    Fields out;
    uint32_t n = 1;
    for (uint32_t v : values) out.push_back({n++, std::to_string(v)});
    return out;
  };
  Send(327, f({kOwner, 0}));
  Send(322, f({kOwner, 1, 0, 1, 4, 0}));  // carried bag 0, id 1
  // Items 14 and 10 go directly into the item table with no message from the server. The requests
  // below name them, so the test stops here if either cannot be set.
  ASSERT_TRUE(ItCliItemSet(14, 0x1234, 3, 0, 0, 0, 0, 0, 0, nullptr));  // a bag item that provides none yet
  ASSERT_TRUE(ItCliItemSet(10, 0x1234, 11, 0, 0, 0, 0, 0, 0, nullptr));
  // The bag place travels one higher than the argument, which leaves 0 for the first free place:
  // -1 is sent as 0 and 2 as 3.
  RunRequestCases({
                            {"bag to the first free place", nullptr, [] { return ItCliPlaceBag(14, -1); }, 113,
                             f({14, 0})},
                            {"bag to place 2", nullptr, [] { return ItCliPlaceBag(14, 2); }, 113, f({14, 3})},
                            {"gold", nullptr, [] { return ItCliMoveGold(30, 70); }, 130, f({30, 70})},
                            {"destroy", nullptr, [] { return ItCliDestroyItem(10); }, 111, f({10})},
                        });
  // This name yields the player's owner key, not a bag's id: the result is 70, while the bag sent
  // above has id 1. The second check pins the number, as two lookups that both failed alike would
  // still be equal.
  EXPECT_EQ(ItCliGetFirstBag(), ItCliGetPlayerOwnerKey());
  EXPECT_EQ(ItCliGetFirstBag(), kOwner);
}

}  // namespace alias_test
