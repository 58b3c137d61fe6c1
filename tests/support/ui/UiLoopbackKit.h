#pragma once
// The UI kit's sessions against the loopback authentication server, with
// the frames started: the connection layer in a harnessed interactive
// context (real sockets, the connection layer's rig), the frame framework
// started in that context on a capture device, and an account that the
// server and the portal stand-in both know, signed in with the kit's
// password; beside it the loopback game server that the account's travel
// answers name (127.0.0.3 on the authentication server's port, with a key
// it accepts). So a frame that listens to 66 hears the layer's events as a
// screen does, the game events are kept (Events(): include
// support/worldstate/WsEventRecorder.h to read them), and the secrets check
// reads every log line the road writes.
//
//   class SignInTest : public UiLoopbackKit {};
//   TEST_F(SignInTest, X) {
//     SignIn();
//     ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
//   }
// The rig's heavy headers stay in fixture/UiLoopbackKit.cpp (XqUiFixture).
#include "Net/Connection/GcAccountApi.h"
#include "support/ui/UiKitCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

struct LoopbackAccount;
class LoopbackGameServer;
class LoopbackScriptLog;
class UiLoopbackRig;

inline constexpr const char16_t* kUiLoopbackKitAddress = u"kit@accounts.example";
// The map and key of the account's travel answers.
inline constexpr uint32_t kUiLoopbackKitTravelMap = 33;
inline constexpr uint32_t kUiLoopbackKitGameKey = 0x6B17C0DE;
class WsEventRecorder;

class UiLoopbackKit : public ::testing::Test {
 protected:
  // The account "kitacct": two characters, the kit's password at the portal.
  static constexpr const char16_t* kAccount = u"kitacct";
  // A portal account named by an address, as the login dialog takes one,
  // whose one game account is "kitacct" (the kit's password too).
  static constexpr const char16_t* kAddress = kUiLoopbackKitAddress;

  UiLoopbackKit();
  ~UiLoopbackKit() override;
  void SetUp() override;
  void TearDown() override;

  // Runs `fn` inside the interactive context at the next step.
  void InContext(std::function<void()> fn);
  // Steps (waiting real time) until `done` holds; false after 60 s.
  bool StepUntil(const std::function<bool()>& done);
  // Steps until the layer posted `count` events of `code` in all.
  bool StepUntilPostedReal(uint32_t code, size_t count = 1);
  // Starts a sign-in through the portal stand-in, as the login screen does.
  void SignIn(const char16_t* password = kUiKitPassword);
  // Changes the server's account "kitacct" before a sign-in (masks, upgrades).
  void EditAccount(const std::function<void(LoopbackAccount&)>& edit);
  // The last login record (event 14) the layer posted.
  GcLoginRecord LastLogin() const { return Last<GcLoginRecord>(GC_EVENT_LOGIN); }
  // The bytes of the last event of `code` the layer posted (empty when none),
  // and the record they hold (zero when none or of another size).
  std::vector<uint8_t> LastPosted(uint32_t code) const;
  template <class R>
  R Last(uint32_t code) const {
    R r{};
    const std::vector<uint8_t> bytes = LastPosted(code);
    if (bytes.size() == sizeof r) memcpy(&r, bytes.data(), sizeof r);
    return r;
  }
  // Every message the authentication server received (support/loopback/LoopbackScript.h).
  LoopbackScriptLog& ServerLog();
  // The game server the account's travel answers name: its script, the
  // greetings it took and what it received (support/loopback/LoopbackGameServer.h).
  LoopbackGameServer& GameServer();
  static constexpr uint32_t kTravelMap = kUiLoopbackKitTravelMap;
  static constexpr uint32_t kGameKey = kUiLoopbackKitGameKey;

  WsEventRecorder& Events() { return *events_; }

 private:
  std::unique_ptr<WsEventRecorder> events_;
  std::unique_ptr<UiLoopbackRig> rig_;
  std::unique_ptr<UiKitSecretWatch> secrets_;
};
