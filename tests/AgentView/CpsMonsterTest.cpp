// Monster composites: the class's model and skin, colour shifts kept per
// class and adjustment without touching the file's texture, sizes, the
// character's composite ids, the record flag that quiets the model, and the
// monster cache's growth.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsPlayerInternal.h"
#include "support/agentview/CpsKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kCpmShift = 0x000A1450;      // hue 0x50, then 20 and 10
constexpr uint32_t kCpmOtherShift = 0x00000020;
constexpr uint32_t kCpmQuietFlag = 0x8000;
constexpr uint32_t kCpmAnimKey = 0xD0997AE3;

class CpsMonsterTest : public CpsKit {
 protected:
  static HGrTexture Skin(const CompositeBase* c) {
    HGrTexture t = nullptr;
    ModelGetSlot(c->model, MODEL_TEX_BLITID_SKIN, &t, nullptr);
    return t;
  }
  static uint32_t SkinTexel(const CompositeBase* c) {
    HGrTexture t = Skin(c);
    const uint32_t texel = Texel(t);
    HandleCloseSafe(t);
    return texel;
  }
  // The texel of the skin file's texture as every other user of it loads it.
  static uint32_t FileTexel() {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(CPS_KIT_SKIN_FILE, name);
    HGrTexture t = GrTextureLoad(name, GR_TEX_MODIFIABLE);
    const uint32_t texel = Texel(t);
    HandleCloseSafe(t);
    return texel;
  }
};

TEST_F(CpsMonsterTest, MonstersOfOneClassAndShiftShareTheShiftedSkin) {
  CpsMonster* a = Monster(MonsterAgent(1, CPS_KIT_SKINNED_FILE, CPS_KIT_SKIN_FILE, kCpmShift), 1);
  const uint32_t shifted = SkinTexel(a);
  EXPECT_NE(shifted, FileTexel());
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 1u);

  // The second takes the cached texture and shifts nothing again.
  CpsMonster* b = Monster(MonsterAgent(1, CPS_KIT_SKINNED_FILE, CPS_KIT_SKIN_FILE, kCpmShift), 1);
  HGrTexture sa = Skin(a), sb = Skin(b);
  EXPECT_EQ(GrTexFromHandle(sa), GrTexFromHandle(sb));
  HandleClose(sa);
  HandleClose(sb);
  EXPECT_EQ(SkinTexel(b), shifted);
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 1u);

  // Another shift of the class keeps its own colours; the file's texture
  // stays as the file has it.
  CpsMonster* c = Monster(MonsterAgent(1, CPS_KIT_SKINNED_FILE, CPS_KIT_SKIN_FILE, kCpmOtherShift), 1);
  EXPECT_NE(SkinTexel(c), shifted);
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 2u);
  CpsMonster* plain = Monster(MonsterAgent(1, CPS_KIT_SKINNED_FILE, CPS_KIT_SKIN_FILE, 0), 1);
  EXPECT_EQ(SkinTexel(plain), FileTexel());
  EXPECT_EQ(FileTexel(), CPS_KIT_SKIN_COLOUR);
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 3u);
}

TEST_F(CpsMonsterTest, TheSizeByteScalesTheModel) {
  const struct {
    uint32_t size;
    float scale;
  } rows[] = {{100, 1.0f}, {150, 1.5f}, {0, 1.0f}, {255, 2.55f}, {1, 0.05f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size);
    float scale = -1;
    CpsMonster* m = Monster(MonsterAgent(2, CPS_KIT_BODY_FILE, 0, r.size << 24), 2, nullptr, &scale);
    EXPECT_FLOAT_EQ(scale, r.scale);
    EXPECT_FLOAT_EQ(ModelGetScale(m->model), r.scale);
  }
}

TEST_F(CpsMonsterTest, WithoutSkinOrShiftTheCacheIsUntouched) {
  Monster(MonsterAgent(3, CPS_KIT_BODY_FILE, 0, 0), 3);
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 0u);
  // A shift on a model without a skin slot is logged and ignored.
  log.Clear();
  Monster(MonsterAgent(4, CPS_KIT_BODY_FILE, 0, kCpmShift), 4);
  EXPECT_EQ(log.Count("Monster class 536870916 specifies a hue shift but model does not use "
                      "MODEL_TEX_BLITID_SKIN.  FileId=3f100."),
            1u);
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 0u);
}

TEST_F(CpsMonsterTest, ModelsFromTheClassAndTheCharactersComposites) {
  const uint32_t parts[] = {CPS_KIT_PART_BASE_FILE + 1, CPS_KIT_PART_BASE_FILE + 2};
  CpsMonster* plain = Monster(MonsterAgent(5, CPS_KIT_PART_BASE_FILE, 0, 0), 5);
  CpsMonster* built = Monster(MonsterAgent(6, CPS_KIT_PART_BASE_FILE, 0, 0, CH_CLI_FLAG_COMPOSITE_GEOMETRY,
                                 {parts[0], parts[1]}),
                           6);
  EXPECT_TRUE(ModelIsLoaded(built->model));
  EXPECT_NE(Vertices(built->model), Vertices(plain->model));
  for (CpsMonster* m : {plain, built}) {
    EXPECT_EQ(Layer(m->model), 1u);
    EXPECT_EQ(ModelFromHandle(m->model)->state & MODEL_STATE_NO_AMBIENT_SOUNDS, 0u);
    EXPECT_EQ(ModelFromHandle(m->model)->soundParams.Count(), 0u);
  }

  // A class without a model: the placeholder, logged.
  log.Clear();
  CpsMonster* none = Monster(MonsterAgent(7, 0, 0, 0), 7);
  EXPECT_FALSE(ModelIsLoaded(none->model));
  EXPECT_EQ(log.Count("CpsMonsterBuildModel: no model for model file 0"), 1u);
}

TEST_F(CpsMonsterTest, TheRecordFlagQuietsTheModelInInstanceTypeZero) {
  for (uint32_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    MsCliGetContext()->instanceType = type;
    CpsMonster* m = Monster(MonsterAgent(8, CPS_KIT_BODY_FILE, 0, 0, kCpmQuietFlag), 8);
    const ModelInstance* i = ModelFromHandle(m->model);
    EXPECT_EQ((i->state & MODEL_STATE_NO_AMBIENT_SOUNDS) != 0, type == 0);
    ASSERT_EQ(i->soundParams.Count(), 1u);
    EXPECT_EQ(i->soundParams[0].key, kCpmAnimKey);
    EXPECT_EQ(i->soundParams[0].value, 1u);
  }
}

TEST_F(CpsMonsterTest, TheMonsterCacheGrowsItsBuckets) {
  CpsTextureCache cache;  // as the monster cache is made
  EXPECT_EQ(cache.BucketCount(), 8u);
  for (uint32_t k = 0; k < 40; ++k) cache.Add(k, 0, nullptr);
  EXPECT_GT(cache.BucketCount(), 8u);
  for (uint32_t k = 40; k < 20000; ++k) cache.Add(k, 0, nullptr);
  EXPECT_EQ(cache.BucketCount(), 1024u);
  EXPECT_NE(cache.Find(123, 0), nullptr);
  EXPECT_EQ(cache.Find(123, 1), nullptr);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
}

}  // namespace
