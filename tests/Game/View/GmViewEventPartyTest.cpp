// The game view's party, hero and pet events through the real view: the hero
// commander slots follow the player's heroes joining and leaving, the
// commander windows open by slot, the pet commander by owner, and the friends
// list's online changes reach the person notices.
#include "AcctProto.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Character/ChCliAttribInternal.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Character/ChCliSkillInternal.h"
#include "Client/Chat/FriendInternal.h"
#include "Client/Guild/GuCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliInternal.h"
#include "Client/Item/ItCliInternal.h"
#include "Game/View/GmViewInternal.h"
#include "Game/Windows/Timed/GmTimedNoticeApi.h"
#include "support/gameui/GmConstMapWhere.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGmEpOwnAgent = 10, kGmEpHero = 5, kGmEpHeroSlot = 2;

class GmViewEventPartyTest : public GmViewKit {
 protected:
  void SetUp() override {
    GuCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    AcctCliInstallFactory();
    GmViewKit::SetUp();
    OwnAgent(kGmEpOwnAgent);
  }
  void TearDown() override {
    ItCliReset();
    FriendClear();
    GmViewKit::TearDown();
  }
};

// The player's heroes take and release commander slots as they join and
// leave the party; another player's heroes change nothing. A leaving hero's
// window is asked to close before its slot goes.
TEST_F(GmViewEventPartyTest, HeroCommanderSlotsFollowThePlayersHeroes) {
  struct Case {
    const char* name;
    std::function<void()> send;
    std::vector<std::string> calls, heard;
  };
  static PyCliFollower own{30, 1, kGmEpHero, 0, 0, 0}, other{31, 2, kGmEpHero, 0, 0, 0};
  const Case cases[] = {
      {"own hero joins",
       [] {
         GameEvtPartyFollowerAddedRec rec{1, &own};
         GameEvtSend<GameEvtPartyFollowerAdded>(&rec);
       },
       {"GmHeroCmdAdd(5)"},
       {}},
      {"another player's hero joins",
       [] {
         GameEvtPartyFollowerAddedRec rec{1, &other};
         GameEvtSend<GameEvtPartyFollowerAdded>(&rec);
       },
       {},
       {}},
      {"own hero leaves",
       [] {
         GameEvtPartyFollowerRemovedRec rec{1, 30, kGmEpHero, 1};
         GameEvtSend<GameEvtPartyFollowerRemoved>(&rec);
       },
       {"GmHeroCmdRemove(5)"},
       {"event 0x10000197 5"}},
      {"another player's hero leaves",
       [] {
         GameEvtPartyFollowerRemovedRec rec{1, 31, kGmEpHero, 2};
         GameEvtSend<GameEvtPartyFollowerRemoved>(&rec);
       },
       {},
       {}},
      {"the party changed",
       [] {
         GameEvtPartySelectedRec rec{0, 0};
         GameEvtSend<GameEvtPartySelected>(&rec);
       },
       {"GmHeroCmdSync()"},
       {}},
  };
  CreateView();
  GmSeamRecorder seam({"GmHeroCmdAdd", "GmHeroCmdRemove", "GmHeroCmdSync"});
  GmEventHeard heard({GameEvtGmAgentCommanderClose::kNumber});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seam.calls.clear();
    c.send();
    EXPECT_EQ(seam.calls, c.calls);
    EXPECT_EQ(heard.Take(), c.heard);
  }
}

