// Composite models: creation as a placeholder over a clone of the base
// file's skeleton, rebuilds from part files that start again from the base
// skeleton every time, links and play states carried over, the refusals
// that keep the placeholder, and the clone's arrays shared with its base.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlCombineApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlTexInternal.h"
#include "support/content/ContentModelComposite.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bytes the renderer was given for every geoset of a definition.
std::vector<uint8_t> CompositeBuffers(const ModelGeometryDef* g) {
  std::vector<uint8_t> bytes;
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  for (uint32_t k = 0; k < MODEL_GEOSET_LEVELS * g->geosetCount; ++k) {
    const uint32_t format = GrGeosetGetFormat(g->geosets[k]);
    std::vector<uint8_t> vertices(size_t(GrGeosetGetVertexCount(g->geosets[k])) * GrFvfVertexSize(format));
    std::vector<uint16_t> indices(GrGeosetGetIndexCount(g->geosets[k]));
    uint32_t vertexBase = 0, indexBase = 0;
    GrGeosetAppendTo(g->geosets[k], vertices.data(), format, indices.data(), &vertexBase, &indexBase, nullptr,
                     &identity);
    bytes.insert(bytes.end(), vertices.begin(), vertices.end());
    const auto* raw = reinterpret_cast<const uint8_t*>(indices.data());
    bytes.insert(bytes.end(), raw, raw + 2 * indices.size());
  }
  return bytes;
}

class MdlCompositeTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    ModelSetKeepCaches(1);
    base_ = PutModel(ContentModelCompositeBase(), 0xC0C00);
    // Two parts that meet at a seam, one on the left arm, one on the leg.
    ContentModel skin = ContentModelCompositePart(u"skin.dds", {3});
    skin.geosets[0].items = {{1, 0, 0, 0, 0x51, 0, 0, 0, 0x7E}};
    ContentModel boots = ContentModelCompositePart(u"skin.dds", {7});
    boots.geosets[0].items = {{0, 0, 0, 0, 0x51, 0, 0, 0, 0x7E}};
    boots.geosets[0].texSets[0][0] = {1, 0};
    parts_ = {PutModel(skin, 0xC0C01), PutModel(boots, 0xC0C02)};
    partIds_ = {0xC0C01, 0xC0C02};
  }
  void TearDown() override {
    for (HModel model : models_) HandleClose(model);
    ModelFixture::TearDown();
  }

  HModel Composite(uint32_t flags = 0, const std::u16string& base = {}) {
    models_.push_back(ModelCreateForComposite((base.empty() ? base_ : base).c_str(), nullptr, flags, nullptr));
    return models_.back();
  }
  std::vector<uint32_t> Rebuild(HModel model, const std::vector<std::u16string>& names) {
    std::vector<const wchar*> pointers;
    for (const std::u16string& name : names) pointers.push_back(name.c_str());
    std::vector<uint32_t> output(names.size(), 0xDEAD);
    ModelRebuildFromFiles(model, uint32_t(names.size()), pointers.data(), output.data());
    return output;
  }

  std::u16string base_;
  std::vector<std::u16string> parts_;
  std::vector<uint32_t> partIds_;
  std::vector<HModel> models_;
};

TEST_F(MdlCompositeTest, ACompositeIsAPlaceholderUntilItsPartsAreCombined) {
  HModel model = Composite();
  ModelInstance* m = ModelFromHandle(model);
  EXPECT_FALSE(ModelIsLoaded(model));
  EXPECT_TRUE(m->state & MODEL_STATE_NO_IMPOSTOR);
  EXPECT_EQ(m->geometry->name[0], 0);
  ASSERT_NE(m->animation->base, nullptr);
  EXPECT_EQ(m->animation->bones, m->animation->base->bones);

  const std::vector<uint32_t> output = Rebuild(model, parts_);
  EXPECT_TRUE(ModelIsLoaded(model));
  EXPECT_EQ(output, (std::vector<uint32_t>{0, 0}));  // the parts' file flags
  ASSERT_EQ(m->geometry->geosetCount, 1u);
  // Welded at the seam: seven of the eight vertices.
  EXPECT_EQ(GrGeosetGetVertexCount(m->geometry->geosets[0]), 7u);
  // The combiner replaced the skeleton; the sequences stay the base's.
  EXPECT_NE(m->animation->bones, m->animation->base->bones);
  EXPECT_EQ(m->animation->sequences, m->animation->base->sequences);
  EXPECT_EQ(m->toggles, 0xFFFFFFFFu);
  EXPECT_TRUE(m->state & MODEL_STATE_DIRTY);
  EXPECT_EQ(m->detailState & MODEL_DETAIL_LEVEL_MASK, 1u);
}

