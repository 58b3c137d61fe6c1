// The login frame on the real road: the automatic sign-in through the
// portal stand-in and the loopback authentication server, the connection
// layer's answers driving the sequence, the kit's secrets check over it all.
#include "Ui/ActLoginApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiKitCore.h"
#include "support/ui/UiLoopbackKit.h"

#include <memory>
#include <vector>

namespace {

class ActFrLoginLoopbackTest : public UiLoopbackKit {
 protected:
  // The frame's own notifications to its parent.
  static std::vector<uint32_t> FrameCodes(FrId host) {
    std::vector<uint32_t> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 0 && n.code >= 6) out.push_back(n.code);
    return out;
  }
};

TEST_F(ActFrLoginLoopbackTest, TheAutomaticSignInRunsTheSequenceOnTheRealRoad) {
  PrDefaultsScope prefs;
  // The real calls but the installation's territory: no installation is recorded here.
  ActLoginHooks hooks = ActLoginDefaultHooks();
  hooks.installedTerritory = []() -> int32_t { return 0; };
  ActLoginSetHooks(&hooks);
  struct Restore {
    ~Restore() { ActLoginSetHooks(nullptr); }
  } restore;
  FrId host = 0, frame = 0;
  InContext([&] {
    UiKitNotes().clear();
    host = UiKitHostCreate(0, {1200, 900});
    frame = FrCreate(host, 0, 0, ActFrLoginProc, 0, u"Login");
    const FrId page = CtlPageGetPage(FrGetChild(FrGetChild(FrGetChild(frame, 11), 1), 0), 0);
    CtlEditSetText(FrGetChild(page, 1), kAddress);
    ActFrLoginAutoSubmit(frame, kUiKitPassword);
  });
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
  // The loopback account: validation status 2, territory 12 (beyond the
  // agreements' table, so no agreement step).
  EXPECT_EQ(steps, (std::vector<int32_t>{14}));
  EXPECT_TRUE(signedIn);
  InContext([&] {
    EXPECT_FALSE(FrIsEnabled(frame));
    EXPECT_FALSE(FrGetChild(FrGetChild(frame, 11), 11)) << "the connecting dialog is gone";
    FrDestroy(host);
  });
}

TEST_F(ActFrLoginLoopbackTest, TheValidationMailIsSentAgainThroughTheServer) {
  PrDefaultsScope prefs;
  ActLoginHooks hooks = ActLoginDefaultHooks();
  hooks.installedTerritory = []() -> int32_t { return 0; };
  ActLoginSetHooks(&hooks);
  struct Restore {
    ~Restore() { ActLoginSetHooks(nullptr); }
  } restore;
  FrId host = 0, frame = 0;
  InContext([&] {
    UiKitNotes().clear();
    host = UiKitHostCreate(0, {1200, 900});
    frame = FrCreate(host, 0, 0, ActFrLoginProc, 0, u"Login");
    const FrId page = CtlPageGetPage(FrGetChild(FrGetChild(FrGetChild(frame, 11), 1), 0), 0);
    CtlEditSetText(FrGetChild(page, 1), kAddress);
    ActFrLoginAutoSubmit(frame, kUiKitPassword);
  });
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

}  // namespace
