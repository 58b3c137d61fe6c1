#pragma once
// The UI kit's sessions against the loopback authentication server, with
// the frames started: the connection layer in a harnessed interactive
// context (real sockets, the connection layer's rig), the frame framework
// started in that context on a capture device, the server's account table
// signed in through the portal stand-in with the kit's password. So a frame
// that listens to 66 hears the layer's events as a screen does, the game
// events are kept (events), and the secrets check reads every log line the
// road writes.
//
//   class SignInTest : public UiLoopbackKit {};
//   TEST_F(SignInTest, X) {
//     InContext([] { MyScreenSignsIn(); });
//     ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
//   }
#include "Base/rtl/HandleApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Host/Portal/HostPortalApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcPortalApi.h"
#include "Net/Connection/GcRig.h"
#include "support/graphics/GrCapture.h"
#include "support/loopback/LoopbackAccount.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/ui/UiKitCore.h"
#include "support/worldstate/WsEventRecorder.h"

#include <memory>

class UiLoopbackKit : public GcServedRigTest {
 protected:
  // The account the server and the portal stand-in know: "kitacct" with the
  // kit's password, two characters.
  static constexpr const char16_t* kAccount = u"kitacct";

  void SetUp() override {
    GcServedRigTest::SetUp();
    HostPortalTestReset();
    secrets = std::make_unique<UiKitSecretWatch>();
    LoopbackAccount a;
    a.name = "kitacct";
    a.characters = {{"Tamsin Vale", {0xB1}, {1, 2}, 7}, {"Oren Ash", {0xB2}, {}, 8}};
    a.portalTokens = true;
    table = std::make_shared<LoopbackAccountTable>(a);
    HostPortalAccount portal;
    portal.name = kAccount;
    portal.password = kUiKitPassword;
    portal.gameAccounts = {kAccount};
    HostPortalSetAccounts({portal});
    LoopbackAuthOptions options;
    options.account = table;
    server = std::make_unique<LoopbackAuthServer>(options);
    std::string error;
    ASSERT_TRUE(server->Start("127.0.0.1", 0, &error)) << error;
    gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
    capture = std::make_unique<GrCapture>();
    Start(server->Port());
    ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));
    InContext([this] {
      device = GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr);
      GrDeviceSetMode(device, 2);
      GrDeviceCommitOptions(device);
      FrStartup(device);
      events.Start();
    });
  }
  void TearDown() override {
    if (m_started && device) {
      InContext([this] {
        events.Stop();
        FrShutdown();
        HandleClose(device);
      });
    }
    device = nullptr;
    Stop();
    if (server) server->Stop();
    capture.reset();
    for (const std::string& line : secrets->leaks) ADD_FAILURE() << "a secret reached the log: " << line;
    secrets.reset();
    GcServedRigTest::TearDown();
    HostPortalTestReset();
  }

  // Signs in through the portal stand-in with the kit's password, as the
  // login screen does, and waits for the login result (event 14).
  void SignIn(const char16_t* password = kUiKitPassword) {
    InContext([password] { GcLoginPortal(kAccount, password, nullptr, nullptr); });
  }
  // The last login record the layer posted.
  GcLoginRecord LastLogin() const {
    GcLoginRecord r{};
    for (const PostedEvent& e : harness.Posted())
      if (e.code == GC_EVENT_LOGIN && e.bytes.size() == sizeof r) memcpy(&r, e.bytes.data(), sizeof r);
    return r;
  }

  std::shared_ptr<LoopbackAccountTable> table;
  std::unique_ptr<LoopbackAuthServer> server;
  std::unique_ptr<GrCapture> capture;
  std::unique_ptr<UiKitSecretWatch> secrets;
  HGrDevice device = nullptr;
  WsEventRecorder events;
};