// The agent commander windows open, toggle and close by the hero's slot; a
// hero without a slot opens none.
TEST_F(GmViewEventPartyTest, CommanderWindowsGoByTheHerosSlot) {
  GmWindowsTable fill{};
  fill.GmHeroCmdFind = [](uint32_t hero) -> GmHeroCmdEntry* {
    static GmHeroCmdEntry entry{0, kGmEpHeroSlot, kGmEpHero};
    return hero == kGmEpHero ? &entry : nullptr;
  };
  GmWindowsFillScope scope(fill);
  CreateView();
  auto anyOpen = [this] {
    for (uint32_t kind = 0; kind < 7; ++kind)
      if (WindowOpen(kind)) return true;
    return false;
  };
  GameEvtSend<GameEvtGmAgentCommanderShow>(kGmEpHero);
  EXPECT_TRUE(WindowOpen(kGmEpHeroSlot));
  GameEvtSend<GameEvtGmAgentCommanderOpen>(kGmEpHero);
  EXPECT_FALSE(WindowOpen(kGmEpHeroSlot));
  GameEvtSend<GameEvtGmAgentCommanderOpen>(kGmEpHero);
  EXPECT_TRUE(WindowOpen(kGmEpHeroSlot));
  GameEvtSend<GameEvtGmAgentCommanderClose>(kGmEpHero);
  EXPECT_FALSE(WindowOpen(kGmEpHeroSlot));
  for (auto send : {+[] { GameEvtSend<GameEvtGmAgentCommanderShow>(kGmEpHero + 1); },
                    +[] { GameEvtSend<GameEvtGmAgentCommanderOpen>(kGmEpHero + 1); }})
    send();
  EXPECT_FALSE(anyOpen());
}

// The player's own pet opens commander kind 30 with its owner as user data; a
// pet whose owner is neither the player nor a hero with a slot opens none.
TEST_F(GmViewEventPartyTest, PetCommanderOpensByOwner) {
  CreateView();
  GameEvtSend<GameEvtGmPetCommanderShow>(77);
  for (uint32_t kind = 30; kind <= 37; ++kind) EXPECT_FALSE(WindowOpen(kind)) << kind;
  GameEvtSend<GameEvtGmPetCommanderOpen>(kGmEpOwnAgent);  // no commander answers the query: it opens
  EXPECT_TRUE(WindowOpen(30));
}

// A friend coming online or going offline reaches the person notices as
// kind 0 or 1 with the friend's name and character; other changes do not.
TEST_F(GmViewEventPartyTest, FriendsOnlineChangesReachThePersonNotices) {
  struct Case {
    const char* name;
    uint32_t kind, oldKind, oldStatus, status;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"comes online", FRIEND_KIND_FRIEND, FRIEND_KIND_FRIEND, 0, 2, {"GmPersonSetFriendAlias(0, \"Ann\", \"Ann Smith\")"}},
      {"goes offline", FRIEND_KIND_FRIEND, FRIEND_KIND_FRIEND, 1, 0, {"GmPersonSetFriendAlias(1, \"Ann\", \"Ann Smith\")"}},
      {"changes status while online", FRIEND_KIND_FRIEND, FRIEND_KIND_FRIEND, 1, 3, {}},
      {"first report", FRIEND_KIND_FRIEND, FRIEND_KIND_FRIEND, FRIEND_STATUS_UNKNOWN, 1, {}},
      {"just added", FRIEND_KIND_FRIEND, FRIEND_KIND_NONE, 0, 1, {}},
      {"an ignored player", FRIEND_KIND_IGNORE, FRIEND_KIND_IGNORE, 0, 1, {}},
  };
  CreateView();
  GmSeamRecorder seam({"GmPersonSetFriendAlias"});
  const uint8_t key[FRIEND_KEY_BYTES] = {1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FriendClear();
    const FriendEntry* entry = FriendTableAdd(c.kind, c.status, key, u"Ann", u"Ann Smith");
    ASSERT_NE(entry, nullptr);
    seam.calls.clear();
    GameEvtFriendChangedRec rec{entry->index, c.oldKind, c.oldStatus};
    GameEvtSend<GameEvtFriendChanged>(&rec);
    EXPECT_EQ(seam.calls, c.calls);
  }
  // An index the table does not hold is no entry.
  seam.calls.clear();
  GameEvtFriendChangedRec gone{9999, FRIEND_KIND_FRIEND, 0};
  GameEvtSend<GameEvtFriendChanged>(&gone);
  EXPECT_TRUE(seam.calls.empty());
}

