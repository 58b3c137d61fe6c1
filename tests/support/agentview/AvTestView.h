#pragma once
// The agent view's test views and models, without GoogleTest (the agent
// view's suites and its benchmark use them): the test character model, a
// part model, and AvTestView, a view of a chosen kind, model, filter answer
// and number of part models. Model files go into an in-memory archive.
#include "AgentView/AvInternal.h"
#include "support/fakes/MemArchive.h"

#include <cstring>
#include <functional>
#include <vector>

struct ContentModel;

// The test character: radius 20 and height 80 at reference point 1 (the
// picking bound), 10 and 40 at point 0, 30 and 120 at point 2; model file
// flags as given; link points at keys 0x1111 and 0x2222.
ContentModel AvKitCharacter(uint32_t fileFlags = 0);
constexpr uint32_t AV_KIT_CHARACTER_FILE = 0x3F000;
constexpr uint32_t AV_KIT_PITCHING_FILE = 0x3F001;  // the character with file flag 0x8
constexpr uint32_t AV_KIT_PART_FILE = 0x3F002;      // a unit cube
// The test blade: a bar from the origin to 60 units along x (5 wide, 2
// thick), on one bone whose sequence (id 1, one second) swings it about the
// vertical axis from -75 to +75 degrees in its first 0.3 s and then holds;
// the streak link's points A at 15 and B at 60 units along the bar. With
// `tipGone` point B lies at +infinity (a link that is gone once drawn).
ContentModel AvKitBlade(bool tipGone = false);
constexpr uint32_t AV_KIT_BLADE_FILE = 0x3F003;
constexpr uint32_t AV_KIT_BLADE_GONE_FILE = 0x3F004;  // point B at +infinity
// A composite (ModelCreateForComposite) with a streak link: the content
// builder's composite base with the link's two points on its right hand
// (bone 6), and a part for it moved by that bone.
constexpr uint32_t AV_KIT_ARMED_BASE_FILE = 0x3F005;
constexpr uint32_t AV_KIT_ARMED_PART_FILE = 0x3F006;
constexpr float AV_KIT_BLADE_BASE = 15, AV_KIT_BLADE_TIP = 60;
constexpr float AV_KIT_BLADE_SWING = 1.3089969f;  // 75 degrees
constexpr uint32_t AV_KIT_ARROW_FILE = 0x3F007;  // the blade, whose sequence is the projectiles' flight
constexpr uint32_t AV_KIT_TALKER_FILE = 0x3F008;  // the blade, whose sequence (a layer of its bone) is the talking
constexpr float AV_KIT_PICK_RADIUS = 20.0f;
constexpr float AV_KIT_PICK_HEIGHT = 80.0f;

// A view of `kind` with a model made from file `modelFile` (0: none) and
// `parts` part models (cubes of `partSize` beside it, drawn with it).
// PassesFilter answers `passes` (and the kind test) with `priority`.
class AvTestView : public AvAgent {
 public:
  AvTestView(uint32_t agentId, uint32_t kind, uint32_t modelFile, uint32_t parts = 0, float partSize = 10);
  ~AvTestView() override;
  bool CollectDraw(bool skip, float time, ModelDrawList* models) override;
  bool PassesFilter(uint32_t mask, uint32_t* priority) override;
  void GetLabelInfo(AvLabelInfo* label, AvLabelInfo* second) override;
  // Calls `onTrigger` when set.
  void OnTrigger(IAgentView::CTrigger* trigger) override;

  bool passes = true;
  uint32_t priority = 0;
  AvLabelInfo labelInfo;   // what GetLabelInfo answers
  AvLabelInfo secondInfo;
  uint32_t collected = 0;  // CollectDraw calls
  bool lastSkip = false;
  std::vector<HModel> partModels;
  std::function<void(IAgentView::CTrigger*)> onTrigger;

 private:
  ModelDrawList partList_{16};
};

// Puts a model into the archive as file `id`.
void AvKitPutModel(MemArchive* archive, const ContentModel& model, uint32_t id);
// Puts the test character (plain and pitching), the part model and the blades into the archive.
void AvKitPutModels(MemArchive* archive);
// A model of archive file `fileId` at `at`; the caller closes it.
HModel AvKitModel(uint32_t fileId, const Vec3& at);
// The vertices of a model's dynamic geometry as the capture back end read
// them, the model drawn on `device` looking down at `at`: records of `T`,
// none when the back end read nothing of it.
class GrCapture;
std::vector<uint8_t> AvKitReceivedBytes(GrCapture* capture, HGrDevice device, HGrModel model,
                                        HandleRec* geometry, const Vec3& at, uint32_t* vertexCount);
template <class T>
std::vector<T> AvKitReceived(GrCapture* capture, HGrDevice device, HGrModel model, HandleRec* geometry,
                             const Vec3& at) {
  uint32_t count = 0;
  const std::vector<uint8_t> bytes = AvKitReceivedBytes(capture, device, model, geometry, at, &count);
  std::vector<T> out(bytes.size() >= count * sizeof(T) ? count : 0);
  if (!out.empty()) std::memcpy(static_cast<void*>(out.data()), bytes.data(), out.size() * sizeof(T));
  return out;
}
