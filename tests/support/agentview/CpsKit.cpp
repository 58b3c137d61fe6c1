/*
 * Supplies composite tests with models, textures, items and monsters. SetUp builds the files in
 * code and adds them to the archive, each proper model in a delivered and an expanded form. Tests
 * then make composites from these files, or send a monster class through the protocol, create an
 * agent of it and wrap that agent in a CpsMonster. The reading helpers look through a model's
 * handle at its geometry, layer or armour texture, so that a test can check what a composite
 * built.
 */
#include "support/agentview/CpsKit.h"

#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Client/Item/ItCliApi.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentModelComposite.h"
#include "support/loopback/LoopbackScript.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kCpsKitArmourTexture = 0x3F120;
constexpr uint32_t kCpsKitFullMask = 0x3F121;
constexpr uint32_t kCpsKitClearMask = 0x3F122;

// Both forms, as a download leaves a model: the archive holds the delivered
// one, the model module reads the expanded one.
void CpsKitPutModel(MemArchive* archive, const ContentModel& model, uint32_t id) {
  archive->Add(id, MDL_STREAM_DELIVERED, ContentModelDelivered(model).Bytes());
  archive->Add(id, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(model).Bytes());
}

// A solid grey DXT3 texture of `edge` (a multiple of 4) texels, alpha 0xCC:
// armour textures are block-compressed with alpha, which is what the dye's
// blits write into.
ContentBytes CpsKitGreyDxt3(uint32_t edge) {
  ContentBytes b;
  // Writes the low byte first, as DDS needs: 0x20534444 comes out as the letters D, D, S and a
  // space.
  const auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
  };
  u32(0x20534444);  // "DDS "
  u32(124);
  u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
  // Height, width, linear size, depth and mip count. DXT3 takes one byte per texel, so an edge of
  // 16 gives 256 bytes, which the loop below writes as 16 blocks of 16 bytes.
  u32(edge), u32(edge), u32(edge * edge), u32(0), u32(1);
  for (int i = 0; i < 11; ++i) u32(0);
  u32(32), u32(0x4), u32(0x33545844), u32(0), u32(0), u32(0), u32(0), u32(0);  // "DXT3"
  u32(0x1000), u32(0), u32(0), u32(0), u32(0);
  for (uint32_t block = 0; block < edge * edge / 16; ++block) {
    u32(0xCCCCCCCC), u32(0xCCCCCCCC);  // alpha
    // 0x8410 is 16, 32, 16 in 5-6-5 bits, a middle grey. The index word of 0 makes all 16 texels
    // take the first colour.
    u32(0x84108410), u32(0);           // grey in both colours
  }
  return b;
}

ContentModel CpsKitBody(float linkScale) {
  ContentModel m = ContentModelCube();
  // Height is y - z, so 25 and -25 give the 50 units of CPS_KIT_BODY_HEIGHT.
  const float half = CPS_KIT_BODY_HEIGHT / 2;
  m.points = {{0, {10, half, -half}}};
  // The link scale travels in the model's draw distance field; the plain body passes 0.
  m.drawDistance = linkScale;
  m.linkPoints.resize(CPS_LINK_COUNT);
  // Only the key, the record's first four bytes, is set. The rest stays zero from the resize, so
  // the links differ by key alone.
  for (uint32_t p = 0; p < CPS_LINK_COUNT; ++p) std::memcpy(m.linkPoints[p].data(), &CPS_LINK_KEYS[p], 4);
  return m;
}

// A cube whose one stage draws through slot texture 1 (the armour), paired
// with the next texture name (the mask) when `mask` is given.
ContentModel CpsKitItem(uint32_t armour, uint32_t mask) {
  ContentModel m = ContentModelCube();
  m.fileFlags = CPS_KIT_ITEM_FLAGS;
  // An item without armour keeps the cube's own texture and stage setup, so nothing in it is
  // directed at slot 1.
  if (!armour) return m;
  m.textureNames = {ContentMapArchiveName(armour)};
  if (mask) m.textureNames.push_back(ContentMapArchiveName(mask));
  m.extendedStages = 1;
  // The low bits hold the slot plus one: 2 stands for slot 1 here, and the skinned model in SetUp
  // uses 1 for slot 0. 0x20 is added only when a mask name follows the armour's, since it pairs
  // the stage with that next name.
  m.stageMaterials[0].stages[0].blit = uint8_t(2 | (mask ? 0x20 : 0));  // slot 1
  return m;
}

}  // namespace

