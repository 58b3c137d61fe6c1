// The download dialogs: painters on chosen pixels, pictures, input and focus.
#include "Archive/DnDlgApi.h"

#include "Base/compress/CmpApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture of w x h filled with one colour (blue, green, red).
struct Canvas {
  uint32_t width, height;
  std::vector<uint8_t> pixels;
  DnPaint paint{};
  Canvas(uint32_t w, uint32_t h, uint8_t b = 100, uint8_t g = 100, uint8_t r = 100)
      : width(w), height(h), pixels(size_t(w) * h * 3) {
    for (size_t i = 0; i < pixels.size(); i += 3) {
      pixels[i] = b;
      pixels[i + 1] = g;
      pixels[i + 2] = r;
    }
    DnDlgBeginPaint(&paint, nullptr, pixels.data(), w, h);
  }
  // As blue | green << 8 | red << 16.
  uint32_t At(int32_t x, int32_t y) const {
    const uint8_t* p = &pixels[(size_t(y) * width + uint32_t(x)) * 3];
    return p[0] | p[1] << 8 | p[2] << 16;
  }
  void Draw(DnCtl* ctl) {
    DnCtlPaint(nullptr, &paint, ctl);
    DnCtlDestroy(ctl);
  }
};

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return DnRgba(r, g, b) & 0xFFFFFF; }

uint8_t Blend(uint32_t old, uint32_t value, uint32_t a) { return uint8_t((old * (255 - a) + value * a + 128) / 255); }

TEST(DnPaint, BlendRoundsAndClips) {
  struct Case {
    uint32_t alpha;
    uint8_t old, value;
  };
  const Case cases[] = {{0, 100, 200}, {255, 100, 200}, {128, 100, 201}, {240, 17, 128}, {1, 255, 0}};
  for (const Case& c : cases) {
    Canvas canvas(8, 8, c.old, c.old, c.old);
    // Partly outside the picture: only the inside is touched.
    DnDlgBlendRect(&canvas.paint, {-5, 2, 4, 100}, DnRgba(c.value, c.value, c.value, c.alpha));
    uint8_t want = Blend(c.old, c.value, c.alpha);
    EXPECT_EQ(canvas.At(0, 2), Rgb(want, want, want)) << c.alpha;
    EXPECT_EQ(canvas.At(3, 7), Rgb(want, want, want));
    EXPECT_EQ(canvas.At(4, 2), Rgb(c.old, c.old, c.old));  // right edge excluded
    EXPECT_EQ(canvas.At(0, 1), Rgb(c.old, c.old, c.old));
  }
}

TEST(DnPaint, RaisedButtons) {
  // Face (100, 150, 230): +64 clamps the red channel; -64 for the dark edges.
  const uint32_t face = DnRgba(230, 150, 100);
  const uint32_t light = Rgb(255, 214, 164), dark = Rgb(166, 86, 36), pressedLight = dark;
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t light, darkWidth;
    uint32_t lightColour;
    bool border;
  };
  const Case cases[] = {
      {"normal", 0, 1, 2, light, false},
      {"pressed", DN_CTL_PRESSED, 2, 2, pressedLight, false},
      {"default look", DN_CTL_DEFAULT_LOOK, 1, 2, light, true},
      {"default look pressed", DN_CTL_DEFAULT_LOOK | DN_CTL_PRESSED, 1, 1, pressedLight, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(40, 30, 0, 0, 0);
    DnCtl* button = DnCtlButton(1, {5, 5, 35, 25}, face, DnRgba(0, 0, 0), 0, "");
    button->flags |= c.flags;
    canvas.Draw(button);
    int32_t inset = c.border ? 1 : 0;
    if (c.border) {
      EXPECT_EQ(canvas.At(5, 15), 0u);    // the black border
      EXPECT_EQ(canvas.At(20, 24), 0u);
    }
    int32_t left = 5 + inset, top = 5 + inset, right = 35 - inset, bottom = 25 - inset;
    // Light edges of their width, then the face.
    EXPECT_EQ(canvas.At(left + c.light - 1, 15), c.lightColour);
    EXPECT_EQ(canvas.At(20, top + c.light - 1), c.lightColour);
    EXPECT_EQ(canvas.At(left + c.light, 15), face & 0xFFFFFF);
    // Dark edges of their width.
    EXPECT_EQ(canvas.At(right - c.darkWidth - 1, 15), face & 0xFFFFFF);
    EXPECT_EQ(canvas.At(right - c.darkWidth, 15), dark);
    EXPECT_EQ(canvas.At(right - 1, 15), dark);
    EXPECT_EQ(canvas.At(right - c.darkWidth - 1, bottom - c.darkWidth - 1), face & 0xFFFFFF);
    EXPECT_EQ(canvas.At(20, bottom - c.darkWidth), dark);
    EXPECT_EQ(canvas.At(20, bottom - 1), dark);
    EXPECT_EQ(canvas.At(4, 15), 0u);  // nothing outside
  }
}

