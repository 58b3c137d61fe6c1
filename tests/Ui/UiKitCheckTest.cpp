// The kit's own records and checks: game events and sound kept, the start
// scope undone after a test, and the password check failing a test that
// logs one of the kit's passwords.
#include "Platform/Pr/ParamApi.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsEventRecorder.h"
#include "support/worldstate/WsSound.h"

#include <gtest/gtest-spi.h>

#include <cstdlib>

namespace {

// Tests the kit's own helpers: sent game events and started sound can be read back from its
// records, a start scope changes parameters, environment and driver services only while it lives,
// and the password check reports a logged password. The secrets test widens access to that check
// through a subclass, so that it can run it by hand.
class UiKitRecordsTest : public UiKit {};

TEST_F(UiKitRecordsTest, GameEventsAreKeptAsSent) {
  GameEvtSend<GameEvtAgentViewDestroyed>(77);
  ASSERT_EQ(Events().Of<GameEvtAgentViewDestroyed>().size(), 1u);
  EXPECT_EQ(Events().Of<GameEvtAgentViewDestroyed>()[0]->Value(), 77u);
}

TEST_F(UiKitRecordsTest, SoundStartsOnTheRecordingDevices) {
  EXPECT_TRUE(Sound().Log().empty());
  Sound().Start();
  EXPECT_FALSE(Sound().Log().empty());
}

TEST(UiKitStart, TheStartSpecHoldsForTheScopeAndIsUndoneAfter) {
  // Copied into a string, as the pointer getenv gives may go stale once HOME is changed.
  const std::string home = getenv("HOME");
  UiKitStartSpec spec;
  spec.flags = {{PARAM_WINDOWED, 1}, {PARAM_OLDFOV, 1}};
  spec.strings = {{PARAM_CHARACTER, u"Tamsin Vale"}};
  spec.lang = "de_DE.UTF-8";
  spec.territory = 2;
  spec.settings.volMaster = 40;
  {
    UiKitStartScope start(spec);
    EXPECT_EQ(ParamGetFlag(PARAM_WINDOWED), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_OLDFOV), 1u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_CHARACTER)), u"Tamsin Vale");
    EXPECT_EQ(std::string(getenv("LANG")), "de_DE.UTF-8");
    EXPECT_EQ(ExeDriverGetServices()->inGetTerritory(), 2);
    // A find anchored at position 0 is a prefix test: HOME must start with the scope's own path.
    EXPECT_EQ(std::string(getenv("HOME")).rfind(start.Home(), 0), 0u);
    EXPECT_EQ(start.Settings().volMaster, 40);
  }
  EXPECT_EQ(std::string(getenv("HOME")), home);
  EXPECT_EQ(ParamGetFlag(PARAM_WINDOWED), 0u);
  // Compares the function pointers, so a leftover hook fails even if it returns the default's
  // number.
  EXPECT_EQ(ExeDriverGetServices()->inGetTerritory, ExeDriverDefaultServices()->inGetTerritory);
}

class UiKitSecretsTest : public UiKit {
 public:
  void RunCheck() { UiKit::CheckSecrets(); }
};

TEST_F(UiKitSecretsTest, TheCheckFailsATestThatLogsAPassword) {
  LogMsgW(2, u"LoginSubmit (%s): refused", kUiKitCode);
  LogMsg(3, "nothing secret here");
  ASSERT_EQ(secrets->leaks.size(), 1u);
  // EXPECT_NONFATAL_FAILURE runs its statement in a static function, where neither this nor a
  // local variable can be reached, only a static one.
  static UiKitSecretsTest* self;
  self = this;
  EXPECT_NONFATAL_FAILURE(self->RunCheck(), "a secret reached the log: LoginSubmit (KitCode-481516): refused");
  EXPECT_TRUE(secrets->leaks.empty());
}

}  // namespace
