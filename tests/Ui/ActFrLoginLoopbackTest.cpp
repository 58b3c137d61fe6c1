// The login frame on the real road: the automatic sign-in through the
// portal stand-in and the loopback authentication server, the connection
// layer's answers driving the sequence, the kit's secrets check over it all.
#include "Ui/ActLoginApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/UiErrorApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/loopback/LoopbackAccount.h"
#include "support/ui/UiKitCore.h"
#include "support/ui/UiLoopbackKit.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class ActFrLoginLoopbackTest : public UiLoopbackKit {
 protected:
  void SetUp() override {
    UiLoopbackKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    // The real calls but the installation's territory: no installation is recorded here.
    hooks_ = ActLoginDefaultHooks();
    hooks_.installedTerritory = []() -> int32_t { return 0; };
    ActLoginSetHooks(&hooks_);
  }
  void TearDown() override {
    ActLoginSetHooks(nullptr);
    prefs_.reset();
    UiLoopbackKit::TearDown();
  }
  // A login frame under a new host, its address filled in and signing in
  // automatically with the kit's password.
  void OpenAndSubmit(FrId* host, FrId* frame) {
    InContext([&] {
      UiKitNotes().clear();
      *host = UiKitHostCreate(0, {1200, 900});
      *frame = FrCreate(*host, 0, 0, ActFrLoginProc, 0, u"Login");
      const FrId page = CtlPageGetPage(FrGetChild(FrGetChild(FrGetChild(*frame, 11), 1), 0), 0);
      CtlEditSetText(FrGetChild(page, 1), kAddress);
      ActFrLoginAutoSubmit(*frame, kUiKitPassword);
    });
  }
  // The frame's own notifications to its parent.
  static std::vector<uint32_t> FrameCodes(FrId host) {
    std::vector<uint32_t> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 0 && n.code >= 6) out.push_back(n.code);
    return out;
  }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
  ActLoginHooks hooks_{};
};

TEST_F(ActFrLoginLoopbackTest, TheAutomaticSignInRunsTheSequenceOnTheRealRoad) {
  FrId host = 0, frame = 0;
  OpenAndSubmit(&host, &frame);
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  ASSERT_EQ(LastLogin().result, 0u);
  // The frame hears the result and runs the steps the account needs (its
  // validation notice, its agreement), each answered as the player would.
  bool signedIn = false;
  std::vector<int32_t> steps;
  for (int step = 0; step < 200 && !signedIn; ++step) {
    InContext([&] {
      signedIn = FrameCodes(host) == std::vector<uint32_t>{ACT_FR_LOGIN_SIGNED_IN};
      if (const FrId validation = FrGetChild(frame, 14)) {
        steps.push_back(14);
        FrNotifyParent(validation, 8, 0, 0);  // no change of address now: on to the agreement
      } else if (const FrId eula = FrGetChild(frame, 10)) {
        steps.push_back(10);
        FrNotifyParent(eula, 6, 17, 0);
      }
    });
  }
  // The loopback account: validation status 2, territory 0 with its current
  // agreement accepted, so no agreement step.
  EXPECT_EQ(steps, (std::vector<int32_t>{14}));
  EXPECT_TRUE(signedIn);
  InContext([&] {
    EXPECT_FALSE(FrIsEnabled(frame));
    EXPECT_FALSE(FrGetChild(FrGetChild(frame, 11), 11)) << "the connecting dialog is gone";
    FrDestroy(host);
  });
}

TEST_F(ActFrLoginLoopbackTest, TheValidationMailIsSentAgainThroughTheServer) {
  FrId host = 0, frame = 0;
  OpenAndSubmit(&host, &frame);
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  // The loopback account awaits its validation: its dialog's second link sends the mail again.
  ASSERT_TRUE(StepUntil([&] {
    bool open = false;
    InContext([&] { open = FrGetChild(frame, 14) != 0; });
    return open;
  }));
  InContext([&] { FrNotifyParent(FrGetChild(FrGetChild(frame, 14), 2), CTL_NOTIFY_MARKUP_LINK_CLICKED, 1, 0); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_VALIDATION));
  InContext([&] {
    EXPECT_FALSE(FrGetChild(frame, 14)) << "sent: the dialog made way for the login dialog";
    EXPECT_TRUE(FrIsVisible(FrGetChild(frame, 11)));
    FrDestroy(host);
  });
}

// A refused login on the real road, as the server answers it (the token
// refused with the code): what the player sees and where the road goes on.
// Code 8 ends the session (logout) and leaves the dialog disabled behind its
// error; code 3039 is shown as 247 with the dialog given back at once. Either
// way, once the error is closed, the next sign-in of the account goes
// through.
TEST_F(ActFrLoginLoopbackTest, ARefusedLoginShowsItsErrorAndTheNextSignInGoesThrough) {
  struct Case {
    uint32_t code, shown;
    bool enabled;  // the login dialog behind the error
  };
  const Case cases[] = {{8, 8, false}, {3039, 247, true}};
  size_t logins = 0;  // the login results the layer posted so far
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The server holds the game account under another name: the portal's
    // token for the kit's account is refused with the code.
    std::string name;
    EditAccount([&](LoopbackAccount& a) {
      name = std::exchange(a.name, "another");
      a.tokenRefusal = c.code;
    });
    FrId host = 0, frame = 0;
    OpenAndSubmit(&host, &frame);
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN, ++logins));
    EXPECT_EQ(LastLogin().result, c.code);
    FrId dialog = 0, error = 0;
    ASSERT_TRUE(StepUntil([&] {
      InContext([&] {
        dialog = FrGetChild(frame, 11);
        error = dialog ? FrGetChild(dialog, 12) : 0;
      });
      return error != 0;
    }));
    InContext([&] {
      UiErrorRecord shown{};
      shown.code = c.shown;
      uint32_t code = 0;
      const wchar* text = UiErrorBuildText(GC_EVENT_LOGIN, &shown, &code);
      Array<wchar> message;
      CtlTextMlGetSourceText(FrGetChild(FrGetChild(error, 0), DLG_MSG_CHILD_VIEW), &message);
      ASSERT_FALSE(message.IsEmpty());
      EXPECT_EQ(std::u16string(message.Data()), std::u16string(UiErrorAppendCode(c.shown, text)));
      EXPECT_EQ(bool(FrIsEnabled(dialog)), c.enabled);
      EXPECT_TRUE(FrameCodes(host).empty()) << "no sign-in reported";
      FrNotifyParent(error, 6, 0, 0);  // the player closes the error
      EXPECT_TRUE(FrIsEnabled(dialog));
    });
    // The account as the portal knows it again: the next sign-in goes through.
    EditAccount([&](LoopbackAccount& a) { a.name = name; });
    InContext([&] { ActFrLoginAutoSubmit(frame, kUiKitPassword); });
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN, ++logins));
    EXPECT_EQ(LastLogin().result, 0u);
    InContext([&] { FrDestroy(host); });
  }
}

}  // namespace