TEST(DnPaint, FocusRectangleOnlyOnButtonsLargerThan8) {
  struct Case {
    DnRect rect;
    bool dotted;
  };
  const Case cases[] = {{{0, 0, 20, 16}, true}, {{0, 0, 9, 9}, true}, {{0, 0, 8, 20}, false}, {{0, 0, 20, 8}, false}};
  for (const Case& c : cases) {
    Canvas canvas(24, 24, 0, 0, 0);
    DnCtl* button = DnCtlButton(1, c.rect, DnRgba(200, 200, 200), DnRgba(0, 0, 0), 0, "");
    button->flags |= DN_CTL_FOCUSED;
    canvas.Draw(button);
    // The dotted rectangle sits 4 pixels in: every other pixel black from its corner.
    int32_t black = 0;
    for (int32_t x = 4; x < c.rect.right - 4; ++x) black += canvas.At(x, 4) == 0;
    EXPECT_EQ(black, c.dotted ? (c.rect.right - 8 + 1) / 2 : 0) << c.rect.right << "x" << c.rect.bottom;
    if (c.dotted && c.rect.right == 20) {  // the larger one: its left side too
      EXPECT_EQ(canvas.At(4, 4), 0u);
      EXPECT_NE(canvas.At(5, 4), 0u);
      EXPECT_EQ(canvas.At(4, 6), 0u);
      EXPECT_NE(canvas.At(4, 5), 0u);
    }
  }
}

TEST(DnPaint, ControlsUnder2PixelsDrawNothing) {
  for (DnRect r : {DnRect{2, 2, 3, 10}, DnRect{2, 2, 10, 3}, DnRect{5, 5, 5, 5}}) {
    Canvas canvas(12, 12, 9, 9, 9);
    std::vector<uint8_t> before = canvas.pixels;
    canvas.Draw(DnCtlButton(1, r, DnRgba(200, 0, 0), 0, 0, "x"));
    canvas.Draw(DnCtlFill(r, DnRgba(0, 200, 0)));
    EXPECT_EQ(canvas.pixels, before);
  }
}

TEST(DnPaint, OutlineIsTwoPixelsBlendedOnce) {
  Canvas canvas(20, 20, 0, 0, 0);
  canvas.Draw(DnCtlOutline({2, 3, 18, 17}, DnRgba(200, 100, 50, 128)));
  const uint32_t edge = Rgb(Blend(0, 200, 128), Blend(0, 100, 128), Blend(0, 50, 128));
  for (auto [x, y] : {std::pair{2, 3}, {3, 4}, {17, 16}, {16, 15}, {2, 16}, {17, 3}, {10, 4}, {3, 10}}) {
    EXPECT_EQ(canvas.At(x, y), edge) << x << "," << y;  // corners too: blended once
  }
  EXPECT_EQ(canvas.At(4, 5), 0u);
  EXPECT_EQ(canvas.At(15, 14), 0u);
  EXPECT_EQ(canvas.At(1, 3), 0u);
}

