// The character doll on the capture back end: its camera, focus, lights,
// messages, appearance, backdrop and mends. The composite calls go to a
// stand-in that hands out a real model of the archive (a cube with the
// head and chest link points of the focus table, optionally a sight point),
// or none.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/Windows/Dolls/GmDollInternal.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentFigure.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentModel.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGmDollTestFile = 0x3F100, kGmDollTestSightFile = 0x3F101;
constexpr uint32_t kGmDollTestSightKey = 0x64B0B3FA;
constexpr float kGmDollTestPi = 3.14159265f;

void GmDollTestPut(std::array<uint8_t, 24>* link, uint32_t key, float x, float y, float z) {
  std::memcpy(link->data(), &key, 4);
  for (uint32_t i = 0; i < 3; ++i) {
    const float v = i == 0 ? x : i == 1 ? y : z;
    std::memcpy(link->data() + 4 + 4 * i, &v, 4);
  }
}

// The test figure: head point 0x8EBF at z -70, chest 0x9A20 at z -45, and
// with `sight` the sight point at z -60; reference point 0 as given, 1 at
// (20, 60, -20), 2 at (30, 90, -20).
ContentModel GmDollTestFigure(bool sight, float point0y, float point0z) {
  ContentModel m = ContentModelCube();
  for (ContentModelGeoset& g : m.geosets)
    for (ContentVec3& p : g.positions) p = {p[0] * 10, p[1] * 10, (p[2] - 1) * 40};
  m.points = {{0, {10, point0y, point0z}}, {1, {20, 60, -20}}, {2, {30, 90, -20}}};
  m.linkPoints.resize(sight ? 3 : 2);
  // The bone poses its link points.
  m.bones[0].flags = uint32_t(m.linkPoints.size()) << MODEL_BONE_LINK_SHIFT;
  GmDollTestPut(&m.linkPoints[0], 0x8EBF, 0, 0, -70);
  GmDollTestPut(&m.linkPoints[1], 0x9A20, 0, 0, -45);
  if (sight) GmDollTestPut(&m.linkPoints[2], kGmDollTestSightKey, 0, 0, -60);
  return m;
}

// The stand-in composite calls.
struct GmDollTestComposites {
  uint32_t file = kGmDollTestFile;
  bool fail = false;            // no composite can be made
  uint32_t inPlace = 1;         // CpsSetAppearance's answer
  std::vector<std::string> calls;
  std::vector<std::vector<uint32_t>> parts;  // the items of each UiCompositeSetPart, then slot and flags
  HandleRec* token = nullptr;   // what a composite handle is
  HModel shared = nullptr;      // when set, every borrowed composite's model (one figure lent to many)
};
GmDollTestComposites* s_gmDollTestComposites = nullptr;

HCompositePlayer GmDollTestCreate(uint32_t kind, uint32_t flag, uint32_t word, const float position[3], HModel* model,
                                  float*) {
  GmDollTestComposites& c = *s_gmDollTestComposites;
  c.calls.push_back("create " + std::to_string(kind) + " " + std::to_string(flag) + " " + std::to_string(word));
  if (c.fail) return nullptr;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(c.file, name);
  *model = ModelCreateFromFile(name, position, 0, nullptr);
  return HandleDuplicate(c.token);
}
uint32_t GmDollTestAppearance(HCompositePlayer, uint32_t word, float*) {
  s_gmDollTestComposites->calls.push_back("appearance " + std::to_string(word));
  return s_gmDollTestComposites->inPlace;
}
HModel GmDollTestModel(HComposite) {
  GmDollTestComposites& c = *s_gmDollTestComposites;
  if (c.fail) return nullptr;
  if (c.shared) return HandleDuplicate(c.shared);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(c.file, name);
  const float at[3] = {0, 0, 0};
  return ModelCreateFromFile(name, at, 0, nullptr);
}
void GmDollTestSetPart(HComposite, HModel, const uint32_t* ids, const uint32_t*, uint32_t slot, uint32_t flags) {
  std::vector<uint32_t> row(ids, ids + GM_DOLL_SLOTS);
  row.push_back(slot);
  row.push_back(flags);
  s_gmDollTestComposites->parts.push_back(row);
}

class GmDollTest : public GmSkIconKit {
 protected:
  void SetUp() override {
    GmSkIconKit::SetUp();
    archive_.Add(kGmDollTestFile, MDL_STREAM_BLOATED_MODEL,
                 ContentModelExpanded(GmDollTestFigure(false, 60, -20)).Bytes());
    archive_.Add(kGmDollTestSightFile, MDL_STREAM_BLOATED_MODEL,
                 ContentModelExpanded(GmDollTestFigure(true, 60, -20)).Bytes());
    composites.token = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
    s_gmDollTestComposites = &composites;
    const GmDollCompositeCalls calls = {GmDollTestCreate, GmDollTestAppearance, GmDollTestModel, GmDollTestSetPart};
    GmDollTestSetCompositeCalls(&calls);
  }
  void TearDown() override {
    for (FrId f : dolls_) FrDestroy(f);
    GmDollTestSetCompositeCalls(nullptr);
    s_gmDollTestComposites = nullptr;
    HandleClose(composites.token);
    GmSkIconKit::TearDown();
  }
  // A doll of 128 x 128 at (100, 100) under the stand-in, drawn once.
  FrId Make(uint32_t style = 0, Vec2 at = {100, 100}) {
    const FrId f = FrCreate(view().frame(), style, int32_t(dolls_.size() + 1), GmDollProc, 0, nullptr);
    FrSetRect(f, at, Vec2{128, 128});
    dolls_.push_back(f);
    Frame();
    return f;
  }
  void Drop(FrId f) {
    FrDestroy(f);
    dolls_.erase(std::find(dolls_.begin(), dolls_.end(), f));
  }
  static GmDoll& D(FrId f) { return *GmDollTestFind(f); }
  static void Send(FrId f, uint32_t msg, uintptr_t p) { FrSendMsg(f, msg, p, 0); }
  template <size_t N>
  static void Send(FrId f, uint32_t msg, const uint32_t (&words)[N]) {
    FrSendMsg(f, msg, reinterpret_cast<uintptr_t>(words), 0);
  }
  // A doll dressed in its own figure, drawn until the model is loaded.
  FrId Dressed(uint32_t style = 0, Vec2 at = {100, 100}) {
    const FrId f = Make(style, at);
    Send(f, GM_DOLL_MSG_ENTRY, 0);
    for (int i = 0; i < 4 && !D(f).loadedOnce; ++i) Frame();
    return f;
  }