TEST_F(MdlCompositeTest, RebuildingTwiceStartsAgainFromTheBaseSkeleton) {
  HModel model = Composite();
  ModelInstance* m = ModelFromHandle(model);
  Rebuild(model, parts_);
  const std::vector<uint8_t> first = CompositeBuffers(m->geometry);
  const uint32_t bones = m->animation->boneCount;
  ASSERT_FALSE(first.empty());
  Rebuild(model, parts_);
  EXPECT_EQ(CompositeBuffers(m->geometry), first);
  EXPECT_EQ(m->animation->boneCount, bones);
  EXPECT_EQ(m->animation->base->boneCount, CONTENT_COMPOSITE_BONES);

  // The same parts by archive id give the same result.
  HModel byId = Composite();
  std::vector<uint32_t> output(2, 0xDEAD);
  ModelRebuildFromFileIds(byId, 2, partIds_.data(), output.data());
  EXPECT_EQ(output, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(CompositeBuffers(ModelFromHandle(byId)->geometry), first);
}

TEST_F(MdlCompositeTest, CreationFlagOneMarksTheGeometryForSlotTexturesOnly) {
  for (uint32_t flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    HModel model = Composite(flags);
    Rebuild(model, parts_);
    ModelInstance* m = ModelFromHandle(model);
    EXPECT_EQ((m->geometry->flags & MODEL_GEO_COMBINE_SLOTS_ONLY) != 0, flags == 1);
    // The base's own link points leave the marked composite.
    EXPECT_EQ(m->linkPointCount, flags ? 0u : 2u);
  }
}

TEST_F(MdlCompositeTest, WhatCannotBeCombinedKeepsThePlaceholder) {
  ContentModel empty = ContentModelCompositePart(u"skin.dds", {1});
  empty.geosets.clear();
  const std::u16string emptyName = PutModel(empty, 0xC0C10);
  struct Case {
    const char* what;
    std::u16string base;
    std::vector<std::u16string> parts;
    const char* logged;
  };
  const Case cases[] = {
      {"a part without content", base_, {parts_[0], emptyName}, nullptr},
      // A part file has sequences but is not marked as a base.
      {"a base that is no composite base", parts_[0], parts_, "is not a composite base"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HModel model = Composite(0, k.base);
    TakeLog();
    const std::vector<uint32_t> output = Rebuild(model, k.parts);
    ModelInstance* m = ModelFromHandle(model);
    EXPECT_FALSE(ModelIsLoaded(model));
    EXPECT_EQ(m->geometry->geosetCount, 0u);
    EXPECT_EQ(output, std::vector<uint32_t>(k.parts.size(), 0));
    EXPECT_EQ(m->animation->bones, m->animation->base->bones);
    bool found = false;
    for (const std::string& line : TakeLog()) found |= k.logged && line.find(k.logged) != std::string::npos;
    EXPECT_EQ(found, k.logged != nullptr);
  }
}

TEST_F(MdlCompositeTest, ChildrenAndPlayStatesCarryOverARebuild) {
  HModel model = Composite();
  ModelInstance* m = ModelFromHandle(model);
  Rebuild(model, parts_);
  HModel child = ModelCreateFromFile(parts_[1].c_str(), nullptr, 0, nullptr);
  ModelApiLink(model, CONTENT_COMPOSITE_HAND_KEY, child, 0);
  ModelInstance* c = ModelFromHandle(child);
  ASSERT_EQ(c->linkParent, m);
  m->primary.time = 123;
  const ModelSequence* playing = m->primary.sequence;
  m->toggles = 0;

  Rebuild(model, {parts_[0]});
  EXPECT_EQ(c->linkParent, m);
  EXPECT_TRUE(c->state & MODEL_STATE_LINKED);
  uint32_t hand = 0;
  for (uint32_t p = 0; p < m->animation->linkPointCount; ++p) {
    if (MdlGet(m->animation->linkPoints + size_t(p) * MdlLinkPoint::SIZE, MdlLinkPoint::key) ==
        CONTENT_COMPOSITE_HAND_KEY)
      hand = p;
  }
  ASSERT_NE(m->linkPoints[hand].children, nullptr);
  EXPECT_EQ(m->linkPoints[hand].children->Count(), 1u);
  EXPECT_EQ(m->primary.sequence, playing);
  EXPECT_EQ(m->primary.time, 123);
  EXPECT_EQ(m->toggles, 0xFFFFFFFFu);
  HandleClose(child);
}

TEST_F(MdlCompositeTest, AChildAtAKeyThatVanishesIsReleased) {
  // Marked for slot textures only, the combined composite drops the base's
  // own link points: the child linked to the placeholder's hand goes.
  HModel model = Composite(MODEL_STATE_MARK_GEOMETRY);
  HModel child = ModelCreateFromFile(parts_[1].c_str(), nullptr, 0, nullptr);
  ModelApiLink(model, CONTENT_COMPOSITE_HAND_KEY, child, 0);
  ModelInstance* c = ModelFromHandle(child);
  ASSERT_EQ(c->linkParent, ModelFromHandle(model));
  const uint32_t references = c->RefCount();
  Rebuild(model, parts_);
  EXPECT_EQ(ModelFromHandle(model)->linkPointCount, 0u);
  EXPECT_EQ(c->linkParent, nullptr);
  EXPECT_FALSE(c->state & MODEL_STATE_LINKED);
  EXPECT_EQ(c->RefCount(), references - 1);
  HandleClose(child);
}

TEST_F(MdlCompositeTest, ClonesShareTheirBasesArraysUntilTheCombinerReplacesThem) {
  const std::u16string sub = PutModel(ContentModelCompositeBase(), 0xC0C20);
  ContentModel withSub = ContentModelCompositeBase();
  withSub.animationFiles = {sub};
  const std::u16string base = PutModel(withSub, 0xC0C21);
  HModel model = Composite(0, base);
  ModelAnimationDef* a = ModelFromHandle(model)->animation;
  ModelAnimationDef* file = a->base;
  ASSERT_EQ(a->animationFileNames.count, 1u);
  ModelAnimationDef* subClone = a->animationFiles[0];
  ASSERT_NE(subClone, file->animationFiles[0]);
  EXPECT_EQ(subClone->base, file->animationFiles[0]);
  EXPECT_EQ(subClone->bones, subClone->base->bones);
  EXPECT_EQ(a->linkPoints, file->linkPoints);

  Rebuild(model, parts_);
  ASSERT_TRUE(ModelIsLoaded(model));
  // Skeletons, link points and deformers were rewritten; the files' stay.
  EXPECT_NE(a->bones, file->bones);
  EXPECT_NE(subClone->bones, subClone->base->bones);
  EXPECT_EQ(subClone->boneCount, a->boneCount);
  EXPECT_EQ(subClone->base->boneCount, CONTENT_COMPOSITE_BONES);
  EXPECT_EQ(file->boneCount, CONTENT_COMPOSITE_BONES);
  EXPECT_EQ(a->sequences, file->sequences);
  // The composite's end frees what it replaced and releases the files (the
  // clones wait on the release list like any definition).
  HandleClose(model);
  models_.clear();
  EXPECT_TRUE(ModelDefExists(MODEL_DEF_ANIMATION, base.c_str()));
  ModelDefReleaseAll();
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_ANIMATION, base.c_str()));
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_ANIMATION, sub.c_str()));
}

