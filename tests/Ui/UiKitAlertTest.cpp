// The UI kit's queued alert answers: each alert the program raises takes the
// next answer as input to its window, and one with none left ends unanswered.
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Ui/AlertApi.h"
#include "support/graphics/GrFixture.h"
#include "support/ui/UiKitCore.h"

#include <string>
#include <vector>

namespace {

class UiKitAlertTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    HostTestSetScreenSize(1024, 768);
    OsInputTestReset();
  }
  void TearDown() override {
    OsInputTestReset();
    GrFixture::TearDown();
  }
  // The lines the alerts logged for want of an answer since the last call.
  size_t UnansweredLines() {
    size_t n = 0;
    for (const std::string& line : TakeLog())
      if (line.find("AlertAsk:") != std::string::npos || line.find("AlertShow:") != std::string::npos) ++n;
    return n;
  }
};

TEST_F(UiKitAlertTest, EachAlertTakesTheNextAnswer) {
  struct Case {
    const char* name;
    std::vector<UiKitAlertAnswer> answers;
    uint32_t got;       // AlertAsk's answer
    bool answered;      // false: the window went away unanswered
  };
  const Case cases[] = {
      {"OK answers Yes", {UiKitAlertAnswer::Ok}, 1, true},
      {"No", {UiKitAlertAnswer::No}, 0, true},
      {"closed by the system", {UiKitAlertAnswer::Close}, 0, false},
      {"nothing queued", {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiKitAlertAnswers alerts;
    alerts.queued.assign(c.answers.begin(), c.answers.end());
    TakeLog();
    EXPECT_EQ(AlertAsk("The message", "The question?", 1), c.got);
    EXPECT_EQ(UnansweredLines(), c.answered ? 0u : 1u);
    EXPECT_EQ(alerts.raised, 1u);
    EXPECT_TRUE(alerts.queued.empty());
  }
}

TEST_F(UiKitAlertTest, AnswersAreTakenInOrderAcrossAlerts) {
  UiKitAlertAnswers alerts;
  alerts.queued = {UiKitAlertAnswer::No, UiKitAlertAnswer::Ok, UiKitAlertAnswer::Ok};
  TakeLog();
  EXPECT_EQ(AlertAsk("First", "Well?", 1), 0u);
  AlertShow("Second", 1);
  EXPECT_EQ(AlertAsk("Third", "Well?", 1), 1u);
  EXPECT_EQ(UnansweredLines(), 0u);
  EXPECT_EQ(alerts.raised, 3u);
  EXPECT_TRUE(alerts.queued.empty());
}

}  // namespace
