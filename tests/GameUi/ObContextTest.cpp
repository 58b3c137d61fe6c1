// The observer context's life: the UI start-up makes the real one (not the
// shell's counting stand-in), a second one and a reset without one are
// callers' faults, and the game context frees it.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

namespace {

class ObContextTest : public GmUiKit {};

TEST_F(ObContextTest, TheUiStartUpMakesTheRealContext) {
  EXPECT_TRUE(ObContextExists());
  EXPECT_EQ(UiNeighbourNullState().obContexts, 0u) << "the stand-in was not called";
  ObContextReset();  // with a context: nothing to do
  EXPECT_XQ_ASSERT(ObContextCreate(), "the observer context exists");
  ObContextDestroy();
  EXPECT_FALSE(ObContextExists());
  EXPECT_XQ_ASSERT(ObContextReset(), "no observer context");
  ObContextCreate();  // as the kit's tear-down expects one
  EXPECT_TRUE(ObContextExists());
}

}  // namespace
