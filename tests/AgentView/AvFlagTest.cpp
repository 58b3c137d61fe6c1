#include "Engine/Model/MdlApi.h"
#include "support/agentview/AvGhostKit.h"

namespace {

using AvFlagTest = AvGhostKit;

// Placing an index again moves its marker; removal destroys it without the
// end callback; hidden views show none; an index above 7 or a file that
// makes no model is refused with a line.
TEST_F(AvFlagTest, AMarkerPerIndexStandsOnTheGround) {
  const Vec2 a{Flat().x, Flat().y}, b{Flat().x + 100, Flat().y + 20};
  EXPECT_TRUE(AvFlagPlace(2, a.x, a.y, 0));
  AvGhost* first = AvFlagMarker(2);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(AvFlagPlace(2, b.x, b.y, 0));
  AvGhost* second = AvFlagMarker(2);
  EXPECT_FALSE(first->active);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->position.x, b.x);
  EXPECT_EQ(second->position.z, Ground(b.x, b.y, 0));
  wchar name[FILE_NAME_CHARS];
  ModelGetFileName(second->model, FILE_NAME_CHARS, name);
  EXPECT_EQ(std::u16string(name), std::u16string(Name(254696)));
  uint32_t active = 0;
  for (const AvGhost* g : AvGhostActiveList()) active += g != nullptr;
  EXPECT_EQ(active, 1u);
  AvTriggerStep(1000);
  EXPECT_TRUE(second->active);  // lasts until removed

  AvFlagRemove(2);
  EXPECT_FALSE(second->active);
  EXPECT_EQ(AvFlagMarker(2), nullptr);

  EXPECT_TRUE(AvFlagPlace(5, a.x, a.y, 0));
  AvHideAll();
  EXPECT_FALSE(AvFlagPlace(5, b.x, b.y, 0));
  EXPECT_EQ(AvFlagMarker(5), nullptr);
  AvShowAll();

  EXPECT_FALSE(AvFlagPlace(8, a.x, a.y, 0));
  EXPECT_TRUE(log.Has("AvFlagPlace: flag index 8 is above 7; ignored"));
  archive.Remove(254690, MDL_STREAM_BLOATED_MODEL);
  EXPECT_FALSE(AvFlagPlace(0, a.x, a.y, 0));
  EXPECT_EQ(AvFlagMarker(0), nullptr);
  EXPECT_TRUE(log.Has("AvFlagPlace: file 254690 makes no model"));
}

}  // namespace