TEST_F(MdlCompositeTest, EffectsAddedOnceCombinedStayDrawnAcrossARebuild) {
  HModel model = Composite();
  ModelInstance* m = ModelFromHandle(model);
  // Still a placeholder: the id is not kept.
  ModelInstanceAddEffect(m, 5);
  Rebuild(model, parts_);
  EXPECT_EQ(m->effectIds[0], 0);
  ASSERT_NE(m->opaqueSet, nullptr);
  EXPECT_EQ(m->opaqueSet->key, 0);

  ModelInstanceAddEffect(m, 5);
  ASSERT_EQ(m->effectIds[0], 5);
  Rebuild(model, parts_);
  EXPECT_EQ(m->effectIds[0], 5);
  ASSERT_NE(m->opaqueSet, nullptr);
  EXPECT_EQ(m->opaqueSet->key, 5);
}

TEST_F(MdlCompositeTest, TheSixPartSetWeldsItsSeamsWithinEachMaterial) {
  const ContentCompositeSet set = ContentModelCompositeSet();
  const std::u16string base = PutModel(set.base, 0xC0D00);
  std::vector<std::u16string> names;
  for (uint32_t i = 0; i < set.parts.size(); ++i) names.push_back(PutModel(set.parts[i], 0xC0D01 + i));
  HModel model = Composite(0, base);
  TakeLog();
  const std::vector<uint32_t> output = Rebuild(model, names);
  for (const std::string& line : TakeLog()) EXPECT_EQ(line.find("Model:"), std::string::npos) << line;
  EXPECT_EQ(output, std::vector<uint32_t>(6, 0));
  ModelInstance* m = ModelFromHandle(model);
  ASSERT_TRUE(ModelIsLoaded(model));
  // Skin, blade and cape batches of 12-vertex strips: nine skin strips meet
  // at three borders of four keys; the others' borders cross materials.
  ASSERT_EQ(m->geometry->geosetCount, 3u);
  const uint32_t vertices[3] = {9 * 12 - 12, 12, 24};
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(GrGeosetGetVertexCount(m->geometry->geosets[i]), vertices[i]) << i;
  EXPECT_EQ(m->geometry->emitterCount, 1u);
  EXPECT_EQ(m->geometry->clothCount, 1u);
  const std::vector<uint8_t> first = CompositeBuffers(m->geometry);
  Rebuild(model, names);
  EXPECT_EQ(CompositeBuffers(m->geometry), first);
}

}  // namespace