// An activated hero with more than 9 unspent points, more than half its
// second count, is reminded of them in the chat (with the attributes key).
TEST_F(GmViewEventPartyTest, UnspentAttributeReminder) {
  struct Case {
    uint32_t points, extra;
    bool reminded;
  };
  CreateView();
  GmEventHeard heard({GameEvtCommText::kNumber});
  uint32_t agent = 40;
  for (const Case& c : {Case{12, 20, true}, Case{12, 24, false}, Case{9, 0, false}, Case{10, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.points << " of " << c.extra);
    AttribRecordCreate(&ChCliGetContext()->attrib, ++agent, c.points, c.extra);
    GameEvtCharActiveHeroRec rec{};
    rec.heroId = 3;
    rec.agentId = agent;
    GameEvtSend<GameEvtCharHeroActivated>(&rec);
    const std::vector<std::string> lines = heard.Take();
    ASSERT_EQ(lines.size(), c.reminded ? 1u : 0u);
    if (!c.reminded) continue;
    EXPECT_EQ(lines[0].rfind("post 11 1643{", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(",11:56362{1:" + std::to_string(c.points)), std::string::npos) << lines[0];
  }
}

// Unlock notices queue in a popup made with the first of them; a map
// progress bit without a value is no unlock. Each event becomes a blurb of
// its kind with that kind's picture: the view hands the blurb its kind's
// data, not the event's record (a hero flag's words read as model lists
// would crash it).
TEST_F(GmViewEventPartyTest, UnlockNoticesQueueInTheirPopup) {
  CreateView();
  GameEvtCharMapValueRec none{3, 0};
  GameEvtSend<GameEvtCharProgressP5>(&none);
  EXPECT_EQ(Child(GM_CHILD_UNLOCK_BLURB), 0u);
  struct Case {
    uint32_t kind;
    std::function<void()> send;
    int32_t picture;  // the blurb's child of its kind
  };
  const Case cases[] = {
      {0,
       [] {
         GameEvtAcctFlagSetRec flag{4, 1, 0xDEADBEEF, 0xFEEDFACE};
         GameEvtSend<GameEvtAcctFlagSet>(&flag);
       },
       GM_UNLOCK_CHILD_PORTRAIT},
      {1,
       [] {
         GameEvtAcctPvpUnlockSetRec pvp{77, u"Blade", u"A sharp one", 5};
         GameEvtSend<GameEvtAcctPvpUnlockSet>(&pvp);
       },
       GM_UNLOCK_CHILD_IMAGE},
      {2,
       [] {
         GameEvtCharMapValueRec map{33, 1};
         GameEvtSend<GameEvtCharProgressP5>(&map);
       },
       GM_UNLOCK_CHILD_MISSION},
      {3, [] { GameEvtSend<GameEvtAcctSkillUnlocked>(12); }, GM_UNLOCK_CHILD_SKILL},
  };
  FrId popup = 0;
  for (const Case& c : cases) {
    c.send();
    if (!popup) popup = Child(GM_CHILD_UNLOCK_BLURB);
    ASSERT_NE(popup, 0u) << c.kind;
    EXPECT_EQ(Child(GM_CHILD_UNLOCK_BLURB), popup) << c.kind;
    const FrId blurb = FrGetRelative(popup, 3, 0);  // the last made
    ASSERT_NE(blurb, 0u) << c.kind;
    EXPECT_EQ(FrGetAppValue(FrGetChild(blurb, GM_UNLOCK_CHILD_NAME)), c.kind);
    EXPECT_NE(FrGetChild(blurb, c.picture), 0u) << c.kind;
  }
}

// Notices about what the clients do not hold post nothing: an unknown party
// search entry, a quest outside the log, an invitation the guild client lost,
// an account value past the features.
TEST_F(GmViewEventPartyTest, NoticesOfUnknownThingsPostNothing) {
  CreateView();
  GmEventHeard heard({GameEvtCommText::kNumber, GameEvtMissionText::kNumber});
  GameEvtSend<GameEvtPartySearchMarkedOwn>(77);
  GameEvtCharQuestRec quest{};
  quest.questId = 4242;
  GameEvtSend<GameEvtCharQuestAdded>(&quest);
  GameEvtGuildInviteRec invite{99, 1};
  GameEvtSend<GameEvtGuildInviteAdded>(&invite);
  GameEvtAcctValueSetRec value{132, 5, 0};
  GameEvtSend<GameEvtAcctValueSet>(&value);
  EXPECT_TRUE(heard.Take().empty());
}

// A guild member's report of coming online (kind 0) or going offline (kind 1)
// reaches the person notices with the member's names; other changes and the
// player's own entry do not.
TEST_F(GmViewEventPartyTest, GuildMembersOnlineChangesReachThePersonNotices) {
  struct Case {
    const char* name;
    uint32_t before, after;
    const wchar* ownName;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"comes online", 0, 2, u"Me", {"GmPersonSetGuildAlias(0, \"Ann\", \"Ann Smith\")"}},
      {"goes offline", 1, 0, u"Me", {"GmPersonSetGuildAlias(1, \"Ann\", \"Ann Smith\")"}},
      {"changes while online", 1, 3, u"Me", {}},
      {"stays offline", 0, 0, u"Me", {}},
      {"the player's own entry", 0, 1, u"ann smith", {}},
  };
  CreateView();
  GmSeamRecorder seam({"GmPersonSetGuildAlias"});
  GuCliContext* guild = GuCliGetContext();
  ASSERT_NE(guild, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChCliGetContext()->players[1].plainName.Set(c.ownName);
    const uint32_t v[5] = {0, 0, 0, c.before, 0};
    guild->GuCliRecvMsg298(u"Ann", u"Ann Smith", u"", u"", v);
    seam.calls.clear();
    guild->GuCliRecvMsg303(0, c.after);
    guild->GuCliRecvMsg301(u"Ann");
    EXPECT_EQ(seam.calls, c.calls);
  }
}

// Guild invitations, the player's own party search entry and account values
// with free units post their notice on channel 10.
TEST_F(GmViewEventPartyTest, InvitationSearchAndAccountNotices) {
  CreateView();
  GmEventHeard heard({GameEvtCommText::kNumber});
  const uint8_t key[GU_KEY_SIZE] = {1};
  const std::pair<uint32_t, std::string> kinds[] = {{0, "post 10 32919{7:\"Oaks\"}"},
                                                     {1, "post 10 1844{7:\"Bea\",7:\"Oaks\"}"},
                                                     {2, "post 10 32920{7:\"Bea\",7:\"Oaks\"}"}};
  for (const auto& [kind, line] : kinds) {
    GuCliGetContext()->GuCliRecvMsg294(key, u"Oaks", u"OK", u"Bea", 0, 0, kind);
    EXPECT_EQ(heard.Take(), std::vector<std::string>{line}) << kind;
  }
  const uint32_t pair[2] = {0, 0};
  // The notice names the entry's poster, not its text.
  PyCliGetContext()->PyCliSearchAdd(4, 0, 0, 0, 0, 0, 0, u"Looking for help", u"Fenn", pair, 0, 0);
  GameEvtSend<GameEvtPartySearchMarkedOwn>(4);
  EXPECT_EQ(heard.Take(), std::vector<std::string>{"post 10 57793{7:\"Fenn\"}"});

  AcctClient* account = AcctClientGet();
  ASSERT_NE(account, nullptr);
  account->AcctCliRecvMsg16(5, 3, 1);  // a feature with 2 units free
  account->AcctCliRecvMsg16(36, 1, 1);  // a feature with none free
  account->AcctCliRecvMsg16(7, 9, 0);   // no feature
  const std::vector<std::string> values = heard.Take();
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].rfind("post 10 1728{1:2,", 0), 0u) << values[0];
  EXPECT_NE(values[0].find("2076{}"), std::string::npos) << values[0];
}