  GmDollTestComposites composites;

 private:
  std::vector<FrId> dolls_;
};

// The recorded composite calls after `mark` whose operation holds `part`.
std::vector<std::string> GmDollRecorded(size_t mark, const std::string& part) {
  std::vector<std::string> out;
  const std::vector<MsgRecordedCall>& calls = AvRecorder::Get().Calls();
  for (size_t i = mark; i < calls.size(); ++i)
    if (calls[i].op.find(part) != std::string::npos) out.push_back(MsgRecordedText(calls[i]));
  return out;
}

void GmDollExpectNear(const Vec3& got, const Vec3& want, float tolerance = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// ---- Camera -----------------------------------------------------------------------------

TEST(GmDollCamera, EyesBetweenHighAndLevel) {
  struct Row {
    const char* name;
    Vec3 target;
    float yaw, zoom, height;
    Vec3 eye;
  };
  const Row rows[] = {
      {"created", {0, 0, -34}, 1.5707964f, 0, 0, {0, 109.18008f, -47.405627f}},
      {"level eye at zoom 1", {0, 0, -34}, 1.5707964f, 1, -27.7f, {0, 110, -61.7f}},
      {"halfway, from -x", {5, 0, -20}, 3.1415927f, 0.5f, 0, {5 - 109.59004f, 0, -26.702814f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GmDollExpectNear(GmDollEye(r.target, r.yaw, r.zoom, r.height), r.eye);
  }
}

TEST(GmDollCamera, KeyLightTurnsThenTilts) {
  const Vec3 view = {0, -1, 0};
  const Vec3 key = GmDollKeyLightDirection(view);
  // Turned about the vertical by 0.253866 rad, then lifted by 0.507732 rad:
  // the horizontal part keeps the turn, the vertical part is the tilt's sine.
  EXPECT_NEAR(std::atan2(key.y, key.x) - std::atan2(view.y, view.x), -0.253866f, 1e-4f);
  EXPECT_NEAR(std::fabs(key.z), std::sin(0.507732f), 1e-4f);
  EXPECT_NEAR(Vec3Dot(key, key), 1.0f, 1e-4f);
  // Bit for bit the two turns by their angles, for views all round.
  for (float yaw : {0.0f, 0.7f, 1.5707964f, 2.9f, -2.2f}) {
    const Vec3 v = {-std::cos(yaw), -std::sin(yaw), 0};
    const Vec3 up = {0, 0, -1};
    const Vec3 turned = Vec3RotateAxisAngle(v, up, 0.253866f);
    Vec3 across = Vec3Cross(turned, up);
    ASSERT_TRUE(Vec3NormalizeSelf(across));
    const Vec3 want = Vec3RotateAxisAngle(turned, across, 0.507732f), got = GmDollKeyLightDirection(v);
    EXPECT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z) << yaw;
  }
}

TEST(GmDollCamera, ComputedFieldOfViewHasAFloor) {
  EXPECT_NEAR(GmDollComputedFov(55), 2 * std::atan2(55.0f, 110.0f), 1e-6f);
  EXPECT_EQ(GmDollComputedFov(1), GM_DOLL_CREATURE_FOV);
}

TEST_F(GmDollTest, CreatedCameraAndACapturedMoveTurnsAtOnce) {
  const FrId f = Make();
  EXPECT_EQ(D(f).yaw, GM_DOLL_START_YAW);
  EXPECT_EQ(D(f).fov, GM_DOLL_FOV);
  GmDollExpectNear(D(f).target, {0, 0, -34}, 0);
  input().Press(FrButtonLeft, Vec2{164, 164});
  input().CapturedMove(Vec2{500, 0});
  input().Release(FrButtonLeft, Vec2{164, 164});
  EXPECT_NEAR(D(f).yaw, GM_DOLL_START_YAW - 1, 1e-4f);
  EXPECT_EQ(D(f).yaw, D(f).yawGoal) << "no smoothing";
}

TEST_F(GmDollTest, ZoomMovesBetweenTheFigureAndItsFocus) {
  const FrId f = Dressed();
  ASSERT_TRUE(D(f).loadedOnce);
  Send(f, GM_DOLL_MSG_VIEW, {1, 0, 1});
  // A wheel of 250 is half the way.
  input().Wheel(250, Vec2{164, 164});
  EXPECT_NEAR(D(f).zoom, 0.5f, 1e-5f);
  EXPECT_NEAR(D(f).fov, (GM_DOLL_FOV + 0.51f) / 2, 1e-5f);
  // The target halfway from the base 40.12 up to the head point lifted 13.5.
  GmDollExpectNear(D(f).target, {0, 0, (-40.12f + (-70 + 13.5f)) / 2});

  Send(f, GM_DOLL_MSG_VIEW, {1, 0, 5});
  input().Wheel(500, Vec2{164, 164});
  EXPECT_EQ(D(f).zoom, 1.0f);
  EXPECT_NEAR(D(f).fov, 0.18f, 1e-5f);
  EXPECT_EQ(D(f).heightOffset, -27.7f);
  const Vec3 eye = GmDollEye(D(f).target, D(f).yaw, 1, D(f).heightOffset);
  EXPECT_NEAR(eye.z, D(f).target.z - 27.7f, 1e-4f) << "the level eye";
}

TEST_F(GmDollTest, FocusQueryRows) {
  struct Row {
    const char* name;
    uint32_t file, focus;
    Vec3 point;
    float fov;
  };
  // Row 3 computes its view from the figure: 0.7 |point 1's 60 + the chest's
  // -45| without a sight point, point 2's 30 with it.
  const Row rows[] = {
      {"head, fixed view", kGmDollTestFile, 0, {0, 0, -78.7f}, 0.22f},
      {"chest, computed view", kGmDollTestFile, 3, {0, 0, -45.1f}, GmDollComputedFov(0.7f * 15)},
      {"sight point, computed view", kGmDollTestSightFile, 3, {0, 0, -60}, GmDollComputedFov(30)},
      {"sight point, fixed view", kGmDollTestSightFile, 2, {0, 0, -60}, 0.53f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    composites.file = r.file;
    const FrId f = Dressed();
    GmDollFocusAnswer q;
    ASSERT_TRUE(GmDollQueryFocus(&D(f), r.focus, &q));
    GmDollExpectNear(q.point, r.point);
    EXPECT_NEAR(q.fov, r.fov, 1e-5f);
  }
}

TEST_F(GmDollTest, FacingTurnsTheShortWayRound) {
  const FrId f = Dressed();
  D(f).yaw = D(f).yawGoal = 2.0f;
  GmDollFocusAnswer q;
  ASSERT_TRUE(GmDollQueryFocus(&D(f), 1, &q));
  ASSERT_TRUE(q.face);
  EXPECT_NEAR(q.yaw, 2.0f, 1e-6f);
  // The point faces +y: the camera would look from -y, -pi / 2, 3.57 rad
  // below the yaw; the goal lands 2 pi higher, nearer.
  EXPECT_NEAR(q.yawGoal, -kGmDollTestPi / 2 + 2 * kGmDollTestPi, 1e-4f);
  EXPECT_LT(std::fabs(q.yawGoal - q.yaw), kGmDollTestPi);
}

// ---- Focus -------------------------------------------------------------------------------

TEST_F(GmDollTest, FocusBeforeTheModelLoadsWaitsForTheFirstDraw) {
  const FrId f = Make();
  // Asked for before there is a loaded model: the camera stays.
  Send(f, GM_DOLL_MSG_LOOK, {0, 1});
  EXPECT_EQ(D(f).pendingFocus, 0u);
  EXPECT_EQ(D(f).fov, GM_DOLL_FOV);
  Send(f, GM_DOLL_MSG_ENTRY, 0);
  EXPECT_EQ(D(f).fov, GM_DOLL_FOV);
  for (int i = 0; i < 4 && !D(f).loadedOnce; ++i) Frame();
  ASSERT_TRUE(D(f).loadedOnce);
  EXPECT_EQ(D(f).pendingFocus, GM_DOLL_FOCUS_NONE);
  EXPECT_EQ(D(f).lastFocus, 0u);
  EXPECT_NEAR(D(f).fovGoal, 0.22f, 1e-6f);
  EXPECT_EQ(D(f).fov, D(f).fovGoal) << "applied with its snap";
}

TEST_F(GmDollTest, WholeFigureWhileFollowingAPartOnlyEndsACloseUp) {
  const FrId f = Dressed();
  Send(f, GM_DOLL_MSG_VIEW, {1, 0, 1});
  Send(f, GM_DOLL_MSG_LOOK, {1, 1});
  EXPECT_EQ(D(f).zoomGoal, 1.0f);
  const Vec3 goal = D(f).targetGoal;
  Send(f, GM_DOLL_MSG_LOOK, {GM_DOLL_FOCUS_FIGURE, 0});
  EXPECT_EQ(D(f).zoomGoal, 0.0f);
  GmDollExpectNear(D(f).targetGoal, goal, 0);

  // Creature mode frames with the narrow view whatever the row.
  Send(f, GM_DOLL_MSG_VIEW, {1, 0, GM_DOLL_FOCUS_NONE});
  HComposite handle = composites.token;
  Send(f, GM_DOLL_MSG_CREATURE, reinterpret_cast<uintptr_t>(&handle));
  for (int i = 0; i < 4 && !ModelIsLoaded(D(f).model); ++i) Frame();
  Send(f, GM_DOLL_MSG_LOOK, {0, 1});
  EXPECT_EQ(D(f).fov, GM_DOLL_CREATURE_FOV);
}

// ---- Messages ----------------------------------------------------------------------------

TEST_F(GmDollTest, OpacityPartMaskAndSlots) {
  const FrId f = Dressed(GM_DOLL_STYLE_BACKDROP);
  Send(f, GM_DOLL_MSG_OPACITY, GmDollOpacityBits(0.5f));
  EXPECT_EQ(D(f).backdrop->alpha, 0.5f);

  const size_t mark = AvRecorder::Get().Calls().size();
  Send(f, GM_DOLL_MSG_PART_MASK, 0x10);
  Send(f, GM_DOLL_MSG_PART_MASK, 0x10);
  EXPECT_EQ(GmDollRecorded(mark, "PartMasks"), std::vector<std::string>{"CpsSetPartMasks ptr 65519 65535 65519 65535"});

  composites.parts.clear();
  Send(f, GM_DOLL_MSG_SLOT_ITEM, {11, 0, 0});
  Send(f, GM_DOLL_MSG_SLOT_ITEM, {55, 5, 7});
  ASSERT_EQ(composites.parts.size(), 2u);
  EXPECT_EQ(composites.parts[1], (std::vector<uint32_t>{11, 0, 0, 0, 0, 55, 0, 0, 0, 5, 0}));

  // A borrowed figure wears its own clothes: only the hands are the doll's.
  HComposite handle = composites.token;
  Send(f, GM_DOLL_MSG_MODEL, reinterpret_cast<uintptr_t>(&handle));
  composites.parts.clear();
  Send(f, GM_DOLL_MSG_SLOT_ITEM, {12, 1, 0});
  Send(f, GM_DOLL_MSG_SLOT_ITEM, {56, 5, 0});
  ASSERT_EQ(composites.parts.size(), 2u);
  EXPECT_EQ(composites.parts[1], (std::vector<uint32_t>{0, 12, 0, 0, 0, 0, 0, 0, 0, 5, 0}));
}

TEST_F(GmDollTest, NoSlotStyleAndUnwornKindsDoNothing) {
  const FrId f = Dressed(GM_DOLL_STYLE_NO_SLOTS);
  composites.parts.clear();
  Send(f, GM_DOLL_MSG_SLOT_ITEM, {11, 0, 0});
  EXPECT_TRUE(composites.parts.empty());
  EXPECT_EQ(D(f).items[0], 0u);
  const size_t mark = AvRecorder::Get().Calls().size();
  Send(f, GM_DOLL_MSG_SLOT, {3803, 1, 2});
  Send(f, GM_DOLL_MSG_SLOT, {3802, 1, 2});
  EXPECT_EQ(GmDollRecorded(mark, "CpsSetItem"), std::vector<std::string>{"CpsSetItem ptr 3802 2 1"});
}

TEST_F(GmDollTest, EmblemFollowsDesignValueAndVisibility) {
  const FrId f = Dressed();
  const size_t mark = AvRecorder::Get().Calls().size();
  const uint32_t design[7] = {1, 2, 3, 4, 5, 6, 7};
  Send(f, GM_DOLL_MSG_EMBLEM_DESIGN, reinterpret_cast<uintptr_t>(design));
  Send(f, GM_DOLL_MSG_EMBLEM_VALUE, 9);
  Send(f, GM_DOLL_MSG_VISIBILITY, {GM_DOLL_HIDE_EMBLEM, GM_DOLL_HIDE_EMBLEM});
  Send(f, GM_DOLL_MSG_EMBLEM_VALUE, 10);  // hidden: kept for later
  Send(f, GM_DOLL_MSG_VISIBILITY, {GM_DOLL_HIDE_EMBLEM, 0});
  Send(f, GM_DOLL_MSG_EMBLEM_DESIGN, 0);
  EXPECT_EQ(GmDollRecorded(mark, "Emblem"),
            (std::vector<std::string>{"CpsSetEmblemDesign ptr 4 0", "CpsSetEmblemDesign ptr 4 9",
                                      "CpsClearEmblem ptr", "CpsSetEmblemDesign ptr 4 10", "CpsSetEmblem ptr 10"}));
}

std::vector<uint32_t> s_gmDollTestNotes;
uint32_t GmDollTestParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY) s_gmDollTestNotes.push_back(reinterpret_cast<const FrNotifyRec*>(p1)->code);
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(GmDollTest, ButtonsAndHoverGoToTheParent) {
  const FrId f = Make();
  const uint32_t spyIndex = FrAddHandler(view().frame(), GmDollTestParentProc, 0);
  s_gmDollTestNotes.clear();
  input().Press(FrButtonLeft, Vec2{164, 164});
  input().Release(FrButtonLeft, Vec2{164, 164});
  input().HoverIn(f);
  FrPopHandler(view().frame(), spyIndex);
  // The pointer hovers on its way to the press.
  EXPECT_EQ(std::count(s_gmDollTestNotes.begin(), s_gmDollTestNotes.end(), 6u), 1) << "the press";
  EXPECT_EQ(std::count(s_gmDollTestNotes.begin(), s_gmDollTestNotes.end(), 7u), 1) << "the hover";
}

// ---- Appearance ----------------------------------------------------------------------------

TEST_F(GmDollTest, AppearanceInPlaceOrANewFigure) {
  const FrId f = Dressed();
  composites.calls.clear();
  const uint32_t word = ChCliPackField(3, 1) | ChCliPackField(5, 3);
  Send(f, GM_DOLL_MSG_ENTRY, word);
  EXPECT_EQ(composites.calls, std::vector<std::string>{"appearance " + std::to_string(word)});

  composites.calls.clear();
  composites.inPlace = 0;
  Send(f, GM_DOLL_MSG_ENTRY, ChCliPackField(3, 2));
  EXPECT_EQ(composites.calls,
            (std::vector<std::string>{"appearance " + std::to_string(ChCliPackField(3, 2)),
                                      "create 6 0 " + std::to_string(ChCliPackField(3, 2))}));
}

TEST_F(GmDollTest, AnotherHeightSnapsTheFraming) {
  const FrId f = Dressed();
  Send(f, GM_DOLL_MSG_VIEW, {1, 0, 1});
  D(f).fov = 0.3f, D(f).target = {1, 2, 3};
  Send(f, GM_DOLL_MSG_ENTRY, ChCliPackField(3, 1) | ChCliPackField(5, 2));
  EXPECT_EQ(D(f).fov, D(f).fovGoal);
  GmDollExpectNear(D(f).target, D(f).targetGoal, 0);
  EXPECT_NEAR(D(f).fov, GM_DOLL_FOV, 1e-5f) << "zoom 0: the whole figure";
}

// ---- Backdrop -------------------------------------------------------------------------------

// The lights' colours are set once and again only when the shader mode's
// factor changes (0.5 with shaders); their directions every frame.
TEST_F(GmDollTest, LightColoursFollowTheShaderMode) {
  const uint32_t mode = MdlTexGetShaderMode();
  const FrId f = Dressed();
  auto light = [&](int i) { return static_cast<CIGrLight*>(HandleGetObject(D(f).lights[i], HandleKey("grlt"))); };
  // Red is the third value (blue, green, red); the key's diffuse red is 0xD1, its colour's 0x62.
  auto expectFactor = [&](float k) {
    EXPECT_NEAR(light(0)->diffuse[2], 0xD1 * (0.347f * 1.5f * k) * 0.003921569f, 1e-6f) << k;
    EXPECT_NEAR(light(0)->ambient[2], 0x62 * k * 0.003921569f, 1e-6f) << k;
    EXPECT_NEAR(light(1)->diffuse[2], 0x7D * (0.323232f * 1.5f * k) * 0.003921569f, 1e-6f) << k;
    EXPECT_EQ(light(1)->ambient[2], 0.0f);
  };
  for (uint32_t shaders : {0u, 1u, 0u}) {
    MdlTexSetShaderMode(shaders);
    Frame();
    expectFactor(shaders ? 0.5f : 1.0f);
  }
  MdlTexSetShaderMode(mode);
}

TEST_F(GmDollTest, BackdropColourAndScroll) {
  const FrId f = Make(GM_DOLL_STYLE_BACKDROP);
  GmDollBackdrop& b = *D(f).backdrop;
  Send(f, GM_DOLL_MSG_RANGE, {GmDollColour(200, 100, 50), 1});
  EXPECT_EQ(b.colour[0], 200.0f);
  EXPECT_EQ(b.colour[2], 50.0f);
  Send(f, GM_DOLL_MSG_RANGE, {GmDollColour(0, 100, 50), 0});
  GmDollBackdropStep(&b, 0.25f);
  float red = 200, velocity = 0;
  MathSmoothDamp(&red, 0, &velocity, 0.25f, 0.25f);
  EXPECT_NEAR(b.colour[0], red, 1e-4f) << "eased over 0.25 s";
  b.scroll = 0;
  for (int i = 0; i < 100; ++i) GmDollBackdropStep(&b, 0.1f);
  EXPECT_NEAR(b.scroll, 1.0f, 1e-4f);
}

// Each layer's texture transform is the scroll at its speed, then its scale,
// byte for byte as the texture stack composes them (a scroll of 0 included,
// which the second layer's negative speed makes -0); the two layers move
// opposite ways.
TEST_F(GmDollTest, BackdropLayersScrollTheirOwnWay) {
  const FrId f = Make(GM_DOLL_STYLE_BACKDROP);
  GmDollBackdrop& b = *D(f).backdrop;
  ASSERT_TRUE(b.model);
  struct Layer {
    uint32_t n;
    float speed, scale;
  };
  for (const float start : {2.5f, 0.0f, 4095.9f}) {
    b.scroll = start;
    GmDollBackdropStep(&b, start ? 0.5f : 0.0f);
    const float scroll = b.scroll;
    for (const Layer& l : {Layer{0, 0.4f, 6.141414f}, Layer{1, -0.6f, 3.878788f}}) {
      GrTransPush(GR_STACK_TEXCOORD);
      GrTransIdentity(GR_STACK_TEXCOORD);
      GrTransTranslate(GR_STACK_TEXCOORD, Vec3{l.speed * scroll, 0, 0});
      GrTransScaleUniform(GR_STACK_TEXCOORD, l.scale);
      const GrMatrix want = *GrTransGetTop(GR_STACK_TEXCOORD);
      GrTransPop(GR_STACK_TEXCOORD, 1);
      const CIGrModel* model = GrModelFromHandle(b.model);
      ASSERT_GT(model->texTransforms.Count(), l.n);
      const GrMatrix& got = model->texTransforms[l.n];
      EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << "layer " << l.n << ", scroll " << scroll;
      if (scroll > 0) EXPECT_EQ(got.m[0][3] > 0, l.speed > 0) << "layer " << l.n << ", scroll " << scroll;
    }
  }
}

// ---- Drawing ------------------------------------------------------------------------------

struct GmDollDrawn {
  std::vector<std::string> steps;  // "clear", "backdrop", "figure"
};
// Parts are told apart by their camera: the backdrop's own view, or the doll's eye.
GmDollDrawn GmDollReadDraw(GrCapture* capture, const Vec3& dollEye) {
  GmDollDrawn out;
  for (const GrTypedRecord& r : capture->Records()) {
    if (r.type == GR_CMD_CLEAR && r.fields[0] == 2) out.steps.push_back("clear");
    if (r.type != GR_CMD_DRAW_GEOSET_PART) continue;
    float view[16], projection[16], eye[3];
    GrTransCbCameraMatrices(uint32_t(r.fields[3]), view, projection, eye);
    const bool backdrop = std::fabs(eye[1] - 220.220215f) < 1e-3f && std::fabs(eye[0]) < 1e-3f;
    const bool figure = std::fabs(eye[0] - dollEye.x) + std::fabs(eye[1] - dollEye.y) + std::fabs(eye[2] - dollEye.z) < 1e-2f;
    if (!backdrop && !figure) continue;
    const std::string what = backdrop ? "backdrop" : "figure";
    if (out.steps.empty() || out.steps.back() != what) out.steps.push_back(what);
  }
  return out;
}

TEST_F(GmDollTest, DrawOrders) {
  struct Row {
    const char* name;
    uint32_t style, partMask;
    std::vector<std::string> steps;
  };
  const Row rows[] = {
      {"own pass", GM_DOLL_STYLE_BACKDROP | GM_DOLL_STYLE_BACKDROP_PASS, 0, {"clear", "backdrop", "figure"}},
      {"one pass", GM_DOLL_STYLE_BACKDROP, 0, {"clear", "backdrop", "figure"}},
      {"no backdrop", 0, 0, {"clear", "figure"}},
      {"all parts hidden", GM_DOLL_STYLE_BACKDROP, 0xFFFFFFFFu, {"clear", "backdrop"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FrId f = Dressed(r.style);
    if (r.partMask) D(f).partMask = r.partMask;
    Frame();
    capture->Clear();
    Frame();
    const GmDoll& d = D(f);
    EXPECT_EQ(GmDollReadDraw(capture.get(), GmDollEye(d.target, d.yaw, d.zoom, d.heightOffset)).steps, r.steps);
    Drop(f);
  }
}

// One figure lent to two dolls (two portraits of one character) is drawn
// whole by each in the same frame, each through its own camera: the first
// doll's drawing must not leave the figure held by that doll's camera.
TEST_F(GmDollTest, OneFigureLentToTwoDollsDrawsInEach) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kGmDollTestFile, name);
  const float at[3] = {0, 0, 0};
  composites.shared = ModelCreateFromFile(name, at, 0, nullptr);
  HComposite handle = composites.token;
  FrId dolls[2];
  for (int i = 0; i < 2; ++i) {
    dolls[i] = Make(0, Vec2{100.0f + 200.0f * float(i), 100});
    Send(dolls[i], GM_DOLL_MSG_MODEL, reinterpret_cast<uintptr_t>(&handle));
  }
  // The second looks from the other side, so its camera is another.
  D(dolls[1]).yaw = D(dolls[1]).yawGoal = -GM_DOLL_START_YAW;
  for (int i = 0; i < 4; ++i) Frame();
  capture->Clear();
  Frame();
  ASSERT_GT(D(dolls[0]).drawList.Count(), 0u);
  const uint32_t model = GrModelFromHandle(D(dolls[0]).drawList[0])->id;
  const uint32_t parts = GrModelFromHandle(D(dolls[0]).drawList[0])->partCount;
  std::vector<uint64_t> cameras;
  for (const GrTypedRecord& r : capture->Records())
    if (r.type == GR_CMD_DRAW_GEOSET_PART && r.fields[0] == model) cameras.push_back(r.fields[3]);
  ASSERT_EQ(cameras.size(), 2u * parts);
  EXPECT_NE(cameras.front(), cameras.back());
  for (FrId f : dolls) Drop(f);
  HandleClose(composites.shared);
  composites.shared = nullptr;
}

// A figure lent to several dolls plays at the pace of a doll's own figure
// beside them: its animation advances once a frame however many of them
// draw it, whether the game's model clock runs or stands, and whichever of
// them holds it still, shows nothing of it or goes away.
TEST_F(GmDollTest, OneFigureLentToManyDollsPlaysAtThePaceOfOne) {
  struct Case {
    const char* name;
    int dolls;
    bool firstFrozen, firstShowsNothing, firstDroppedHalfway;
  };
  const Case cases[] = {
      {"one doll", 1, false, false, false},
      {"two dolls", 2, false, false, false},
      {"three dolls", 3, false, false, false},
      {"the first held still", 2, true, false, false},
      {"the first shows nothing", 2, false, true, false},
      {"the first dropped halfway", 3, false, false, true},
  };
  constexpr int kFrames = 12;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kGmDollTestFile, name);
  const float at[3] = {0, 0, 0};
  HComposite handle = composites.token;
  for (const bool clockRuns : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (clockRuns ? ", the clock running" : ", the clock standing"));
      const FrId own = Dressed(0, Vec2{20, 300});
      composites.shared = ModelCreateFromFile(name, at, 0, nullptr);
      std::vector<FrId> dolls;
      for (int i = 0; i < c.dolls; ++i) {
        dolls.push_back(Make(0, Vec2{20.0f + 150.0f * float(i), 100}));
        Send(dolls.back(), GM_DOLL_MSG_MODEL, reinterpret_cast<uintptr_t>(&handle));
      }
      if (c.firstFrozen) Send(dolls[0], GM_DOLL_MSG_FREEZE, GmDollOpacityBits(1000));
      if (c.firstShowsNothing) Send(dolls[0], GM_DOLL_MSG_PART_MASK, 0xFFFFFFFFu);
      const auto Step = [&] {
        if (clockRuns) ModelAdvanceTime(0.016f);
        Frame();
      };
      for (int i = 0; i < 4; ++i) Step();
      ModelPlaySequence(composites.shared, 1, MODEL_PLAY_NO_FADE);
      ModelPlaySequence(D(own).model, 1, MODEL_PLAY_NO_FADE);
      const ModelInstance* lent = ModelFromHandle(composites.shared);
      const ModelInstance* alone = ModelFromHandle(D(own).model);
      const int32_t lentStart = lent->primary.time, aloneStart = alone->primary.time;
      for (int i = 0; i < kFrames; ++i) {
        if (c.firstDroppedHalfway && i == kFrames / 2) {
          Drop(dolls[0]);
          dolls.erase(dolls.begin());
        }
        Step();
      }
      EXPECT_GT(alone->primary.time - aloneStart, 0);
      EXPECT_EQ(lent->primary.time - lentStart, alone->primary.time - aloneStart);
      for (FrId f : dolls) Drop(f);
      Drop(own);
      HandleClose(composites.shared);
      composites.shared = nullptr;
    }
  }
}

