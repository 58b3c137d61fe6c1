// The demo content's model effect table against the effects the views add to
// a figure: a key without its record draws every part with the fallback
// material, a wire frame (a hovered monster of make run turned to wires).
#include "Engine/Graphics/GrMatInternal.h"
#include "support/content/ContentFigure.h"
#include "support/fixtures/MdlEffectFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kAvEffWolfFile = 0x4E0, kAvEffPaletteFile = 0x4E1;

// The ids the program adds: the impostors' second pass, the glow, the select
// screen's highlight, the hover, the hit flash, the team and notice glow.
enum : uint32_t {
  kSecondPass = 2,
  kGlow = 3,
  kHighlight = 4,
  kHover = 5,
  kHitFlash = 8,
  kTeam = 10,
};

class AvEffectTableTest : public MdlEffectFixture {
 protected:
  static std::u16string Name(uint32_t id) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(id, name);
    return name;
  }
};

TEST_F(AvEffectTableTest, EveryMixOfTheViewsEffectsDrawsTheFiguresOwnMaterials) {
  LoadArchiveTable(ContentDemoEffectTable());
  ASSERT_NE(ModelEffectArchiveTable.header, nullptr);
  mem.Add(kAvEffPaletteFile, 0, ContentFigurePalette({{0xFF7A808Au, 0xFFC8CCD0u, 0xFF50545Au, 0xFF101010u}}));
  const std::u16string file = PutModel(ContentFigureModel(ContentFigureKind::kWolf, Name(kAvEffPaletteFile)), kAvEffWolfFile);
  HModel wolf = ModelCreateFromFile(file.c_str(), nullptr, 0, nullptr);
  ASSERT_NE(wolf, nullptr);
  ModelInstance* m = ModelFromHandle(wolf);
  const ModelMaterialSet* plain = m->opaqueSet;
  ASSERT_NE(plain, nullptr);
  ASSERT_GT(plain->count, 0u);
  const HGrMaterial fallback = MdlTexDefaultMaterial(MDL_MAT_FALLBACK);

  struct Case {
    const char* what;
    std::vector<uint32_t> added;  // in the order the views add them
    uint32_t stages;              // the effects' own, beyond the figure's
  } cases[] = {
      {"hovered", {kHover}, 1},
      {"the select screen's highlight", {kHighlight}, 1},
      {"a glowing team member hovered", {kTeam, kHover}, 2},
      {"hovered, then flashing from a hit", {kHover, kHitFlash}, 2},
      {"hovered far off: the impostor's second pass", {kHover, kSecondPass}, 1},
      {"four at once, the most a key holds", {kGlow, kHitFlash, kHover, kTeam}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t id : c.added) ModelAddEffect(wolf, id);
    const ModelMaterialSet* set = m->opaqueSet;
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, plain->count);
    for (uint32_t k = 0; k < set->count; ++k) {
      const CIGrMaterial* own = GrMaterialFromHandle(plain->materials[k]);
      const CIGrMaterial* got = GrMaterialFromHandle(set->materials[k]);
      EXPECT_NE(got, GrMaterialFromHandle(fallback)) << "material " << k;
      ASSERT_EQ(got->state->form, GR_FORM_SIMPLE);
      ASSERT_EQ(own->state->form, GR_FORM_SIMPLE);
      EXPECT_EQ(got->state->codes.Count(), own->state->codes.Count() + c.stages) << "material " << k;
    }
    for (uint32_t id : c.added) ModelRemoveEffect(wolf, id);
    EXPECT_EQ(m->opaqueSet, plain) << "the figure's own set again";
  }
  HandleClose(wolf);
}

}  // namespace
