// The check the screens' goldens make that no two texts lie on one spot:
// it must see the lines the frames draw, find a pair that covers each
// other, and pass over what a person cannot see.
#include "Engine/Controls/CtlApi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiTextLines.h"

#include <string>
#include <vector>

namespace {

class UiTextLinesTest : public UiKit {};

TEST_F(UiTextLinesTest, FindsTextsOnOneSpotAmongThoseShown) {
  struct Case {
    const char* what;
    float secondX, secondY;
    bool hideSecond;
    size_t shown, overlaps;
  };
  const Case cases[] = {
      {"side by side", 220, 100, false, 2, 0},
      {"one under the other", 20, 140, false, 2, 0},
      {"the second over the first", 60, 104, false, 2, 1},
      {"over it but hidden", 60, 104, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId first = FrCreate(host, 0, 1, CtlTextProc, 0, nullptr);
    const FrId second = FrCreate(host, 0, 2, CtlTextProc, 0, nullptr);
    FrSetRect(first, {20, 100}, {180, 30});
    FrSetRect(second, {c.secondX, c.secondY}, {180, 30});
    CtlTextSetTextLayout(first, u"Meadow Crossing");
    CtlTextSetTextLayout(second, u"Level 20");
    if (c.hideSecond) FrShow(second, 0);
    Frame();
    const UiTextLines lines;
    Frame();
    EXPECT_EQ(lines.Shown().size(), c.shown);
    const std::vector<std::string> overlaps = lines.Overlaps();
    EXPECT_EQ(overlaps.size(), c.overlaps);
    if (c.overlaps) {
      EXPECT_NE(overlaps[0].find("\"Meadow Crossing\""), std::string::npos) << overlaps[0];
      EXPECT_NE(overlaps[0].find("\"Level 20\""), std::string::npos) << overlaps[0];
    }
    FrDestroy(first);
    FrDestroy(second);
  }
}

}  // namespace