// ---- Mends ----------------------------------------------------------------------------------

TEST_F(GmDollTest, NoFigureLeavesTheDollEmptyAndKeepsItems) {
  composites.fail = true;
  const FrId f = Make();
  Send(f, GM_DOLL_MSG_ENTRY, 0);
  Send(f, GM_DOLL_MSG_SLOT_ITEM, {11, 2, 0});
  Send(f, GM_DOLL_MSG_LOOK, {3, 1});
  Frame();
  EXPECT_EQ(D(f).model, nullptr);
  EXPECT_EQ(D(f).items[2], 11u);
  EXPECT_EQ(log.Count("GmDollProc: no figure"), 1u);
}

TEST_F(GmDollTest, ScaledFigureKeepsAScaleTheModelCannotTake) {
  archive_.Remove(kGmDollTestFile, MDL_STREAM_BLOATED_MODEL);
  archive_.Add(kGmDollTestFile, MDL_STREAM_BLOATED_MODEL,
               ContentModelExpanded(GmDollTestFigure(false, -20, 60)).Bytes());
  const FrId f = Dressed(GM_DOLL_STYLE_SCALED);
  EXPECT_EQ(ModelGetScale(D(f).model), 1.0f);
  EXPECT_EQ(log.Count("cannot be scaled"), 1u);
}

