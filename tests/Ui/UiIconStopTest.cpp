// The UI's stop empties the icon caches and releases the decoration sheet,
// while the renderer still runs: nothing of them is left for the exit.
#include "Base/rtl/HandleApi.h"
#include "Ui/UiIconApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiStartKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

namespace {

using UiIconStopTest = UiStartKit;

TEST_F(UiIconStopTest, StopLeavesNoIconBehind) {
  AvRecorderScope recorder;
  Begin({UiStartMode32(1024, 768, 60)});
  ExeClientSettings settings = {};
  ASSERT_TRUE(UiStart(&settings));
  HandleClose(UiIconGetItem(5));
  UiIconCreateImageList();
  UiStop();
  HandleClose(UiIconGetItem(5));
  EXPECT_EQ(recorder->CallsOf("CpsLoadItemUiTexture").size(), 2u) << "the stop emptied the cache";
  UiIconCreateImageList();  // the sheet went with the stop: a new one is no second one
  UiIconReleaseAll();
}

}  // namespace