CpsTestComposite::CpsTestComposite(uint32_t modelFile, uint32_t geometryFile)
    : CompositePlain(modelFile, geometryFile, nullptr) {}

// Each override notes the call before passing it on, so operations that the base class sets off in
// turn are listed after the one that caused them.
void CpsTestComposite::SlotChanged(uint32_t slot) {
  calls_.push_back("changed " + std::to_string(slot));
  CompositePlain::SlotChanged(slot);
}
void CpsTestComposite::SlotRecoloured(uint32_t slot) {
  calls_.push_back("recoloured " + std::to_string(slot));
  CompositePlain::SlotRecoloured(slot);
}
void CpsTestComposite::SlotCleared(uint32_t slot) {
  calls_.push_back("cleared " + std::to_string(slot));
  CompositePlain::SlotCleared(slot);
}
// The exchange leaves an empty list behind, so the next call returns just the operations made
// since this one.
std::vector<std::string> CpsTestComposite::TakeCalls() { return std::exchange(calls_, {}); }

void CpsKit::SetUp() {
  // The mission client is started before the agent view's fixture and shut down after it.
  MsCliStartup();
  AvKit::SetUp();
  archive.Add(kCpsKitArmourTexture, 0, CpsKitGreyDxt3(16));
  archive.Add(kCpsKitFullMask, 0, ContentSolidDds(16, 0xFFFFFFFF));
  archive.Add(kCpsKitClearMask, 0, ContentSolidDds(16, 0x00FFFFFF));
  CpsKitPutModel(&archive, CpsKitBody(0), CPS_KIT_BODY_FILE);
  CpsKitPutModel(&archive, CpsKitBody(CPS_KIT_LINK_SCALE), CPS_KIT_SCALED_FILE);
  CpsKitPutModel(&archive, CpsKitItem(kCpsKitArmourTexture, kCpsKitFullMask), CPS_KIT_ITEM_MASKED_FILE);
  CpsKitPutModel(&archive, CpsKitItem(kCpsKitArmourTexture, kCpsKitClearMask), CPS_KIT_ITEM_CLEAR_FILE);
  CpsKitPutModel(&archive, CpsKitItem(kCpsKitArmourTexture, 0), CPS_KIT_ITEM_PLAIN_FILE);
  CpsKitPutModel(&archive, CpsKitItem(0, 0), CPS_KIT_ITEM_BARE_FILE);
  // Both streams are filled with the same four bytes, so the file is found in either form but is
  // too short to be a model. That differs from CPS_KIT_MISSING_FILE, which has no entry.
  archive.Add(CPS_KIT_BROKEN_FILE, MDL_STREAM_DELIVERED, {1, 2, 3, 4});
  archive.Add(CPS_KIT_BROKEN_FILE, MDL_STREAM_BLOATED_MODEL, {1, 2, 3, 4});
  const ContentCompositeSet set = ContentModelCompositeSet();
  CpsKitPutModel(&archive, set.base, CPS_KIT_PART_BASE_FILE);
  // The parts follow their base directly: part 0 becomes file 0x3F111 and part 5 becomes 0x3F116.
  for (size_t i = 0; i < set.parts.size(); ++i) CpsKitPutModel(&archive, set.parts[i], CPS_KIT_PART_BASE_FILE + 1 + uint32_t(i));
  ContentModel skinned = ContentModelCube();
  skinned.textureNames = {ContentMapArchiveName(CPS_KIT_SKIN_FILE)};
  skinned.extendedStages = 1;
  skinned.stageMaterials[0].stages[0].blit = 1;  // slot 0
  CpsKitPutModel(&archive, skinned, CPS_KIT_SKINNED_FILE);
  archive.Add(CPS_KIT_SKIN_FILE, 0, ContentSolidDds(16, CPS_KIT_SKIN_COLOUR));
}