// ---- Golden pictures ------------------------------------------------------------------------

// The doll through the whole drawing chain: the demo person (its focus
// points on its bones) in its palette, over the backdrop's two layers.
class GmDollGoldenTest : public GmDollTest {
 protected:
  static constexpr uint32_t kPersonFile = 0x3F102, kPaletteFile = 0x3F103;
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GmDollTest::SetUp();
    for (const ContentUiFile& f : ContentDollArt()) archive_.Add(f.id, 0, f.bytes);
    archive_.Add(kPaletteFile, 0, ContentFigurePalette({{0xFF7048A0u, 0xFF403060u, 0xFFE0B090u, 0xFF603020u}}));
    archive_.Add(kPersonFile, MDL_STREAM_BLOATED_MODEL,
                 ContentModelExpanded(ContentFigureModel(ContentFigureKind::kPerson, ContentMapArchiveName(kPaletteFile)))
                     .Bytes());
    composites.file = kPersonFile;
  }
  bool Drawing() const { return chain && chain->Ready(); }
  // A doll in the screen's corner framing `focus` (zoom 1 when it is also
  // the followed mode), its backdrop (if it has one) a steady blue, still.
  FrId Framed(uint32_t mode, uint32_t focus, uint32_t style = GM_DOLL_STYLE_BACKDROP | GM_DOLL_STYLE_BACKDROP_PASS) {
    const FrId f = Dressed(style);
    FrSetRect(f, Vec2{0, 0}, Vec2{128, 128});
    return Posed(f, mode, focus);
  }
  // The same still framing of a doll made where it stays.
  FrId Posed(FrId f, uint32_t mode, uint32_t focus) {
    const uint32_t style = FrTestStyle(f, 0xFFFFFFFFu);
    if (style & GM_DOLL_STYLE_BACKDROP) Send(f, GM_DOLL_MSG_RANGE, {GmDollColour(60, 90, 160), 1});
    Send(f, GM_DOLL_MSG_FREEZE, GmDollOpacityBits(1000));
    Send(f, GM_DOLL_MSG_VIEW, {1, 0, mode});
    Send(f, GM_DOLL_MSG_LOOK, {focus, 1});
    for (int i = 0; i < 3; ++i) Frame();
    return f;
  }
};

