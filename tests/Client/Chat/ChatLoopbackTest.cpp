// The chat module over real connections: chat lines and relay requests on a
// game connection to the loopback game server, relayed lines and friend
// requests on the authentication connection to the loopback authentication
// server.
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/FriendInternal.h"
#include "Net/Proto/CommMsgApi.h"
#include "support/worldstate/WsLoopback.h"

#include <atomic>
#include <string>

namespace chat_loopback_test {

std::string Quoted(const std::u16string& s) { return "\"" + std::string(s.begin(), s.end()) + "\""; }

std::u16string Letters(size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s += char16_t(u'a' + i % 26);
  return s;
}

// The chat module's relay procedure, counted so that steps can wait for the
// requests the server sent before them.
std::atomic<int> g_relays{0};
int CountedRelay(uint32_t slot) {
  ++g_relays;
  return CommCliOnRelayRequest(slot);
}

class ChatLoopbackTest : public WsLoopbackTest {
 protected:
  void SetUp() override {
    g_relays = 0;
    CommRelaySet(CountedRelay);
    CommCliReset();
    FriendClear();
    WsLoopbackTest::SetUp();
  }
  void TearDown() override {
    WsLoopbackTest::TearDown();
    CommRelaySet(CommCliOnRelayRequest);
    CommCliReset();
    FriendClear();
  }
  static std::function<bool()> Relays(int n) {
    return [n] { return g_relays.load() >= n; };
  }
};

// The road of a chat line: cut on the game connection, whole through the
// authentication server when the game server asks for its slot; slots past
// the ring, empty slots and slots after a reset relay nothing.
TEST_F(ChatLoopbackTest, ALineGoesCutToTheGameServerAndWholeThroughTheRelay) {
  const std::u16string line = Letters(200);
  WsSession s;
  s.Do([&] { CommCliSendChat(line.c_str(), 7); })
      .Expect(106, {{1, "7"}, {2, Quoted(line.substr(0, 137))}})
      .Send(265, {{1, "16"}})
      .Send(265, {{1, "5"}})
      .Send(265, {{1, "0"}})
      // The block's sender marks the reset for the server without a line.
      .Do(
          [] {
            CommCliReset();
            CommCliMsgSend106(0, u"reset");
          },
          Relays(3))
      .Expect(106, {{1, "0"}, {2, "\"reset\""}})
      .Send(265, {{1, "0"}})
      .Do([] { CommCliSendChat(u"again", 0); }, Relays(4))
      .Expect(106, {{1, "0"}, {2, "\"again\""}})
      .Send(265, {{1, "0"}})
      .Do([] {}, Relays(5));
  LoopbackScript relayed;
  relayed.Expect(17, {{1, Quoted(line)}}).Expect(17, {{1, "\"again\""}});
  Run(s, &relayed);
}

// Requests for the server's lists go to the authentication server; the lists
// kept here change at once and send nothing.
TEST_F(ChatLoopbackTest, FriendRequestsReachTheAuthenticationServer) {
  const uint8_t key[FRIEND_KEY_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7};
  const std::string keyHex = "hex:09080706050403020101020304050607";
  WsSession s;
  s.Do([&] {
    FriendSetStatus(2);
    EXPECT_EQ(FriendAdd(u"Local", u"Loc", FRIEND_KIND_LOCAL_A), nullptr);
    EXPECT_EQ(FriendAdd(u"Local", u"Loc", FRIEND_KIND_LOCAL_B), FriendFindByName(u"Loc"));
    FriendAdd(u"Pal Char", u"Pal", FRIEND_KIND_FRIEND);
    EXPECT_EQ(FriendFindByName(u"Pal"), nullptr) << "the server's list changes when it answers";
    FriendAdd(u"Foe Char", u"Foe", FRIEND_KIND_IGNORE);
    // A local entry moves by an add under the new kind, and leaves at once.
    FriendMove(FriendFindByName(u"Loc")->index, FRIEND_KIND_IGNORE);
    EXPECT_EQ(FriendFindByName(u"Loc"), nullptr);
    // A server entry moves, leaves and is renamed by its key.
    const FriendEntry* e = FriendTableAdd(FRIEND_KIND_FRIEND, 1, key, u"Kim", u"Kim Char");
    FriendTableSetAuxValue(e->index, 55);
    FriendMove(e->index, FRIEND_KIND_IGNORE);
    EXPECT_EQ(e->auxValue, 0u) << "a move to the ignore list clears the value first";
    EXPECT_EQ(e->kind, FRIEND_KIND_FRIEND);
    FriendRemove(e->index);
    EXPECT_EQ(FriendRename(e->index, u"Kit"), FRIEND_KIND_FRIEND);
    // Moving to a list kept here goes to the server as 3.
    FriendMove(e->index, FRIEND_KIND_LOCAL_B);
  });
  LoopbackScript requests;
  // Commands 1 and 2 were the travel and the game connection.
  requests.Expect(14, {{1, "2"}})
      .Expect(26, {{1, "3"}, {2, "1"}, {3, "\"Pal Char\""}, {4, "\"Pal\""}})
      .Send(3, {{1, "3"}, {2, "0"}})
      .Expect(26, {{1, "4"}, {2, "2"}, {3, "\"Foe Char\""}, {4, "\"Foe\""}})
      .Send(3, {{1, "4"}, {2, "0"}})
      .Expect(26, {{1, "5"}, {2, "2"}, {3, "\"Local\""}, {4, "\"Loc\""}})
      .Send(3, {{1, "5"}, {2, "0"}})
      .Expect(12, {{1, "6"}, {2, "2"}, {3, keyHex}})
      .Send(3, {{1, "6"}, {2, "0"}})
      .Expect(12, {{1, "7"}, {2, "0"}, {3, keyHex}})
      .Send(3, {{1, "7"}, {2, "0"}})
      .Expect(27, {{1, "8"}, {2, keyHex}, {3, "\"Kit\""}})
      .Send(3, {{1, "8"}, {2, "0"}})
      .Expect(12, {{1, "9"}, {2, "3"}, {3, keyHex}})
      .Send(3, {{1, "9"}, {2, "0"}});
  Run(s, &requests);
}

}  // namespace chat_loopback_test