void CpsKit::TearDown() {
  // The monster composites are destroyed first, while the fixture they were made in is still
  // running.
  monsters_.clear();
  AvKit::TearDown();
  MsCliShutdown();
}

void CpsKit::PutCatalogue() { PutCatalogue(ContentCompositeCatalogueMake()); }

void CpsKit::PutCatalogue(const ContentCompositeCatalogue& c) {
  for (const ContentArchiveStream& s : ContentCompositeCatalogueStreams(c)) archive.Add(s.id, s.stream, s.bytes);
}

void CpsKit::Item(uint32_t id, uint32_t file, uint32_t type, uint32_t colour, uint32_t dye, uint32_t flags) {
  ItCliItemSet(id, file, type, colour, dye, 0, 0, flags, 0, nullptr);
}

uint32_t CpsKit::Vertices(HModel model) {
  const ModelGeometryDef* g = ModelFromHandle(model)->geometry;
  uint32_t n = 0;
  // The geoset array has geosetCount entries for each level, so the sum counts the vertices of all
  // levels and not just those of one that is drawn.
  for (uint32_t k = 0; k < MODEL_GEOSET_LEVELS * g->geosetCount; ++k) n += GrGeosetGetVertexCount(g->geosets[k]);
  return n;
}

uint32_t CpsKit::Layer(HModel model) { return GrModelFromHandle(ModelFromHandle(model)->mainModel)->layer; }

void CpsKit::PutModel(const ContentModel& model, uint32_t id) { CpsKitPutModel(&archive, model, id); }

uint32_t CpsKit::MonsterAgent(uint32_t n, uint32_t model, uint32_t skin, uint32_t adjust, uint32_t flags,
                              const std::vector<uint32_t>& ids) {
  // The class record is sent before the agent is created, because the agent names its class by
  // CH_CLI_ID_NPC + n. Message 87 carries the composite ids and is left out when there are none.
  Send(86, {{1, std::to_string(n)}, {2, std::to_string(model)}, {3, std::to_string(skin)},
            {4, std::to_string(adjust)}, {5, "0"}, {6, std::to_string(flags)}, {7, "1"}, {8, "1"},
            {9, "\"Monster\""}});
  if (!ids.empty()) Send(87, {{1, std::to_string(n)}, {3, WsHexWords(ids)}});
  // Agent ids count up from 800 within a test, so two calls for the same class give two agents,
  // 800 and 801.
  const uint32_t agent = 800 + monsterAgents_++;
  CreateAgent(agent, 1, CH_CLI_ID_NPC + n);
  return agent;
}

CpsMonster* CpsKit::Monster(uint32_t agent, uint32_t n, const float* position, float* scale) {
  // `n` has to be the class the agent was created with. The fixture owns the monster, and as the
  // vector holds pointers, those returned earlier stay valid when it grows.
  monsters_.push_back(std::make_unique<CpsMonster>(agent, CH_CLI_ID_NPC + n, position, scale));
  return monsters_.back().get();
}

std::vector<uint32_t> CpsKit::Texels(HGrTexture texture, uint32_t* width, uint32_t* height) {
  return AvKitTexels(texture, width, height);
}

// 0 stands for no texture or no pixels, but a wholly transparent black texel reads the same.
uint32_t CpsKit::Texel(HGrTexture texture) {
  if (!texture) return 0;
  const std::vector<uint32_t> pixels = Texels(texture);
  return pixels.empty() ? 0 : pixels[0];
}

uint32_t CpsKit::ArmourTexel(const CompositeBase* c, uint32_t position) {
  if (!c->linkModels[position]) return 0;
  HGrTexture armour = nullptr;
  // Slot 1 is the armour's. The handle received here is closed only after the texel is read; it
  // starts as null because a model may have no texture in that slot, and Texel then gives 0.
  ModelGetSlot(c->linkModels[position], 1, &armour, nullptr);
  const uint32_t texel = Texel(armour);
  HandleCloseSafe(armour);
  return texel;
}