TEST_F(GmDollGoldenTest, WholeFigureOverTheBackdrop) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Framed(GM_DOLL_FOCUS_NONE, GM_DOLL_FOCUS_FIGURE);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/GmDollFigure.png", 128, 128, 3);
}

// Without the pass of its own the band takes the fixed-function material and
// is drawn with the figure.
TEST_F(GmDollGoldenTest, WholeFigureOverThePlainBackdrop) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Framed(GM_DOLL_FOCUS_NONE, GM_DOLL_FOCUS_FIGURE, GM_DOLL_STYLE_BACKDROP);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/GmDollFigurePlain.png", 128, 128, 3);
}

// Row 1 followed at zoom 1: the torso below the chest point, the
// camera turned to face the figure.
TEST_F(GmDollGoldenTest, TorsoFacingTheCamera) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Framed(1, 1);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/GmDollTorso.png", 128, 128, 3);
}


// The w x h at the screen's bottom, `x` from its left edge.
PngImage GmDollBottom(uint32_t x, uint32_t w, uint32_t h) {
  const PngImage screen = GrChain::Screen(FrGetDevice());
  PngImage corner;
  if (screen.width < x + w || screen.height < h) return corner;
  corner.width = w, corner.height = h;
  for (uint32_t y = screen.height - h; y < screen.height; ++y) {
    const uint8_t* row = &screen.rgb[(size_t(y) * screen.width + x) * 3];
    corner.rgb.insert(corner.rgb.end(), row, row + w * 3);
  }
  return corner;
}
// The bottom-left w x h of the screen.
PngImage GmDollCorner(uint32_t w, uint32_t h) { return GmDollBottom(0, w, h); }