TEST(DnPaint, ProgressBar) {
  struct Case {
    uint32_t value;
    int32_t end;  // first column left alone
  };
  // Width 100 from x = 10: left + width x value / 4096.
  const Case cases[] = {{0, 10}, {4096, 110}, {2048, 60}, {4095, 109}, {41, 11}, {40, 10}, {9000, 110}};
  for (const Case& c : cases) {
    Canvas canvas(120, 4, 0, 0, 0);
    canvas.Draw(DnCtlProgress(1, {10, 0, 110, 4}, DnRgba(70, 70, 70), c.value));
    if (c.end > 10) EXPECT_EQ(canvas.At(c.end - 1, 2), Rgb(70, 70, 70)) << c.value;
    EXPECT_EQ(canvas.At(c.end, 2), 0u) << c.value;
  }
}

TEST(DnPaint, PercentBar) {
  struct Case {
    uint32_t value;
    int32_t end;  // first inner column left alone
  };
  // Rect (0, 0)-(57, 10): inner fill from 2 to min(2 + (53 x value + 50) / 100, 55).
  const Case cases[] = {{0, 2}, {1, 3}, {50, 29}, {99, 54}, {100, 55}, {150, 55}};
  for (const Case& c : cases) {
    Canvas canvas(60, 10, 0, 0, 0);
    canvas.Draw(DnCtlPercent(2, {0, 0, 57, 10}, DnRgba(70, 70, 70), DnRgba(224, 224, 224), c.value));
    EXPECT_EQ(canvas.At(0, 5), Rgb(70, 70, 70));  // the outline
    EXPECT_EQ(canvas.At(56, 5), Rgb(70, 70, 70));
    if (c.end > 2) EXPECT_EQ(canvas.At(c.end - 1, 5), Rgb(70, 70, 70)) << c.value;
    if (c.end < 55) EXPECT_EQ(canvas.At(c.end, 5), 0u) << c.value;
    EXPECT_EQ(canvas.At(57, 5), 0u);
  }
}

TEST(DnPaint, StripesRepeatFromTheLeftEdge) {
  Canvas canvas(12, 3, 0, 0, 0);
  canvas.Draw(DnCtlStripes({-3, 0, 12, 2}, DN_STRIPE_COLOURS, 4));
  // From x = -3 the list runs 115, 115, 125, 125: x = 0 is its fourth entry.
  const uint32_t a = Rgb(115, 115, 115), b = Rgb(125, 125, 125);
  const uint32_t want[12] = {b, a, a, b, b, a, a, b, b, a, a, b};
  for (int32_t x = 0; x < 12; ++x) {
    EXPECT_EQ(canvas.At(x, 0), want[x]) << x;
    EXPECT_EQ(canvas.At(x, 1), want[x]) << x;
    EXPECT_EQ(canvas.At(x, 2), 0u);
  }
  EXPECT_XQ_ASSERT(DnCtlStripes({0, 0, 1, 1}, DN_STRIPE_COLOURS, 0), "no colours");
}

TEST(DnPaint, ShineBand) {
  // Base (100), low (50), bright (113): each step of k adds 1 to each channel.
  const uint32_t bright = DnRgba(113, 113, 113), low = DnRgba(50, 50, 50), base = DnRgba(100, 100, 100);
  struct Case {
    int32_t x, y;
    uint8_t before, after;
  };
  // m = 200: the band is 72 < d < 200, brightest on d = 136.
  const Case cases[] = {
      {136, 0, 80, 80 + 63},  // the middle line: k = 63
      {100, 36, 80, 143},     // the same line lower down
      {146, 0, 80, 80 + 53},  // 10 off the middle
      {199, 0, 80, 80},       // d = 199: |d - 136| >= 63, k = 0
      {73, 0, 80, 80},        // d = 73: k = 0
      {72, 0, 80, 80},        // outside the band
      {136, 0, 101, 101},     // above the base colour: untouched
      {136, 0, 49, 49},       // below the low colour: untouched
      {136, 0, 100, 163},     // the limits belong to the range
      {136, 0, 50, 113},
  };
  for (const Case& c : cases) {
    Canvas canvas(220, 40, c.before, c.before, c.before);
    canvas.Draw(DnCtlShine(1, {0, 0, 220, 40}, bright, low, base, 200));
    EXPECT_EQ(canvas.At(c.x, c.y), Rgb(c.after, c.after, c.after)) << c.x << "," << c.y << " from " << int(c.before);
  }
}