// The reminders made with the view for each hero of the pool: an empty skill
// bar and no weapon in a type-1 instance only, and hero 16's notice on maps
// with its flag (which alone comes again when the hero is activated).
TEST_F(GmViewEventPartyTest, HeroRemindersAtCreation) {
  constexpr uint32_t kAgent = 60, kInventory = 61;
  struct Case {
    const char* name;
    uint32_t heroId, instanceType;
    bool skill, weapon, noticeMap;
    std::vector<std::string> texts;  // the text ids posted, in order
  };
  const Case cases[] = {
      {"empty bar and no weapon", 3, 1, false, false, false, {"56560", "56561"}},
      {"a skill and a weapon", 3, 1, true, true, false, {}},
      {"no weapon only", 3, 1, true, false, false, {"56561"}},
      {"outside a type-1 instance", 3, 0, false, false, false, {}},
      {"hero 16 on its map", 16, 0, true, true, true, {"82876"}},
      {"hero 16 elsewhere", 16, 0, true, true, false, {}},
      {"another hero on hero 16's map", 3, 0, true, true, true, {}},
  };
  const uint32_t noticeMap = GmConstMapWhere([](const uint32_t* w) { return (w[MISSION_W_FLAGS] & 0x40000) != 0; });
  const uint32_t plainMap = GmConstMapWhere([](const uint32_t* w) { return !(w[MISSION_W_FLAGS] & 0x40000); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnMap(c.noticeMap ? noticeMap : plainMap, c.instanceType);
    ChCliContext* ch = ChCliGetContext();
    ch->heroes.pool.Insert(0, ChCliHeroEntry{});
    ch->heroes.pool[0].heroId = c.heroId;
    ch->heroes.pool[0].agentId = kAgent;
    ch->heroes.active.Insert(0, ChCliActiveHero{c.heroId, kAgent, kInventory});
    const uint32_t skills[8] = {0, 0, 0, c.skill ? 12u : 0u}, copies[8] = {};
    SkillBarLoad(&ch->skills, kAgent, 8, skills, copies, 1);
    ASSERT_TRUE(ItCliInvCreate(kInventory, 0));
    CBag* equipped = ItCliInvCreateBag(ItCliInvFind(kInventory), 2, 0, 1, 9, nullptr);
    ASSERT_NE(equipped, nullptr);
    if (c.weapon) {
      ASSERT_TRUE(ItCliItemSet(70, 1, 2, 0, 0, 0, 0, 0, 0, nullptr));
      ASSERT_TRUE(ItCliInvPlaceItem(ItCliInvFind(kInventory), ItCliItemFind(70), equipped, 0));
    }
    GmEventHeard heard({GameEvtCommText::kNumber});
    auto texts = [&heard] {
      std::vector<std::string> ids;
      for (const std::string& line : heard.Take())
        for (const char* id : {"56560", "56561", "82876"})
          if (line.find(id) != std::string::npos) ids.push_back(id);
      return ids;
    };
    CreateView();
    EXPECT_EQ(texts(), c.texts);
    // Activated later, the hero hears hero 16's notice again but not the creation reminders.
    GameEvtCharActiveHeroRec rec{};
    rec.heroId = c.heroId;
    rec.agentId = kAgent;
    GameEvtSend<GameEvtCharHeroActivated>(&rec);
    std::vector<std::string> again;
    for (const std::string& id : c.texts)
      if (id == "82876") again.push_back(id);
    EXPECT_EQ(texts(), again);
    FrDestroy(gameView());
    SkillBarRemoveAgent(&ch->skills, kAgent);
    ch->heroes.pool.SetCount(0);
    ch->heroes.active.SetCount(0);
    ItCliReset();
  }
}

// Closing the pet commander windows by owner closes only the windows that
// answer with that owner.
TEST_F(GmViewEventPartyTest, PetWindowsCloseByTheirOwner) {
  CreateView();
  GameEvtSend<GameEvtGmPetCommanderShow>(kGmEpOwnAgent);
  ASSERT_TRUE(WindowOpen(30));
  GameEvtSend<GameEvtGmPetCommanderClose>(kGmEpOwnAgent + 1);
  EXPECT_TRUE(WindowOpen(30));
  GameEvtSend<GameEvtGmPetCommanderClose>(kGmEpOwnAgent);
  EXPECT_FALSE(WindowOpen(30));
}

}  // namespace
