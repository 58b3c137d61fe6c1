// The game view's party, hero and pet events through the real view: the hero
// commander slots follow the player's heroes joining and leaving, the
// commander windows open by slot, the pet commander by owner, and the friends
// list's online changes reach the person notices.
#include "Client/Character/ChCliAttribInternal.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Chat/FriendInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Game/View/GmViewInternal.h"
#include "Game/Windows/Timed/GmTimedNoticeApi.h"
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
    GmViewKit::SetUp();
    OwnAgent(kGmEpOwnAgent);
  }
  void TearDown() override {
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
    EXPECT_NE(lines[0].find("56362{1:" + std::to_string(c.points)), std::string::npos) << lines[0];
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

}  // namespace
