// Golden pictures of frame content: nine-grids at three sizes (one cut),
// a patterned outline, and the modal dimmer over a solid background, built
// through the frame test kit and drawn through the whole chain (renderer,
// Direct3D 9 layer and GL executor) into pixels.
#include "Engine/Frame/FrContentInternal.h"
#include "support/frame/FrKit.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

class FrContentGoldenTest : public FrKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(256, 128);
    char folder[] = "/tmp/xq-frgoldenXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
  }
  void TearDown() override {
    FrKit::TearDown();
    for (const std::string& f : m_files) std::remove(f.c_str());
    rmdir(m_folder.c_str());
  }

  // A 32 x 16 border texture: a 4-texel frame in one colour around another,
  // so stretched or cut borders show in the picture.
  std::u16string BorderTexture() {
    const uint32_t w = 32, h = 16;
    ImgLevelTable image = GrImageAlloc(PIXEL_ARGB8888, {w, h}, 1, nullptr);
    auto* texels = static_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        bool border = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
        texels[y * w + x] = border ? 0xFFD04010 : 0xFF1060A0;
      }
    std::string path = m_folder + "/border.tga";
    std::u16string wide(path.begin(), path.end());
    EXPECT_TRUE(GrImageSaveFile(wide.c_str(), image, nullptr, PIXEL_ARGB8888, {w, h}, 1));
    GrImageFree(image);
    m_files.push_back(path);
    return wide;
  }

  // A frame of procedure `proc` over the whole screen.
  FrId FullScreen(uint32_t proc) {
    FrId f = Create(0, proc);
    FrSetRect(f, {0, 0}, {256, 128});
    return f;
  }

  // A full-screen frame whose paint runs `paint`, drawn once, then compared.
  void DrawInLayer1(const std::string& golden, size_t models, std::function<void(FrId)> paint) {
    Script(0, FR_MSG_PAINT_LAYERS, [paint](const FrMsgRec* msg, uintptr_t, uintptr_t) {
      paint(msg->frameId);
      return 0u;
    });
    FrId f = FullScreen(0);
    Frame();
    ASSERT_EQ(LayerModels(f, 1).size(), models);
    ExpectScreenGolden(golden);
  }

  std::string m_folder;
  std::vector<std::string> m_files;
};

TEST_F(FrContentGoldenTest, NineGridsAtThreeSizes) {
  std::u16string texture = BorderTexture();
  DrawInLayer1("NineGrids", 3, [&](FrId frame) {
    const uint32_t size[2] = {32, 16};
    const float margins[4] = {8, 4, 8, 4};
    const FrRect grids[] = {{8, 8, 120, 72}, {136, 8, 168, 40}, {184, 8, 196, 72}};  // the last is cut
    for (const FrRect& r : grids) FrAddNineGridEx(frame, &r, margins, texture.c_str(), size, 7, 0, 1, nullptr);
  });
}

TEST_F(FrContentGoldenTest, PatternedOutline) {
  DrawInLayer1("Outline", 1, [](FrId frame) {
    const FrRect r = {16, 16, 240, 112};
    const FrOutlineRec outline = {0xFFFFFFFF, 0xFCFCFCFC, 1, nullptr};
    FrAddModelRec(frame, &r, &outline);
  });
}

TEST_F(FrContentGoldenTest, ModalDimmerOverASolidBackgroundAfterAQuarterSecond) {
  FrId back = FullScreen(0);
  FrAddHandler(back, FrSolidBackgroundProc, 0);
  FrId modal = Create(0, 1, 0, FR_STYLE_MODAL);
  FrSetRect(modal, {64, 32}, {128, 64});
  for (int i = 0; i < 24; ++i) Frame(16);  // past a quarter second
  ASSERT_EQ(LayerModels(back, 0).size(), 1u);
  ASSERT_EQ(ModelAlpha(LayerModels(modal, 0)[0]), 51u);
  ExpectScreenGolden("ModalDimmer");
}

}  // namespace