// ---- BC1 and pictures ----------------------------------------------------------

TEST(DnBc1, HandComputedBlocks) {
  // Four colours: c0 = pure red (0xF800) > c1 = pure blue (0x001F).
  const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0b11100100, 0, 0, 0xFF};
  uint32_t px[16];
  DnDecodeBc1(four, px);
  EXPECT_EQ(px[0], DnRgba(255, 0, 0));
  EXPECT_EQ(px[1], DnRgba(0, 0, 255));
  EXPECT_EQ(px[2], DnRgba(170, 0, 85));  // (2 x 255 + 0 + 1) / 3, (0 + 2 x 255 + 1) / 3 = 170, 85
  EXPECT_EQ(px[3], DnRgba(85, 0, 170));
  EXPECT_EQ(px[12], DnRgba(85, 0, 170));
  // Three colours and transparency: c0 = 0x0841 (8, 8, 8 after expansion) <= c1 = 0x8410.
  const uint8_t three[8] = {0x41, 0x08, 0x10, 0x84, 0b11100100, 0, 0, 0};
  DnDecodeBc1(three, px);
  EXPECT_EQ(px[0], DnRgba(8, 8, 8));       // r 1, g 2, b 1 with their top bits repeated
  EXPECT_EQ(px[1], DnRgba(132, 130, 132));  // r 16 -> 132, g 32 -> 130, b 16 -> 132
  EXPECT_EQ(px[2], DnRgba(70, 69, 70));     // (a + b + 1) / 2
  EXPECT_EQ(px[3], 0u);                     // transparent
  EXPECT_EQ(px[4], DnRgba(8, 8, 8));
}

// Random blocks against the reference decoder: end colours and the
// transparent entry exact; middle colours within 1, since the reference
// rounds them otherwise than (2a + b + 1) / 3.
TEST(DnBc1, RandomBlocksAgainstTheReference) {
  std::mt19937 random(7);
  int modes[2] = {0, 0};
  for (int n = 0; n < 4000; ++n) {
    uint8_t block[8];
    for (uint8_t& b : block) b = uint8_t(random());
    if (n % 7 == 0) block[2] = block[0], block[3] = block[1];  // equal end colours
    uint32_t ours[16];
    DnDecodeBc1(block, ours);
    uint8_t theirs[64];
    squish::Decompress(theirs, block, squish::kDxt1);
    uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    ++modes[c0 > c1];
    for (int i = 0; i < 16; ++i) {
      uint32_t index = (uint32_t(block[4 + i / 4]) >> (2 * (i % 4))) & 3;
      const uint8_t* t = theirs + 4 * i;
      const uint32_t o = ours[i];
      uint8_t rgba[4] = {uint8_t(o >> 16), uint8_t(o >> 8), uint8_t(o), uint8_t(o >> 24)};
      bool transparent = c0 <= c1 && index == 3;
      int tolerance = index >= 2 && !transparent ? 1 : 0;
      for (int k = 0; k < 3; ++k) {
        if (transparent) break;  // the colour of a transparent entry is free
        ASSERT_LE(std::abs(int(rgba[k]) - int(t[k])), tolerance) << "block " << n << " pixel " << i;
      }
      ASSERT_EQ(rgba[3], t[3]) << "block " << n << " pixel " << i;
    }
  }
  EXPECT_GT(modes[0], 500);  // both modes met
  EXPECT_GT(modes[1], 500);
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& blocks) {
  std::vector<uint8_t> out(blocks.size());
  uint32_t size = 0;
  CmpCompress(out.data(), &size, blocks.data(), uint32_t(blocks.size()), nullptr, 0, 0);
  out.resize(size);
  return out;
}

