// A golden picture of a marked-up text drawn through the whole chain
// (renderer, Direct3D 9 layer, GL executor): a coloured span, a bold span, a
// link in its link colour, a left image with text flowing beside it and a
// two-item list with the shared bullet. The test font draws each character
// as a solid box, so colours, places and breaks are what the picture shows.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "support/controls/CtlKit.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

class CtlTextMlGoldenTest : public CtlKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    CtlKit::SetUp();
    char folder[] = "/tmp/xq-ctlgoldenXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
  }
  void TearDown() override {
    CtlTextMlSetBulletImage(nullptr, {}, {}, {}, {});
    CtlKit::TearDown();
    for (const std::string& f : m_files) std::remove(f.c_str());
    rmdir(m_folder.c_str());
  }

  // A 16 x 16 texture: a square of `inner` inside a 4-texel border of `outer`.
  std::u16string Texture(const char* name, uint32_t outer, uint32_t inner) {
    const uint32_t n = 16;
    ImgLevelTable image = GrImageAlloc(PIXEL_ARGB8888, {n, n}, 1, nullptr);
    auto* texels = static_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) texels[y * n + x] = x < 4 || y < 4 || x >= 12 || y >= 12 ? outer : inner;
    const std::string path = m_folder + "/" + name + ".tga";
    std::u16string wide(path.begin(), path.end());
    EXPECT_TRUE(GrImageSaveFile(wide.c_str(), image, nullptr, PIXEL_ARGB8888, {n, n}, 1));
    GrImageFree(image);
    m_files.push_back(path);
    return wide;
  }

  static uint32_t Children(FrId f, int32_t childId) {
    uint32_t n = 0;
    for (FrId c = FrGetRelative(f, 1, 0); c; c = FrGetRelative(f, 5, c)) n += FrGetChildId(c) == childId;
    return n;
  }

  std::string m_folder;
  std::vector<std::string> m_files;
};

TEST_F(CtlTextMlGoldenTest, SpansALinkAFlowingImageAndAList) {
  UseStrings({u"<c=#FF4040>Red</c> <b>Bold</b> <a=1>link</a><br>"
              u"<img=0 size=(24,24)>beside the image<br>and below it"
              u"<li>one</li><li>two</li>"});
  const std::u16string picture = Texture("picture", 0xFF2080FF, 0xFFFFE040);
  const std::u16string bullet = Texture("bullet", 0xFF40C040, 0xFF40C040);
  CtlTextMlSetBulletImage(bullet.c_str(), {16, 16}, {0, 0}, {8, 8}, {0, -6});
  const wchar* names[] = {picture.c_str()};
  FrId f = Spied(CtlTextMlProc, 0, 0, 0, {0, 0, 256, 128});
  CtlSendMsg82(f, Encoded(0), 1, names);
  Arrive();
  Frame();
  Frame();
  ASSERT_EQ(Children(f, 0), 3u) << "the image and two bullets";
  ASSERT_EQ(Children(f, 2), 1u) << "the link";
  GrChain::ExpectGolden(device, "tests/Engine/Controls/data/TextMlGolden.png");
}

}  // namespace
