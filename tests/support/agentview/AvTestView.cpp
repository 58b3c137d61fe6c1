/*
 * Builds the test models in memory, loads them by file id and draws them for the agent view's
 * tests. AvKitPutModels has to fill the archive before AvKitModel or a view asks for one of its
 * files. AvTestView closes the part models it makes and hands their graphics models to the
 * manager, while its main model goes into the caller's draw list. AvKitReceivedBytes renders one
 * frame of a model and returns the vertices that the capture back end pulled for one geometry.
 */
#include "support/agentview/AvTestView.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvStreakInternal.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentModelComposite.h"
#include "support/graphics/GrCapture.h"

#include <cmath>
#include <cstring>

namespace {

// `at` is a byte offset into the 24-byte link record, at most 20 so that four bytes fit. The
// records built here use offset 0 for the key, 4 for the distance along x and 16 for the bone.
void AvKitPutF32(std::array<uint8_t, 24>* raw, size_t at, float v) { std::memcpy(raw->data() + at, &v, 4); }
void AvKitPutU32(std::array<uint8_t, 24>* raw, size_t at, uint32_t v) { std::memcpy(raw->data() + at, &v, 4); }

}  // namespace

void AvKitPutModel(MemArchive* archive, const ContentModel& model, uint32_t id) {
  archive->Add(id, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(model).Bytes());
}

HModel AvKitModel(uint32_t fileId, const Vec3& at) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  const float p[3] = {at.x, at.y, at.z};
  return ModelCreateFromFile(name, p, 0, nullptr);
}

std::vector<uint8_t> AvKitReceivedBytes(GrCapture* capture, HGrDevice device, HGrModel model,
                                        HandleRec* geometry, const Vec3& at, uint32_t* vertexCount) {
  // The stacks multiply: each look starts from the identity.
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 5000, 1.0f);
  // The eye stands 400 units before `at` on the z axis, well inside the 1 to 5000 depth range,
  // with y as the up direction.
  GrTransLookAt(GR_STACK_VIEW, {at.x, at.y, at.z - 400}, at, {0, 1, 0});
  GrModelSetCamera(model);
  // Set before the scene is rendered, because the geometry is recorded while the back end draws.
  // Clearing the map keeps an earlier frame's vertices from being taken for this one's.
  capture->keepPulledGeometry = true;
  capture->pulledGeometry.clear();
  GrDeviceBeginScene(device);
  GrDeviceRenderModels(device, 1, &model, 0);
  GrDeviceEndScene(device);
  GrDevicePresent(device);
  *vertexCount = 0;
  // The map is keyed by geometry id. A geometry that was not drawn has no entry, which gives no
  // bytes and a count of 0.
  const auto it = capture->pulledGeometry.find(GrGeometryFromHandle(geometry)->id);
  if (it == capture->pulledGeometry.end()) return {};
  *vertexCount = it->second.vertexCount;
  return it->second.bytes;
}

void AvKitPutModels(MemArchive* archive) {
  AvKitPutModel(archive, AvKitCharacter(), AV_KIT_CHARACTER_FILE);
  AvKitPutModel(archive, AvKitCharacter(0x8), AV_KIT_PITCHING_FILE);
  AvKitPutModel(archive, ContentModelCube(), AV_KIT_PART_FILE);
  AvKitPutModel(archive, AvKitBlade(), AV_KIT_BLADE_FILE);
  AvKitPutModel(archive, AvKitBlade(true), AV_KIT_BLADE_GONE_FILE);
  // The projectiles' arrow: the blade, its swing renamed the flight.
  ContentModel arrow = AvKitBlade();
  arrow.sequences[0].id = AV_PROJ_FLIGHT_SEQUENCE;
  AvKitPutModel(archive, arrow, AV_KIT_ARROW_FILE);
  ContentModel talker = AvKitBlade();
  talker.sequences[0].id = AV_CHAR_TALK_SEQUENCE;
  talker.deformers.push_back({0, AV_CHAR_TALK_SEQUENCE, 0, {1}});  // a layer over its one bone
  AvKitPutModel(archive, talker, AV_KIT_TALKER_FILE);
  ContentModel armed = ContentModelCompositeBase();
  constexpr uint32_t kAvKitHandBone = 6;
  // Two link points with the same key, at 15 and 60 units, both on the hand bone. The part added
  // below is built for that bone too, so blade and link move together.
  for (float along : {AV_KIT_BLADE_BASE, AV_KIT_BLADE_TIP}) {
    std::array<uint8_t, 24> link{};
    AvKitPutU32(&link, 0, AV_STREAK_LINK);
    AvKitPutF32(&link, 4, along);
    AvKitPutU32(&link, 16, kAvKitHandBone);
    armed.linkPoints.push_back(link);
  }
  AvKitPutModel(archive, armed, AV_KIT_ARMED_BASE_FILE);
  AvKitPutModel(archive, ContentModelCompositePart(u"skin.dds", {kAvKitHandBone}), AV_KIT_ARMED_PART_FILE);
}