// Blocks of one colour each (c0 = c1 = the colour, all indices 0), the
// block at (1, 0) of an 8 x 4 picture transparent.
std::vector<uint8_t> TwoBlocks() {
  return {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0,                       // blue
          0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};           // index 3 of c0 <= c1: transparent
}

TEST(DnPicture, TiledInWholeBlocksTransparentLeftAlone) {
  std::vector<uint8_t> packed = Pack(TwoBlocks());
  DnPicture picture = {8, 4, uint32_t(packed.size()), packed.data(), 16};
  // The control is 14 x 9: three whole blocks across, two down; the rest is cut.
  Canvas canvas(20, 12, 7, 7, 7);
  canvas.Draw(DnCtlPicture({1, 1, 15, 10}, picture, false));
  const uint32_t blue = Rgb(0, 0, 255), grey = Rgb(7, 7, 7);
  EXPECT_EQ(canvas.At(1, 1), blue);
  EXPECT_EQ(canvas.At(4, 4), blue);
  EXPECT_EQ(canvas.At(5, 1), grey);   // the transparent block
  EXPECT_EQ(canvas.At(9, 8), blue);   // the picture repeats
  EXPECT_EQ(canvas.At(13, 8), grey);  // the fourth column of blocks is not whole
  EXPECT_EQ(canvas.At(1, 9), grey);   // nor the third row
  EXPECT_EQ(canvas.At(0, 0), grey);
}

TEST(DnPicture, MultipliedAndBroken) {
  std::vector<uint8_t> packed = Pack(TwoBlocks());
  DnPicture picture = {8, 4, uint32_t(packed.size()), packed.data(), 16};
  Canvas canvas(8, 4, 200, 100, 30);
  canvas.Draw(DnCtlPicture({0, 0, 8, 4}, picture, true));
  // Blue 255 keeps the blue channel; 0 clears green and red: (old x c + 128) / 255.
  EXPECT_EQ(canvas.At(0, 0), Rgb(0, 0, 200));
  EXPECT_EQ(canvas.At(4, 0), Rgb(30, 100, 200));  // transparent: untouched
  // Data that does not decompress, or does not hold the picture's blocks, makes no control.
  const uint8_t junk[3] = {1, 2, 3};
  EXPECT_EQ(DnCtlPicture({0, 0, 8, 4}, (DnPicture{8, 4, 3, junk, 16}), false), nullptr);
  EXPECT_EQ(DnCtlPicture({0, 0, 8, 4}, (DnPicture{8, 4, uint32_t(packed.size()), packed.data(), 24}), false),
            nullptr);
  EXPECT_EQ(DnCtlPicture({0, 0, 8, 4}, (DnPicture{6, 4, uint32_t(packed.size()), packed.data(), 16}), false),
            nullptr);
}

TEST(DnPicture, CompiledInPicturesDecode) {
  for (const DnPicture* p : {&DN_PICTURE_LOGO, &DN_PICTURE_LOGO_LARGE, &DN_PICTURE_BAND, &DN_PICTURE_FOLDER,
                             &DN_PICTURE_CORNER}) {
    DnCtl* ctl = DnCtlPicture({0, 0, int32_t(p->width), int32_t(p->height)}, *p, false);
    ASSERT_NE(ctl, nullptr) << p->width << "x" << p->height;
    DnCtlDestroy(ctl);
  }
  EXPECT_EQ(DN_PICTURE_LOGO.width, 460u);
  EXPECT_EQ(DN_PICTURE_LOGO.height, 136u);
  EXPECT_EQ(DN_PICTURE_LOGO_LARGE.height, 360u);
  EXPECT_EQ(DN_PICTURE_BAND.height, 84u);
  EXPECT_EQ(DN_PICTURE_CORNER.width, 80u);
}