// A doll drawn in the same frame as another of another style, before or
// after it, looks as it does alone: no draw state of one reaches the other.
TEST_F(GmDollGoldenTest, ADollLooksTheSameBesideAnotherOfAnotherStyle) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  struct Row {
    const char* name;
    uint32_t style, otherStyle;
  };
  constexpr uint32_t kPass = GM_DOLL_STYLE_BACKDROP_PASS, kBackdrop = GM_DOLL_STYLE_BACKDROP;
  // Each where it stays from its first frame: a doll clears depth only, so
  // what one drew in the corner would stay there.
  const Vec2 kCorner = {0, 0}, kBeside = {200, 0};
  // A backdrop scrolls with every frame its doll has seen.
  auto LastFrameFromTheSameScroll = [this](FrId f) {
    if (D(f).backdrop) D(f).backdrop->scroll = 0;
    Frame();
  };
  const Row rows[] = {
      {"portrait beside the backdrop's own pass", kPass, kBackdrop | kPass},
      {"portrait beside the plain backdrop", kPass, kBackdrop},
      {"portrait beside a bare doll", kPass, 0},
      {"plain backdrop beside the portrait", kBackdrop, kPass},
      {"backdrop's own pass beside the plain backdrop", kBackdrop | kPass, kBackdrop},
  };
  for (const Row& r : rows) {
    for (const bool otherFirst : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (otherFirst ? ", the other drawn first" : ", the other drawn after"));
      const FrId alone = Posed(Dressed(r.style, kCorner), GM_DOLL_FOCUS_NONE, GM_DOLL_FOCUS_FIGURE);
      LastFrameFromTheSameScroll(alone);
      const PngImage want = GmDollCorner(128, 128);
      ASSERT_EQ(want.width, 128u);
      Drop(alone);
      FrId other = 0, doll = 0;
      if (otherFirst) other = Dressed(r.otherStyle, kBeside);
      doll = Dressed(r.style, kCorner);
      if (!otherFirst) other = Dressed(r.otherStyle, kBeside);
      Posed(other, GM_DOLL_FOCUS_NONE, GM_DOLL_FOCUS_FIGURE);
      Posed(doll, GM_DOLL_FOCUS_NONE, GM_DOLL_FOCUS_FIGURE);
      LastFrameFromTheSameScroll(doll);
      EXPECT_LE(PngCountDifferent(want, GmDollCorner(128, 128), 3), 128u * 128u / 200u);
      Drop(doll);
      Drop(other);
    }
  }
}

