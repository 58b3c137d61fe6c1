// The skill icon's material images: the checked-in file is what the content
// tool writes, and the renderer's reader finds the stages the tables say.
#include "Engine/Graphics/GrMatFileApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"
#include "support/content/ContentSkImage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Run from the source folder, as CTest runs the suites.
TEST(GmCtlSkMaterialsTest, TheCheckedInFileIsWhatTheToolWrites) {
  // Opened as binary so that line endings are compared as they are stored.
  std::ifstream in(kContentSkImageMaterialsPath, std::ios::binary);
  ASSERT_TRUE(in) << kContentSkImageMaterialsPath;
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), ContentSkImageMaterialSource()) << "stale: run XqContentTool skimage <source root>";
  // The text check above covers the file on disk. These two cover the arrays built into the
  // running program, which would differ if it had been built from an older file.
  EXPECT_EQ(std::vector<uint8_t>(g_gmSkImgNormalImage, g_gmSkImgNormalImage + g_gmSkImgNormalImageBytes),
            ContentSkImageMaterial(false));
  EXPECT_EQ(std::vector<uint8_t>(g_gmSkImgDimmedImage, g_gmSkImgDimmedImage + g_gmSkImgDimmedImageBytes),
            ContentSkImageMaterial(true));
}

TEST(GmCtlSkMaterialsTest, TheReaderFindsTheIconTheBorderAndTheGreyWash) {
  struct Case {
    const uint8_t* image;
    uint32_t bytes;
    std::vector<uint32_t> codes;
    std::vector<int32_t> sets, textures;
  };
  // Each stage has one code, one coordinate set and one texture. The dimmed image adds a third
  // stage with texture 2, which reuses set 0, the set of the icon itself.
  const Case cases[] = {
      {g_gmSkImgNormalImage, g_gmSkImgNormalImageBytes, {0, 7}, {0, 1}, {0, 1}},
      {g_gmSkImgDimmedImage, g_gmSkImgDimmedImageBytes, {0, 7, 7}, {0, 1, 0}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    // A null result means that the header was accepted.
    ASSERT_EQ(GrMatCheckHeader(c.image, c.bytes), nullptr);
    GrMatSettings settings{};
    // The settings are read first because reading the stages needs them.
    ASSERT_EQ(GrMatReadSettings(c.image, c.bytes, &settings), GR_CHUNK_OK);
    // One texture is expected for each stage, so the normal image counts 2 and the dimmed one 3.
    EXPECT_EQ(settings.textureCount, c.codes.size());
    GrMatStages stages;
    ASSERT_EQ(GrMatReadStages(c.image, c.bytes, settings, &stages), GR_CHUNK_OK);
    EXPECT_EQ(std::vector<uint32_t>(stages.codes.begin(), stages.codes.end()), c.codes);
    EXPECT_EQ(std::vector<int32_t>(stages.coordSets.begin(), stages.coordSets.end()), c.sets);
    EXPECT_EQ(std::vector<int32_t>(stages.textures.begin(), stages.textures.end()), c.textures);
  }
}

}  // namespace