TEST(DnDlg, PlaceLogo) {
  struct Case {
    DnRect rect;
    uint32_t w, h;
    DnRect want;
  };
  const Case cases[] = {
      {{28, 50, 488, 186}, 460, 136, {28, 50, 488, 186}},   // fits exactly
      {{28, 50, 488, 186}, 100, 36, {208, 100, 308, 136}},  // centred
      {{28, 50, 488, 186}, 512, 360, {0, 0, 512, 360}},     // the large logo fills the window
      {{400, 300, 500, 350}, 200, 100, {312, 260, 512, 360}},  // pushed back to end at the edges
      {{0, 0, 100, 100}, 600, 50, {0, 25, 512, 75}},        // wider than the window: far edge capped
      {{-50, 0, 10, 10}, 40, 4, {0, 3, 40, 7}},             // starts before the edge
  };
  for (const Case& c : cases) {
    DnRect r = DnDlgPlaceLogo(c.rect, c.w, c.h, 512, 360);
    EXPECT_EQ(r.left, c.want.left) << c.w << "x" << c.h;
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

TEST(DnDlg, FontOfFormat) {
  struct Case {
    uint32_t format, font;
  };
  const Case cases[] = {{0, 0}, {32, 1}, {34, 1}, {48, 1}, {37, 1}, {5, 0}, {128, 3}, {256, 6}, {272, 6},
                        {0x60, 2}, {0x100 | 0x40, 8}, {0x80 | 0x20, 4}};
  for (const Case& c : cases) EXPECT_EQ(DnDlgFontOf(c.format), c.font) << c.format;
}

// ---- Input and focus -------------------------------------------------------------

class TestDialog : public CDnDlg {
 public:
  std::vector<uint32_t> commands;
  void OnCommand(uint32_t id) override { commands.push_back(id); }
};

constexpr uint32_t kScanEnter = 0x1C, kScanSpace = 0x39, kScanTab = 0x0F, kScanShift = 0x2A;
constexpr uint32_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;

class DnDlgInput : public ::testing::Test {
 protected:
  void SetUp() override {
    HostTestSetScreenSize(1024, 768);
    OsInputTestReset();
    DnDlgCreate(&dlg, "Test", 200, 100, true);
    // Options 10 and 11, a decoration, buttons 20 (default) and 21.
    DnCtl* controls[] = {
        DnCtlOption(10, {0, 0, 100, 20}, DnRgba(1, 1, 1), DnRgba(2, 2, 2), 0, 0, "a"),
        DnCtlOption(11, {0, 20, 100, 40}, DnRgba(1, 1, 1), DnRgba(2, 2, 2), 0, 0, "b"),
        DnCtlLabel(0, {0, 40, 200, 60}, DnRgba(3, 3, 3), 0, "label"),
        DnCtlButton(20, {100, 60, 150, 90}, DnRgba(9, 9, 9), 0, DN_CTL_DEFAULT, "OK"),
        DnCtlButton(21, {150, 60, 200, 90}, DnRgba(9, 9, 9), 0, 0, "Cancel"),
        nullptr,
    };
    DnDlgAddControls(&dlg, controls);
    Settle();
  }
  void TearDown() override {
    DnDlgDestroy(&dlg);
    OsInputTestReset();
  }
  HWin Win() { return OsWindowHandle(&dlg); }
  void Settle() {
    for (int i = 0; i < 100; ++i) {
      HostMsg m;
      if (!HostPeekMessage(&m, false)) return;
      OsWindowPump(false);
    }
  }
  void Key(uint32_t scan, bool extended = false) {
    HostInjectKey(Win(), scan, extended, true);
    HostInjectKey(Win(), scan, extended, false);
    Settle();
  }
  // The id of the focused control and of the one with the default look (0: none).
  uint32_t Flagged(uint32_t flag) {
    uint32_t id = 0;
    for (DnCtl* c : dlg.controls) {
      if (c->flags & flag) {
        EXPECT_EQ(id, 0u) << "two controls carry " << flag;
        id = c->id ? c->id : 999;
      }
    }
    return id;
  }

  TestDialog dlg;
};

TEST_F(DnDlgInput, NothingFocusedAfterAddingThenMoveFocusTakesTheFirst) {
  EXPECT_EQ(Flagged(DN_CTL_FOCUSED), 0u);
  EXPECT_EQ(Flagged(DN_CTL_DEFAULT_LOOK), 20u);  // the default button
  DnDlgMoveFocus(&dlg, DN_FOCUS_FORWARD);
  EXPECT_EQ(Flagged(DN_CTL_FOCUSED), 10u);
  EXPECT_EQ(Flagged(DN_CTL_DEFAULT_LOOK), 10u);  // options are buttons
}

TEST_F(DnDlgInput, KeysMoveTheFocusAndWrap) {
  struct Step {
    uint32_t scan;
    bool extended, shift;
    uint32_t focused, defaultLook;
  };
  const Step steps[] = {
      // A focused button (options are buttons too) takes the default look.
      {kScanTab, false, false, 10, 10},  {kScanTab, false, false, 11, 11},
      {kScanTab, false, false, 20, 20},  {kScanTab, false, false, 21, 21},
      {kScanTab, false, false, 10, 10},  // wraps to the first
      {kScanTab, false, true, 21, 21},   // Shift+Tab from the first wraps to the last
      {kScanUp, true, false, 20, 20},    {kScanLeft, true, false, 11, 11},
      {kScanDown, true, false, 20, 20},  {kScanRight, true, false, 21, 21},
  };
  for (const Step& s : steps) {
    if (s.shift) HostInjectKey(Win(), kScanShift, false, true);
    Key(s.scan, s.extended);
    if (s.shift) HostInjectKey(Win(), kScanShift, false, false);
    Settle();
    EXPECT_EQ(Flagged(DN_CTL_FOCUSED), s.focused) << s.scan;
    EXPECT_EQ(Flagged(DN_CTL_DEFAULT_LOOK), s.defaultLook) << s.scan;
  }
  EXPECT_TRUE(dlg.commands.empty());
}

TEST_F(DnDlgInput, EnterAndSpace) {
  struct Case {
    const char* name;
    int tabs;  // focus moves before the key
    uint32_t scan;
    std::vector<uint32_t> commands;
  };
  const Case cases[] = {
      {"Enter, nothing focused: the default-look button", 0, kScanEnter, {20}},
      {"Enter on a focused option presses it", 1, kScanEnter, {10}},
      {"Enter on the focused button", 4, kScanEnter, {21}},
      {"Space, nothing focused: nothing", 0, kScanSpace, {}},
      {"Space on the focused button", 4, kScanSpace, {21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg.commands.clear();
    for (DnCtl* ctl : dlg.controls) AlertCtlSetFlags(ctl, 0, DN_CTL_FOCUSED);
    DnDlgMoveFocus(&dlg, DN_FOCUS_NONE);
    for (int i = 0; i < c.tabs; ++i) DnDlgMoveFocus(&dlg, DN_FOCUS_FORWARD);
    HostInjectKey(Win(), c.scan, false, true);
    Settle();
    EXPECT_TRUE(dlg.commands.empty());  // pressing sends nothing yet
    HostInjectKey(Win(), c.scan, false, false);
    Settle();
    EXPECT_EQ(dlg.commands, c.commands);
    EXPECT_EQ(Flagged(DN_CTL_PRESSED), 0u);
  }
}

TEST_F(DnDlgInput, KeysDoNotMoveTheFocusWhileAControlIsPressed) {
  HostInjectKey(Win(), kScanEnter, false, true);
  Settle();
  EXPECT_EQ(Flagged(DN_CTL_PRESSED), 20u);
  Key(kScanTab);
  EXPECT_EQ(Flagged(DN_CTL_FOCUSED), 0u);
}

TEST_F(DnDlgInput, Mouse) {
  struct Case {
    const char* name;
    int32_t downX, downY, upX, upY;
    std::vector<uint32_t> commands;
  };
  const Case cases[] = {
      {"click on a button", 120, 70, 121, 71, {20}},
      {"click on an option", 10, 25, 10, 25, {11}},
      {"press inside, release outside", 120, 70, 10, 50, {}},
      {"press on one, release on another", 120, 70, 160, 70, {}},
      {"a decoration has no id", 10, 50, 10, 50, {}},
      {"right edge excluded", 150, 70, 150, 70, {21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg.commands.clear();
    HostInjectButton(Win(), 0, true, c.downX, c.downY, false);
    HostInjectButton(Win(), 0, false, c.upX, c.upY, false);
    Settle();
    EXPECT_EQ(dlg.commands, c.commands);
    EXPECT_EQ(Flagged(DN_CTL_PRESSED), 0u);
  }
}

TEST_F(DnDlgInput, HoverMovesTheFocusAfterTheTimer) {
  HostInjectMouseMove(Win(), 10, 25);
  Settle();
  EXPECT_EQ(Flagged(DN_CTL_HOT), 11u);
  EXPECT_EQ(Flagged(DN_CTL_FOCUSED), 0u);  // not before the timer
  HostPostMessage(Win(), HOST_MSG_TIMER, 1, 0);
  Settle();
  EXPECT_EQ(Flagged(DN_CTL_FOCUSED), 11u);
  // Moving onto something that does not track the mouse clears the hot control.
  HostInjectMouseMove(Win(), 120, 70);
  Settle();
  EXPECT_EQ(Flagged(DN_CTL_HOT), 0u);
  HostPostMessage(Win(), HOST_MSG_TIMER, 1, 0);
  Settle();
  EXPECT_EQ(Flagged(DN_CTL_FOCUSED), 11u);
}

TEST_F(DnDlgInput, HoverDrawsTheFocusedColourAndUnderline) {
  // The option's text is drawn in its colour, then in the focused colour.
  auto textPixels = [&](uint32_t colour) {
    dlg.redraw = true;
    Settle();
    OsWindowRedraw(&dlg);
    uint32_t w, h;
    const uint8_t* px = HostWinBackBuffer(Win(), &w, &h);
    int n = 0;
    for (uint32_t y = 20; y < 40; ++y) {
      for (uint32_t x = 0; x < 100; ++x) {
        const uint8_t* p = px + (y * w + x) * 3;
        n += (uint32_t(p[0] | p[1] << 8 | p[2] << 16) == (colour & 0xFFFFFF));
      }
    }
    return n;
  };
  EXPECT_GT(textPixels(DnRgba(1, 1, 1)), 0);
  EXPECT_EQ(textPixels(DnRgba(2, 2, 2)), 0);
  HostInjectMouseMove(Win(), 10, 25);
  Settle();
  HostPostMessage(Win(), HOST_MSG_TIMER, 1, 0);
  Settle();
  int focused = textPixels(DnRgba(2, 2, 2));
  EXPECT_GT(focused, 0);
  EXPECT_EQ(textPixels(DnRgba(1, 1, 1)), 0);
  HostInjectMouseMove(Win(), 190, 5);  // off the option: no underline
  Settle();
  EXPECT_LT(textPixels(DnRgba(2, 2, 2)), focused);
}

TEST_F(DnDlgInput, SetDataAndCloseRequest) {
  DnDlgSetText(&dlg, 21, "Stop");
  EXPECT_STREQ(reinterpret_cast<const char*>(DnDlgFindControl(&dlg, 21)->data), "Stop");
  EXPECT_XQ_ASSERT(DnDlgSetText(&dlg, 77, "x"), "no control has the id");
  // The close box destroys the window: the pump then answers 0.
  HostInjectClose(Win());
  Settle();
  EXPECT_EQ(OsWindowPump(false), 0);
}

}  // namespace
