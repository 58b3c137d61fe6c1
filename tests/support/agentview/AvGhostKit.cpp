/*
 * Supplies ghost tests with models, an owner to link them to, and ways to step and inspect the
 * result. SetUp stores variants of one cube model under the file ids the tests and views ask for.
 * Owner puts a character view in the manager, Frame advances the clock and collects into the
 * shared drawn list, and Linked counts what hangs on a link point. TearDown stops the modules and
 * restores the clock and water type.
 */
#include "support/agentview/AvGhostKit.h"

#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrEffectInternal.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/content/ContentModel.h"

#include <cstring>

namespace {

ContentModel AvGhostKitModel(uint32_t linkKey, uint32_t fileFlags, uint32_t flags2) {
  ContentModel m = ContentModelCube();
  m.linkKey = linkKey;
  m.fileFlags = fileFlags;
  m.animationWord = flags2;
  // Sequence lengths are in units of 1/100000 second, so the 1.5 s sequence is stored as 150000.
  constexpr uint32_t kSecond = 100000;
  m.sequences = {{0, 1, 0, kSecond, 0, 0, 0, 0},
                 {0, AV_GHOST_KIT_SEQ, 0, uint32_t(AV_GHOST_KIT_SEQ_SECONDS * kSecond), 0, 0, 0, 0},
                 {0, AV_DEATH_GHOST_SEQUENCE, 0, 2 * kSecond, 0, 0, 0, 0},
                 {0, AV_WAKE_MOVING, 0, kSecond, 0, 0, 0, 0},
                 {0, AV_WAKE_STILL, 0, kSecond, 0, 0, 0, 0}};
  // The emitter's shape emits at the model's one link point.
  m.bones[0].flags = 1u << MODEL_BONE_LINK_SHIFT;
  m.linkPoints.resize(1);
  constexpr uint32_t kAvGhostKitEmitterLink = 0x5EED;
  std::memcpy(m.linkPoints[0].data(), &kAvGhostKitEmitterLink, 4);
  ContentModelEmitter e;
  e.shapes.push_back({});
  m.emitters = {e};
  return m;
}

// With `ready` false the entry exists but its stream cannot be read yet, which is how the late
// model is made.
void AvGhostKitPut(MemArchive* archive, const ContentModel& model, uint32_t id, bool ready = true) {
  archive->Add(id, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(model).Bytes(), ready);
}

}  // namespace

void AvGhostKit::SetUp() {
  AvKit::SetUp();
  const ContentModel plain = AvGhostKitModel(0, 0, 0);
  const ContentModel linked = AvGhostKitModel(AV_GHOST_KIT_LINK_KEY, 0, 0);
  AvGhostKitPut(&archive, plain, AV_GHOST_KIT_PLAIN);
  AvGhostKitPut(&archive, linked, AV_GHOST_KIT_LINKED);
  AvGhostKitPut(&archive, AvGhostKitModel(AV_GHOST_BOTH_HANDS, 0, 0), AV_GHOST_KIT_HANDS);
  AvGhostKitPut(&archive, AvGhostKitModel(AV_GHOST_KIT_LINK_KEY, AV_GHOST_FILE_NEVER_LINK, 0), AV_GHOST_KIT_BEAM);
  AvGhostKitPut(&archive, AvGhostKitModel(0, 0, AV_GHOST_FILE2_FOLLOW), AV_GHOST_KIT_FOLLOW);
  AvGhostKitPut(&archive, AvGhostKitModel(0, 0, AV_GHOST_FILE2_FACE), AV_GHOST_KIT_FACE);
  AvGhostKitPut(&archive, plain, AV_GHOST_KIT_LATE, false);
  for (uint32_t id : {AV_SELECT_MARKER_FILE, 254690u, 254695u, 254696u, 254697u, 193187u, 193192u, 193193u, 193194u,
                      42631u, 74046u, 143790u})
    AvGhostKitPut(&archive, plain, id);
  for (uint32_t id : {43043u, 74047u}) AvGhostKitPut(&archive, linked, id);
  ContentModel owner = AvKitCharacter();
  // The hand links are appended after any link points the character already has; the key takes the
  // first four bytes of each record and the rest stays zero.
  for (uint32_t key : {AV_GHOST_RIGHT_HAND, AV_GHOST_LEFT_HAND}) {
    std::array<uint8_t, 24> link{};
    std::memcpy(link.data(), &key, 4);
    owner.linkPoints.push_back(link);
  }
  AvGhostKitPut(&archive, owner, AV_GHOST_KIT_OWNER);
}

void AvGhostKit::TearDown() {
  AvFlagShutdown();
  AvSelectShutdown();
  AvGhostShutdown();
  AvTriggerShutdown();
  AvTriggerResetClock();
  // The water type is module state that a test may override, so it is put back for the next test.
  AvGhostSetWaterType(AV_GHOST_WATER_FROM_MAP);
  AvKit::TearDown();
}

AvCharView* AvGhostKit::Owner(uint32_t id, float x, float y) {
  Agent(id, x, y);
  auto* v = new AvCharView(id, 0, 1, 0);
  // The view needs its agent to exist and is registered before it gets a model; null means the
  // manager refused it.
  if (!AvManagerAdd(v)) return nullptr;
  HModel m = AvKitModel(AV_GHOST_KIT_OWNER, v->position);
  v->SetModel(m);
  // Closes only this function's handle, once the view has been given the model.
  HandleClose(m);
  return v;
}

// Names rotate through eight static buffers, so several can be used in one expression. A pointer
// stays good for seven further calls; the eighth overwrites it.
const wchar* AvGhostKit::Name(uint32_t fileId) {
  static wchar names[8][FILE_NAME_CHARS];
  static uint32_t next = 0;
  wchar* name = names[next++ % 8];
  FileIdToName(fileId, name);
  return name;
}

void AvGhostKit::Particle(HModel model, float life) {
  ModelInstance* m = ModelFromHandle(model);
  // A failed assertion leaves only this helper, and the calling test runs on unless it checks for
  // fatal failures.
  ASSERT_GE(m->cloudCount, 1u);
  auto* cloud = dynamic_cast<CIGrCloud*>(GrGeometryFromHandle(m->clouds[0].cloud));
  ASSERT_NE(cloud, nullptr);
  GrCloudParticle p{};
  p.lifetime = life;
  cloud->particles.Add(p);
}

bool AvGhostKit::Frame(float dt) {
  // The trigger clock moves first, so ghosts are collected at the new time, and the list is
  // emptied so that it holds this frame's models alone.
  AvTriggerStep(dt);
  drawn.SetCount(0);
  return AvGhostCollect(dt, &drawn);
}

// Keys and link points are matched by index, bounded by the shorter of the two. Points sharing a
// key are summed: two with 1 and 2 children give 3. A point with no child list adds nothing.
uint32_t AvGhostKit::Linked(HModel parent, uint32_t key) {
  const ModelInstance* m = ModelFromHandle(parent);
  Array<uint32_t> keys{8};
  ModelGetLinkKeys(parent, &keys);
  uint32_t n = 0;
  for (uint32_t p = 0; p < m->linkPointCount && p < keys.Count(); ++p)
    if (keys[p] == key && m->linkPoints[p].children) n += m->linkPoints[p].children->Count();
  return n;
}
