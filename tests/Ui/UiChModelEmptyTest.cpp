// The character model view when the composite module makes no composite for
// an appearance (the recording agent view never makes one): the request it
// got, and a view that stays empty, draws nothing and refuses item calls
// with a log line instead of reaching the composites.
#include "Client/Character/ChCliApi.h"
#include "Ui/UiChModelApi.h"
#include "support/LogLines.h"
#include "support/MsgRecordedCall.h"
#include "support/TestAssert.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> UiChModelEmptyCalls() {
  std::vector<std::string> out;
  for (const MsgRecordedCall& c : AvRecorder::Get().TakeCalls()) out.push_back(MsgRecordedText(c));
  return out;
}

}  // namespace

TEST(UiChModelEmpty, NoCompositeLeavesAnEmptyViewThatRefusesItems) {
  AvRecorderScope recorder;
  UiChModel* view = UiChModelInit();
  EXPECT_EQ(view->RefCount(), 1);
  const uint32_t appearance = ChCliPackField(3, 2) | ChCliPackField(6, 1);
  LogLines log;
  UiChModelSetAppearance(view, appearance);
  // Full detail with the alternative skeleton, at full resolution.
  EXPECT_EQ(UiChModelEmptyCalls(), std::vector<std::string>{"CpsCreatePlayer 3 0 " + std::to_string(appearance)});
  EXPECT_TRUE(log.Has("no composite model for appearance"));
  EXPECT_EQ(view->appearance, appearance);
  EXPECT_EQ(view->composite, nullptr);
  EXPECT_EQ(view->model, nullptr);

  UiChModelSetItem(view, 5, 1, 0);
  UiChModelResetItems(view);
  UiChModelSetDefaultItems(view, 1, 0);
  UiChModelSetPart(view, 5, 4);
  UiChModelApplyHighlight(view);
  ModelDrawList out(64);
  UiChModelUpdate(view, 0.1f, &out);
  EXPECT_EQ(out.Count(), 0u);
  EXPECT_EQ(UiChModelAppendDrawList(view, &out), 0u);
  EXPECT_EQ(UiChModelGetScale(view), 1.0f);
  EXPECT_TRUE(UiChModelEmptyCalls().empty());
  for (const char* call : {"UiChModelSetItem", "UiChModelResetItems", "UiChModelSetDefaultItems", "UiChModelSetPart"})
    EXPECT_TRUE(log.Has(std::string(call) + ": the view has no composite")) << call;

  // Preconditions that stay: a row above 6, no list.
  EXPECT_XQ_ASSERT(UiChModelSetSequences(view, 7, 0, nullptr), "row above 6");
  EXPECT_XQ_ASSERT(UiChModelAppendDrawList(view, nullptr), "no list");
  EXPECT_XQ_ASSERT(UiChModelSetPart(view, 5, 9), "part above 8");
  EXPECT_EQ(view->parts[4], 0u) << "nothing stored without a composite";
  view->Release();
}