// Two portraits of one figure (one model lent to both) drawn in one frame
// each show the figure whole, as one portrait alone does.
TEST_F(GmDollGoldenTest, OneFigureLentToTwoDollsLooksWholeInEach) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kPersonFile, name);
  const float at[3] = {0, 0, 0};
  composites.shared = ModelCreateFromFile(name, at, 0, nullptr);
  HComposite handle = composites.token;
  const auto Lent = [&](Vec2 where) {
    const FrId f = Make(GM_DOLL_STYLE_BACKDROP_PASS, where);
    Send(f, GM_DOLL_MSG_MODEL, reinterpret_cast<uintptr_t>(&handle));
    for (int i = 0; i < 4 && !D(f).loadedOnce; ++i) Frame();
    return f;
  };
  const FrId alone = Posed(Lent({0, 0}), GM_DOLL_FOCUS_NONE, GM_DOLL_FOCUS_FIGURE);
  const PngImage want = GmDollCorner(128, 128);
  ASSERT_EQ(want.width, 128u);
  Drop(alone);
  const FrId first = Lent({0, 0}), second = Lent({200, 0});
  Posed(first, GM_DOLL_FOCUS_NONE, GM_DOLL_FOCUS_FIGURE);
  Posed(second, GM_DOLL_FOCUS_NONE, GM_DOLL_FOCUS_FIGURE);
  EXPECT_LE(PngCountDifferent(want, GmDollBottom(0, 128, 128), 3), 128u * 128u / 200u) << "the first";
  EXPECT_LE(PngCountDifferent(want, GmDollBottom(200, 128, 128), 3), 128u * 128u / 200u) << "the second";
  Drop(first);
  Drop(second);
  HandleClose(composites.shared);
  composites.shared = nullptr;
}

