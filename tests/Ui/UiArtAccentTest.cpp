// The accent beside a frame's first text line, for text styles of two line
// heights.
#include "Ui/UiArtDrawApi.h"

#include "support/ui/UiKit.h"

#include <algorithm>
#include <vector>

namespace {

class UiArtAccentTest : public UiKit {
 protected:
  // The first texel of the first model of a frame's layer.
  static uint32_t UiAccentTexel(FrId frame, uint32_t layer) {
    const std::vector<HGrModel> models = LayerModels(frame, layer);
    if (models.empty()) return 0;
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> texels = ModelTexels(models[0], &w, &h);
    return texels.empty() ? 0 : texels[0];
  }
};

TEST_F(UiArtAccentTest, BesideTheFirstTextLine) {
  // The accent's own colour, drawn as a plain rectangle (each art file is one colour).
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_ACCENT, name);
  Script(0, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    const FrRect r = {0, 0, 16, 16};
    const uint32_t size[2] = {16, 16}, offset[2] = {0, 0};
    FrAddTexturedRect(msg->frameId, &r, name, size, offset, size, 7, 0, 2, nullptr);
    return 0u;
  });
  const FrId plain = Create(host, 0);
  FrSetRect(plain, {300, 300}, {16, 16});
  Frame();
  const uint32_t accent = UiAccentTexel(plain, 2);
  ASSERT_NE(accent, 0u);

  UseTestFont(0, 0, 1, 32);
  Style(1, 1);
  const FrId frame = FrCreate(host, 0, 0, UiPanelAccentProc, 0, u"Accent");
  FrSetRect(frame, {10, 10}, {200, 100});
  struct Case {
    uint32_t style;
    float baseline;  // the client top (100) less the style's line height
  };
  const Case cases[] = {{0, 80}, {1, 68}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    FrSetTextStyle(frame, c.style);
    FrInvalidate(frame);
    Frame();
    // The line a text of the frame is laid out on.
    Array<FrTextLine> lines(1);
    FrTextLayoutOut out = {FR_TEXT_OUT_LINES, nullptr, nullptr, &lines, nullptr, 0};
    const float client[4] = {0, 0, 200, 100};
    FrLayoutText(frame, u"Text", 4, client, 0, -1, 0, 0, &out, nullptr);
    ASSERT_EQ(lines.Count(), 1u);
    EXPECT_EQ(lines[0].bottom, c.baseline);
    ASSERT_EQ(LayerModels(frame, 4).size(), 1u);
    EXPECT_EQ(UiAccentTexel(frame, 4), accent);
    const std::vector<FrKitVertex> v = ModelVertices(LayerModels(frame, 4)[0]);
    float left = v[0].x, right = v[0].x, low = v[0].y, high = v[0].y;
    for (const FrKitVertex& p : v) {
      left = std::min(left, p.x), right = std::max(right, p.x);
      low = std::min(low, p.y), high = std::max(high, p.y);
    }
    EXPECT_EQ(left, lines[0].left - 16);
    EXPECT_EQ(right, lines[0].left);
    EXPECT_EQ(low, c.baseline - 4);
    EXPECT_EQ(high, c.baseline + 12);
  }
  FrDestroy(frame);
  FrDestroy(plain);
}

}  // namespace