ContentModel AvKitCharacter(uint32_t fileFlags) {
  ContentModel m = ContentModelCube();
  m.fileFlags = fileFlags;
  // Reference point i: radius x, height y - z.
  m.points = {{0, {10, 30, -10}}, {1, {AV_KIT_PICK_RADIUS, 60, -20}}, {2, {30, 100, -20}}};
  m.linkPoints.resize(2);
  AvKitPutU32(&m.linkPoints[0], 0, 0x1111);
  AvKitPutU32(&m.linkPoints[1], 0, 0x2222);
  AvKitPutF32(&m.linkPoints[1], 8, 5.0f);
  return m;
}

ContentModel AvKitBlade(bool tipGone) {
  ContentModel m = ContentModelCube();
  // The cube's corners (+-1) stretched into the bar.
  for (ContentVec3& p : m.geosets[0].positions) {
    // Corners at x = -1 go to 0 and those at +1 to 2 * 30 = 60, so the bar starts at the bone's
    // origin. In y the corners go to +-2.5, which makes it 5 wide.
    p[0] = (p[0] + 1) * (AV_KIT_BLADE_TIP / 2);
    p[1] *= 2.5f;
  }
  constexpr uint32_t kAvKitBladeLinks = 2;
  // The bone's flags carry its number of link points, which has to agree with the size given to
  // linkPoints below.
  m.bones[0].flags = kAvKitBladeLinks << MODEL_BONE_LINK_SHIFT;
  // Keys every 0.1 s of 50 degrees each, short enough for the blend between keys.
  constexpr uint32_t kAvKitKeyUnits = 10000;  // 0.1 s in key units
  for (uint32_t k = 0; k < 4; ++k) {
    // A quaternion takes half the angle. The factor runs -1, -1/3, 1/3, 1 for k = 0 to 3, which
    // gives rotations of -75, -25, 25 and 75 degrees at 0, 0.1, 0.2 and 0.3 s.
    const float half = 0.5f * AV_KIT_BLADE_SWING * (float(k) * 2 / 3 - 1);
    m.bones[0].rotations.push_back({k * kAvKitKeyUnits, {0, 0, std::sin(half), std::cos(half)}});
  }
  m.linkPoints.resize(kAvKitBladeLinks);
  const float tipX = tipGone ? INFINITY : AV_KIT_BLADE_TIP;
  AvKitPutU32(&m.linkPoints[0], 0, AV_STREAK_LINK);
  AvKitPutF32(&m.linkPoints[0], 4, AV_KIT_BLADE_BASE);
  AvKitPutU32(&m.linkPoints[1], 0, AV_STREAK_LINK);
  AvKitPutF32(&m.linkPoints[1], 4, tipX);
  return m;
}

// ---- The test view --------------------------------------------------------------------------

AvTestView::AvTestView(uint32_t agentId, uint32_t viewKind, uint32_t modelFile, uint32_t parts, float partSize)
    : AvAgent(agentId, viewKind) {
  if (modelFile) {
    HModel m = AvKitModel(modelFile, position);
    SetModel(m);
    // Only the local handle is closed here; the view goes on using the model through `model`. The
    // part handles below are kept until the destructor.
    HandleClose(m);
  }
  for (uint32_t i = 0; i < parts; ++i) {
    // Counting from i + 1 keeps the first part off the view's own position: with a size of 10 the
    // parts stand 10, 20 and 30 units along x.
    HModel part = AvKitModel(AV_KIT_PART_FILE, {position.x + partSize * float(i + 1), position.y, position.z});
    ModelSetScale(part, partSize);
    partModels.push_back(part);
  }
}

AvTestView::~AvTestView() {
  for (HModel part : partModels) HandleClose(part);
}

// Counts the call and notes `skip` even when nothing is drawn. A skipped or fully faded view loses
// its drawn flag and returns false before its models are advanced, so their animation gets no time
// in that frame.
bool AvTestView::CollectDraw(bool skip, float time, ModelDrawList* models) {
  ++collected;
  lastSkip = skip;
  if (skip || DistanceFade() == 0) {
    flags &= ~AV_FLAG_DRAWN;
    return false;
  }
  flags |= AV_FLAG_DRAWN;
  if (model) ModelUpdateForDraw(model, models, time, 0);
  for (HModel part : partModels) {
    // Emptied for each part; otherwise the second part would hand the first one's graphics models
    // to the manager again.
    partList_.SetCount(0);
    ModelUpdateForDraw(part, &partList_, time, 0);
    for (HGrModel g : partList_) AvManagerAddPartModel(g);
  }
  return true;
}

// The priority is written even when the answer is false.
bool AvTestView::PassesFilter(uint32_t mask, uint32_t* p) {
  *p = priority;
  return passes && (mask & kind) != 0;
}

void AvTestView::OnTrigger(IAgentView::CTrigger* trigger) {
  if (onTrigger) onTrigger(trigger);
}

// Either pointer may be null, and that label is then left out.
void AvTestView::GetLabelInfo(AvLabelInfo* label, AvLabelInfo* second) {
  if (label) *label = labelInfo;
  if (second) *second = secondInfo;
}

