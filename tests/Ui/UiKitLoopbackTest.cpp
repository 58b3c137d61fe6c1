// The UI kit's loopback road: a sign-in through the portal stand-in reaches
// a frame that listens to the connection layer's events, as the login
// screen will hear it.
#include "Net/Connection/GcApi.h"
#include "Net/Connection/GcGameApi.h"
#include "support/loopback/LoopbackGameServer.h"
#include "support/ui/UiLoopbackKit.h"

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

// Drives sign-in and travel over the loopback connection and compares what a listening frame heard
// with what the kit itself kept. The fixture's frame copies each posted event into a global list,
// since its procedure is a plain function with no test object to write to. Each test signs in,
// steps until the wanted event was posted, then reads both sides. The order matters: travel is
// requested after a good login, and the game connection is made from the travel answer's fields.
struct UiKitLoopHeard {
  uint32_t kind, size, result;
  std::u16string account;
};
std::vector<UiKitLoopHeard> g_uiKitLoopHeard;

uint32_t UiKitLoopListenerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_BCAST_POSTED) return FrCallNextProc(msg, p1, p2);
  const auto* rec = reinterpret_cast<const FrPostedRec*>(p1);
  UiKitLoopHeard heard = {rec->words[0], rec->words[2], 0, {}};
  // The payload is read as a login record only if kind and size both fit. Otherwise result stays 0
  // and the account empty, so a result of 0 alone does not prove that a record was read.
  if (rec->words[0] == GC_EVENT_LOGIN && rec->words[2] == sizeof(GcLoginRecord)) {
    const auto* login = static_cast<const GcLoginRecord*>(rec->rest);
    heard.result = login->result;
    // Copied into the entry's own string, so the entry does not depend on the record after the
    // procedure returns.
    heard.account = login->accountName;
  }
  g_uiKitLoopHeard.push_back(heard);
  return 0;
}

class UiKitLoopbackTest : public UiLoopbackKit {
 protected:
  void SetUp() override {
    UiLoopbackKit::SetUp();
    // The list is global and outlives a test, so it must be emptied before the new listener can
    // add to it.
    g_uiKitLoopHeard.clear();
    InContext([this] {
      listener = FrCreate(0, 0, 0, UiKitLoopListenerProc, 0, u"Listener");
      FrListen(listener, FR_BCAST_POSTED);
    });
  }
  std::vector<UiKitLoopHeard> LoginsHeard() const {
    std::vector<UiKitLoopHeard> logins;
    for (const UiKitLoopHeard& h : g_uiKitLoopHeard)
      if (h.kind == GC_EVENT_LOGIN) logins.push_back(h);
    return logins;
  }
  FrId listener = 0;
};

TEST_F(UiKitLoopbackTest, ASignInThroughThePortalReachesAListeningFrame) {
  SignIn();
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  EXPECT_EQ(LastLogin().result, uint32_t(GC_RESULT_OK));
  const std::vector<UiKitLoopHeard> logins = LoginsHeard();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].size, sizeof(GcLoginRecord));
  EXPECT_EQ(logins[0].result, uint32_t(GC_RESULT_OK));
  EXPECT_EQ(logins[0].account, LastLogin().accountName);
  EXPECT_EQ(GcGetCharacterCount(), 2u);
}

TEST_F(UiKitLoopbackTest, AWrongPasswordIsRefusedAndTheFrameHearsTheRefusal) {
  SignIn(kUiKitNewPassword);
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  const std::vector<UiKitLoopHeard> logins = LoginsHeard();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_NE(logins[0].result, uint32_t(GC_RESULT_OK));
  EXPECT_EQ(logins[0].result, LastLogin().result);
}

// The road past the sign-in: the account's travel answer names the rig's
// game server, which takes the connection with the key the answer carried.
TEST_F(UiKitLoopbackTest, TheTravelAnswerLeadsToTheRigsGameServer) {
  SignIn();
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  ASSERT_EQ(LastLogin().result, uint32_t(GC_RESULT_OK));
  InContext([] { GcTravelRequestTo(11, 0, 0, GC_TRAVEL_CURRENT_TERRITORY, u"Tamsin Vale", nullptr, nullptr, 0); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_TRAVEL));
  const GcTravelRecord travel = Last<GcTravelRecord>(GC_EVENT_TRAVEL);
  EXPECT_EQ(travel.result, 0u);
  EXPECT_EQ(travel.wordB, kTravelMap);
  EXPECT_EQ(travel.key, kGameKey);
  // inet_addr answers in network byte order, so the record's address is expected in that order
  // too.
  EXPECT_EQ(travel.address.addr, inet_addr("127.0.0.3"));
  // The answer's words, address and key go on unchanged; a wrong key would show among the server's
  // failures below.
  InContext([&] { GcGameConnect(travel.wordA, travel.wordB, travel.address, travel.key, 0, 0); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_GAME_CONNECT));
  EXPECT_EQ(Last<GcConnectRecord>(GC_EVENT_GAME_CONNECT).result, 0u);
  ASSERT_EQ(GameServer().Greetings().size(), 1u);
  EXPECT_EQ(GameServer().Log().Failures(), std::vector<std::string>{}) << "the greeting's key was the answer's";
  // The sign-in's messages came before the travel request.
  std::vector<uint32_t> ids;
  // Keeps just these two ids, so other messages in between do not matter while their order still
  // does.
  for (const LoopbackMessage& m : ServerLog().Messages())
    if (m.id == 56 || m.id == 41) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{56, 41}));
}

}  // namespace