// A portrait of the figure as delivered (its vertices' bone groups packed as
// runs) moves as the full figure does: side by side through the idle's nod,
// frame after frame, the two pictures are the same, the face on the head.
TEST_F(GmDollGoldenTest, DeliveredFigureLooksAsTheFullOneInEveryFrame) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  constexpr uint32_t kDeliveredFile = 0x3F104;
  archive_.Add(kDeliveredFile, MDL_STREAM_DELIVERED,
               ContentModelDelivered(ContentFigureModel(ContentFigureKind::kPerson, ContentMapArchiveName(kPaletteFile)))
                   .Bytes());
  // The roster's portrait: scaled, over the backdrop in its own pass, its
  // camera following the eyes; both made before either is drawn, so that
  // their idles keep step.
  constexpr uint32_t kPortrait = 0x7300;
  const uint32_t files[2] = {kPersonFile, kDeliveredFile};
  const FrId dolls[2] = {Make(kPortrait, Vec2{0, 0}), Make(kPortrait, Vec2{200, 0})};
  for (int i = 0; i < 2; ++i) {
    composites.file = files[i];
    Send(dolls[i], GM_DOLL_MSG_ENTRY, 0);
    Send(dolls[i], GM_DOLL_MSG_RANGE, {GmDollColour(60, 90, 160), 1});
    Send(dolls[i], GM_DOLL_MSG_VIEW, {0, 0, GM_DOLL_FOCUS_NONE});
    Send(dolls[i], GM_DOLL_MSG_LOOK, {3, 1});
  }
  // The first frame eases in from the backdrop's start.
  Frame(100);
  uint32_t worst = 0;
  for (int frame = 0; frame < 40; ++frame) {
    for (FrId f : dolls) D(f).backdrop->scroll = 0;
    Frame(100);
    const PngImage full = GmDollBottom(0, 128, 128), delivered = GmDollBottom(200, 128, 128);
    ASSERT_EQ(full.width, 128u);
    worst = std::max(worst, PngCountDifferent(full, delivered, 3));
  }
  EXPECT_LE(worst, 128u * 128u / 200u);
  for (FrId f : dolls) Drop(f);
}

}  // namespace
