// The card row: the arc and its spline, the springs, the row's place and
// scrolling, choosing by keys and mouse, the flip-in and its sounds, the
// highlight texture, labels and the shared body model.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/ui/UiKit.h"

#include <glm/glm.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/spline.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr float kCardTestPi = std::numbers::pi_v<float>;
constexpr UiCardSelectCreate kCardTestSelector = {0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
constexpr UiCardSelectCreate kCardTestFour = {0.6f, 0.6f, -0.2f, 0, 1.0f, 4};

std::vector<uint32_t> g_cardTestSounds;
void UiCardTestRecordSound(uint32_t fileId) { g_cardTestSounds.push_back(fileId); }

class UiCardSelectTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    saved = g_uiCardSelectCalls;
    g_uiCardSelectCalls.playSound = UiCardTestRecordSound;
    g_cardTestSounds.clear();
    material = GrBuildSolidMaterialDefault(0xFF808080);
  }
  void TearDown() override {
    HandleCloseSafe(material);
    for (FrId f : rows) FrDestroy(f);
    Frame();
    g_uiCardSelectCalls = saved;
    UiKit::TearDown();
  }

  // A row of `n` cards (enabled unless their bit is in `disabled`) on a frame
  // of `size` at the host's lower left.
  FrId MakeRow(const UiCardSelectCreate& create, uint32_t n, uint32_t disabled = 0, Vec2 size = {800, 600}) {
    const FrId row = FrCreate(host, 0, 0, UiCardSelectProc, uintptr_t(&create), u"Cards");
    rows.push_back(row);
    FrSetRect(row, {0, 0}, size);
    for (uint32_t i = 0; i < n; ++i) {
      UiCardAddRec rec = {(disabled >> i) & 1 ? 0u : 1u, material, {0, 0, 1, 1}, {}};
      FrSendMsg(row, UI_CARD_SELECT_MSG_ADD, uintptr_t(&rec), 0);
    }
    // The mouse rests in the middle, away from the scrolling edges.
    const Vec2 centre = FrMapPoint(row, {size.x / 2, size.y / 2}, 0);
    MouseAt(EVT_MOUSE_MOVE, centre.x, centre.y, 0);
    Frame();
    return row;
  }
  static UiCardSelect& Of(FrId row) {
    UiCardSelect* c = UiCardSelectOf(row);
    EXPECT_NE(c, nullptr);
    return *c;
  }
  // Frames until every card stands upright.
  void Settle(uint32_t frames = 120) {
    for (uint32_t i = 0; i < frames; ++i) Frame();
  }
  // The notifications the host got from the row: (code, p1, p2).
  std::vector<std::array<uintptr_t, 3>> Notes(uint32_t code) {
    std::vector<std::array<uintptr_t, 3>> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.code == code) out.push_back({n.code, n.p1, n.p2});
    return out;
  }
  // A click at the row's centre; `activate` sends it as a double click.
  void ClickCentre(FrId row, bool activate) {
    Vec2 pos = {}, size = {}, parentSize = {};
    uint32_t flags = 0;
    FrGetGeometry(row, &pos, &size, &parentSize, &flags);
    const Vec2 c = FrMapPoint(row, {size.x / 2, size.y / 2}, 0);
    MouseAt(EVT_MOUSE_MOVE, c.x, c.y, 0);
    Frame();
    MouseAt(EVT_MOUSE_DOWN, c.x, c.y, 1, activate ? OS_INPUT_DOUBLE_CLICK : 0);
    MouseAt(EVT_MOUSE_UP, c.x, c.y, 0);
    Frame();
  }

  UiCardSelectCalls saved = {};
  HGrMaterial material = nullptr;
  std::vector<FrId> rows;
};

// ---- The arc -------------------------------------------------------------------------

TEST(UiCardSelectArcTest, PointsWidthAndFieldOfViewByViewport) {
  struct Case {
    const char* name;
    UiCardSelectCreate create;
    float w, h;
    float width, fov;
    std::vector<Vec3> points;  // expected, checked where given
  };
  const float r8 = (0.4f + 2) / 2;
  const float wide = 4 * 0.6f * 1.2f;  // a x b above 2
  const std::vector<Case> cases = {
      {"selector on 4 x 3", kCardTestSelector, 800, 600, 2, 1.3089969f,
       {{-r8, 0, 0}, {-r8 * std::cos(kCardTestPi / 6), 0, r8 * 0.5f}, {-r8 * std::cos(kCardTestPi / 3), 0, r8 * std::sin(kCardTestPi / 3)},
        {0, 0, r8}, {r8 * 0.5f, 0, r8 * std::sin(kCardTestPi / 3)}, {r8 * std::cos(kCardTestPi / 6), 0, r8 * 0.5f}, {r8, 0, 0}}},
      {"selector on 1 x 1", kCardTestSelector, 1, 1, 2, 1.3089969f, {}},
      {"narrow window", kCardTestFour, 300, 600, 2, 1.3089969f, {}},
      {"wide window", kCardTestFour, 1600, 400, wide, 2 * std::atan(std::tan(kCardTestPi * 37.5f / 180) / 2 * wide),
       {{-(0.6f + wide) / 2, 0, -0.2f}, {0, 0, (0.6f + wide) / 2 * 0.2f - 0.2f}, {(0.6f + wide) / 2, 0, -0.2f}}},
      // One point alone stands in the middle of the arc.
      {"two slots", {0.4f, 0.4f, 0, 1, 1, 2}, 800, 600, 2, 1.3089969f, {{0, 0, 1.2f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array<Vec3> points;
    float width = 0, fov = 0;
    UiCardSelectBuildArc(c.create, c.w, c.h, &points, &width, &fov);
    EXPECT_EQ(points.Count(), c.create.slotCount - 1);
    EXPECT_NEAR(width, c.width, 1e-5f);
    EXPECT_NEAR(fov, c.fov, 1e-6f);
    for (uint32_t k = 0; k < c.points.size(); ++k) {
      EXPECT_NEAR(points[k].x, c.points[k].x, 1e-5f) << k;
      EXPECT_NEAR(points[k].y, c.points[k].y, 1e-5f) << k;
      EXPECT_NEAR(points[k].z, c.points[k].z, 1e-5f) << k;
    }
  }
  XqInstallThrowingAssertHook();
  Array<Vec3> points;
  float width = 0, fov = 0;
  EXPECT_XQ_ASSERT(UiCardSelectBuildArc({0.4f, 0.4f, 0, 1, 1, 1}, 1, 1, &points, &width, &fov), "two slots");
}

TEST(UiCardSelectArcTest, CatmullRomAgreesWithGlm) {
  Array<Vec3> points;
  float width = 0, fov = 0;
  UiCardSelectBuildArc(kCardTestSelector, 800, 600, &points, &width, &fov);
  const uint32_t m = points.Count();
  auto g = [&](int32_t k) {
    const Vec3& p = points[uint32_t(k < 0 ? 0 : (k >= int32_t(m) ? int32_t(m) - 1 : k))];
    return glm::vec3(p.x, p.y, p.z);
  };
  for (const float t : {0.0f, 0.37f, 0.5f, 1.0f}) {
    SCOPED_TRACE(t);
    Vec3 pos, tan;
    UiCardSelectEvalArc(points.Data(), m, t, &pos, &tan);
    const float s = t * float(m - 1);
    const int32_t i = int32_t(std::floor(s)), j = int32_t(std::ceil(s));
    const float f = s - float(i);
    const glm::vec3 p0 = g(i - 1), p1 = g(i), p2 = g(j), p3 = g(j + 1);
    const glm::vec3 want = glm::catmullRom(p0, p1, p2, p3, f);
    // The tangent: the derivative by f, by a central difference of the oracle.
    const float h = 1e-3f;
    const glm::vec3 d = (glm::catmullRom(p0, p1, p2, p3, f + h) - glm::catmullRom(p0, p1, p2, p3, f - h)) / (2 * h);
    EXPECT_NEAR(pos.x, want.x, 1e-5f);
    EXPECT_NEAR(pos.y, want.y, 1e-5f);
    EXPECT_NEAR(pos.z, want.z, 1e-5f);
    EXPECT_NEAR(tan.x, d.x, 2e-3f);
    EXPECT_NEAR(tan.z, d.z, 2e-3f);
  }
  XqInstallThrowingAssertHook();
  Vec3 pos, tan;
  EXPECT_XQ_ASSERT(UiCardSelectEvalArc(points.Data(), m, 1.01f, &pos, &tan), "outside 0..1");
  EXPECT_XQ_ASSERT(UiCardSelectEvalArc(points.Data(), m, -0.01f, &pos, &tan), "outside 0..1");
}

// The card's turn about its x axis, written out, is the general rotation
// composed onto the upright card, number for number: flips past the ends, a
// degenerate tangent and a vertical one.
TEST(UiCardSelectArcTest, CardTurnIsTheComposedRotation) {
  const struct {
    Vec3 position, tangent;
  } frames[] = {{{0.3f, 0, 0.7f}, {0.9f, 0, -0.2f}}, {{-1, 0, 0.2f}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 1}},
                {{2, -1, 3}, {-0.5f, 0.25f, 0.4f}}};
  for (const auto& f : frames) {
    GrMatrix upright;
    UiCardSelectCardMatrix(f.position, f.tangent, 1, &upright);
    for (const float flip : {0.0f, 0.25f, 0.5f, 1.0f, 1.3f, -0.2f}) {
      SCOPED_TRACE(testing::Message() << f.tangent.x << "," << f.tangent.z << " flip " << flip);
      GrMatrix turned, rot, want;
      UiCardSelectCardMatrix(f.position, f.tangent, flip, &turned);
      GrMatrixRotation(&rot, {1, 0, 0}, flip * std::numbers::pi_v<float> * 0.5f - std::numbers::pi_v<float> * 0.5f);
      GrMatrixCompose(&want, upright, rot);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(turned.m[r][c], want.m[r][c]) << r << "," << c;
      EXPECT_EQ(turned.flags, want.flags);
    }
  }
}

TEST(UiCardSelectArcTest, SpringEasesWithoutOvershoot) {
  UiCardSpring s = {0.2f, 0, 1, 0};
  float last = 0;
  for (int i = 0; i < 60; ++i) {
    UiCardSpringStep(&s, 1.0f / 60);
    EXPECT_LE(s.value, 1.0f);
    EXPECT_GE(s.value, last);
    last = s.value;
  }
  // Five smoothing times: within 1 % of the target.
  UiCardSpring t = {0.2f, 0, 1, 0};
  for (int i = 0; i < 50; ++i) UiCardSpringStep(&t, 0.02f);
  EXPECT_NEAR(t.value, 1.0f, 0.01f);
  UiCardSpring u = {0.5f, 0.3f, 1, 0.7f};
  UiCardSpringStep(&u, 0);
  EXPECT_EQ(u.value, 0.3f);
  EXPECT_EQ(u.velocity, 0.7f);
}

TEST(UiCardSelectArcTest, HighlightTexelsFallOffFromTheCentre) {
  EXPECT_EQ(UiCardSelectHighlightGrey(16, 16), 200u);
  for (const auto& [i, j] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 31}, {31, 0}, {31, 31}})
    EXPECT_EQ(UiCardSelectHighlightGrey(i, j), 0u);
  // Row 16, column 24: d = 0.5, b = 0.5, 200 b² = 50; row 20, column 16: b = 0.75, 112.5.
  EXPECT_EQ(UiCardSelectHighlightGrey(16, 24), 50u);
  EXPECT_EQ(UiCardSelectHighlightGrey(20, 16), 112u);
}

TEST(UiCardSelectArcTest, BodyMeshKeepsItsRowsAndCorners) {
  const Array<UiCardVertex>& mesh = UiCardSelectMesh();
  const Array<uint16_t>& indices = UiCardSelectMeshIndices();
  ASSERT_GT(mesh.Count(), 4u);
  ASSERT_EQ(indices.Count() % 3, 0u);
  for (uint16_t ix : indices) EXPECT_LT(ix, mesh.Count());
  bool rowSeen[4] = {};
  const UiCardVertex rows[4] = {
      {0.18690f, 0.19104f, 0.00094f, 1, 0.42781f, 0.0f, 0.90387f, 0.86029f, 0.89017f},
      {-0.18675f, 0.19118f, 0.00094f, 0, -0.44636f, 0.0f, 0.89485f, 0.12480f, 0.88329f},
      {0.18083f, 0.19406f, -0.01436f, 1, 0.13847f, -0.94934f, 0.28211f, 0.86641f, 0.91711f},
      {0.18690f, 0.19104f, -0.01436f, 1, 0.0f, 1.0f, 0.0f, 0.88352f, 0.91215f}};
  for (const UiCardVertex& v : mesh) {
    EXPECT_LE(std::fabs(v.x), 0.19f);
    EXPECT_LE(std::fabs(v.y), 0.1941f);
    EXPECT_LE(std::fabs(v.z), 0.015f);
    // Each vertex follows the corner of its quadrant.
    EXPECT_EQ(v.corner, (v.x < 0 ? 0u : 1u) + (v.y < 0 ? 2u : 0u));
    EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-3f);
    for (uint32_t r = 0; r < 4; ++r)
      if (std::memcmp(&v, &rows[r], sizeof v) == 0) rowSeen[r] = true;
  }
  for (uint32_t r = 0; r < 4; ++r) EXPECT_TRUE(rowSeen[r]) << r;
}

// ---- The row -------------------------------------------------------------------------

TEST_F(UiCardSelectTest, FewCardsAreCentredAndDoNotScroll) {
  const FrId row = MakeRow(kCardTestSelector, 3);
  UiCardSelect& c = Of(row);
  EXPECT_NEAR(c.Param(0) + c.Param(2), 1.0f, 1e-6f);
  EXPECT_NEAR(c.Param(1), 0.5f, 1e-6f);
  // The mouse at the right edge would scroll a longer row.
  const Vec2 edge = FrMapPoint(row, {790, 300}, 0);
  MouseAt(EVT_MOUSE_MOVE, edge.x, edge.y, 0);
  Settle(30);
  EXPECT_EQ(c.scroll.value, 0.0f);
  EXPECT_EQ(c.scroll.target, 0.0f);
}

TEST_F(UiCardSelectTest, LongRowScrollsAtTheEdgesAndStopsAtItsEnds) {
  const uint32_t n = 12, slots = 8;
  const FrId row = MakeRow(kCardTestSelector, n);
  UiCardSelect& c = Of(row);
  const float u = ((n - 1) * 0.5f - (slots * 0.5f - 2)) / (slots - 1);
  // x = 0.875 in the control's coordinates: k = 0.5, 2 / 8 per second, leftwards.
  const Vec2 right = FrMapPoint(row, {800 * 0.9375f, 300}, 0);
  MouseAt(EVT_MOUSE_MOVE, right.x, right.y, 0);
  Frame();
  const float before = c.scroll.value;
  c.Update(0.1f);
  EXPECT_NEAR(c.scroll.value - before, -0.5f * 0.5f * 8 / slots * 0.1f, 1e-5f);
  EXPECT_EQ(c.scroll.value, c.scroll.target);
  for (int i = 0; i < 200; ++i) c.Update(0.05f);
  EXPECT_NEAR(c.scroll.value, -u, 1e-5f);
  // The last card stops two places short of the right end.
  EXPECT_NEAR(c.Param(n - 1), 5.5f / 7, 1e-5f);
  const Vec2 left = FrMapPoint(row, {800 * 0.0625f, 300}, 0);
  MouseAt(EVT_MOUSE_MOVE, left.x, left.y, 0);
  Frame();
  for (int i = 0; i < 400; ++i) c.Update(0.05f);
  EXPECT_NEAR(c.scroll.value, u, 1e-5f);
}

TEST_F(UiCardSelectTest, SelectingOffTheEdgeScrollsItIntoView) {
  const uint32_t n = 12;
  const FrId row = MakeRow(kCardTestSelector, n);
  UiCardSelect& c = Of(row);
  // Card 10 lies beyond t = 0.9: it comes to the row's second last place.
  ASSERT_GT(c.Param(10), 0.9f);
  FrSendMsg(row, UI_CARD_SELECT_MSG_SELECT, 10, 0);
  Settle(200);
  EXPECT_NEAR(c.Param(10), 5.0f / 7, 1e-3f);
  // Card 1 now lies below 0.1: it comes to the second place.
  ASSERT_LT(c.Param(1), 0.1f);
  FrSendMsg(row, UI_CARD_SELECT_MSG_SELECT, 1, 0);
  Settle(200);
  EXPECT_NEAR(c.Param(1), 1.0f / 7, 1e-3f);
  EXPECT_TRUE(Notes(UI_CARD_SELECT_NOTIFY_SELECTED).empty());
  EXPECT_TRUE(std::count(g_cardTestSounds.begin(), g_cardTestSounds.end(), UI_ART_CARD_SELECT_SOUND) == 0);
}

TEST_F(UiCardSelectTest, KeysMoveToTheNextEnabledCardWithWrap) {
  struct Case {
    const char* name;
    uint32_t disabled;
    int32_t start;
    uint32_t key;
    int32_t want;
  };
  const std::vector<Case> cases = {
      {"next wraps after the last", 0, 3, OS_KEY_RIGHT, 0},
      {"next skips a disabled card", 0b0010, 0, OS_KEY_UP, 2},
      {"previous wraps and skips", 0b1000, 0, OS_KEY_DOWN, 2},
      {"previous from none tries the last first", 0, -1, OS_KEY_LEFT, 3},
      {"next from none takes the first", 0, -1, OS_KEY_RIGHT, 0},
      {"previous from none skips a disabled last", 0b1000, -1, OS_KEY_DOWN, 2},
      {"nothing enabled", 0b1111, -1, OS_KEY_RIGHT, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const FrId row = MakeRow(kCardTestFour, 4, k.disabled);
    FrSendMsg(row, UI_CARD_SELECT_MSG_SELECT, uintptr_t(k.start), 0);
    UiKitNotes().clear();
    g_cardTestSounds.clear();
    Key(EVT_KEY_DOWN, k.key);
    Key(EVT_KEY_UP, k.key);
    int32_t selected = -2;
    FrSendMsg(row, UI_CARD_SELECT_MSG_SELECTED, 0, uintptr_t(&selected));
    EXPECT_EQ(selected, k.want);
    const auto notes = Notes(UI_CARD_SELECT_NOTIFY_SELECTED);
    if (k.want >= 0) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0][1], 0u);
      EXPECT_EQ(notes[0][2], uintptr_t(k.want));
      EXPECT_EQ(g_cardTestSounds, std::vector<uint32_t>{UI_ART_CARD_SELECT_SOUND});
      EXPECT_TRUE(Of(row).cards[uint32_t(k.want)]->flags & UI_CARD_SELECTED);
    } else {
      EXPECT_TRUE(notes.empty());
    }
    FrDestroy(row);
    rows.pop_back();
  }
}

TEST_F(UiCardSelectTest, ClicksSelectEnabledCardsAndReportDisabledOnes) {
  struct Case {
    const char* name;
    uint32_t disabled;
    bool activate;
    uint32_t code;
    std::array<uintptr_t, 3> note;
    int32_t selected;
  };
  const std::vector<Case> cases = {
      {"enabled", 0, false, UI_CARD_SELECT_NOTIFY_SELECTED, {7, 0, 1}, 1},
      {"enabled, activated", 0, true, UI_CARD_SELECT_NOTIFY_SELECTED, {7, 1, 1}, 1},
      {"disabled", 0b010, false, UI_CARD_SELECT_NOTIFY_DISABLED, {8, 1, 0}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const FrId row = MakeRow(kCardTestSelector, 3, k.disabled);
    Settle();
    UiKitNotes().clear();
    ClickCentre(row, k.activate);
    const auto notes = Notes(k.code);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], k.note);
    int32_t selected = -2;
    FrSendMsg(row, UI_CARD_SELECT_MSG_SELECTED, 0, uintptr_t(&selected));
    EXPECT_EQ(selected, k.selected);
    if (k.code == UI_CARD_SELECT_NOTIFY_DISABLED) EXPECT_TRUE(Notes(UI_CARD_SELECT_NOTIFY_SELECTED).empty());
    FrDestroy(row);
    rows.pop_back();
  }
}

TEST_F(UiCardSelectTest, DisablingTheSelectedCardSelectsTheNextEnabled) {
  const FrId row = MakeRow(kCardTestFour, 4, 0b0001);
  FrSendMsg(row, UI_CARD_SELECT_MSG_SELECT, 3, 0);
  UiKitNotes().clear();
  FrSendMsg(row, UI_CARD_SELECT_MSG_DISABLE, 3, 0);
  int32_t selected = -2;
  FrSendMsg(row, UI_CARD_SELECT_MSG_SELECTED, 0, uintptr_t(&selected));
  EXPECT_EQ(selected, 1);  // 0 is disabled: round to 1
  const auto notes = Notes(UI_CARD_SELECT_NOTIFY_SELECTED);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (std::array<uintptr_t, 3>{7, 0, 1}));
  EXPECT_FALSE(Of(row).cards[3]->flags & UI_CARD_ENABLED);
  FrSendMsg(row, UI_CARD_SELECT_MSG_ENABLE, 3, 0);
  EXPECT_TRUE(Of(row).cards[3]->flags & UI_CARD_ENABLED);
}

TEST_F(UiCardSelectTest, CardsFlipInOneAfterAnother) {
  const uint32_t n = 5;
  const FrId row = MakeRow(kCardTestSelector, 0);
  UiCardSelect& c = Of(row);
  for (uint32_t i = 0; i < n; ++i) {
    UiCardAddRec rec = {1, material, {0, 0, 1, 1}, {}};
    FrSendMsg(row, UI_CARD_SELECT_MSG_ADD, uintptr_t(&rec), 0);
  }
  FrSendMsg(row, UI_CARD_SELECT_MSG_RESTART, 0, 0);
  g_cardTestSounds.clear();
  auto started = [&] {
    uint32_t k = 0;
    while (k < n && (c.cards[k]->flags & UI_CARD_FLIP_STARTED)) ++k;
    for (uint32_t j = k; j < n; ++j) EXPECT_FALSE(c.cards[j]->flags & UI_CARD_FLIP_STARTED) << j;
    return k;
  };
  // Two draws without any start; from the third, card i after i / 4 x 0.5 s.
  c.Update(0.1f);
  c.Update(0.1f);
  EXPECT_EQ(started(), 0u);
  EXPECT_EQ(c.startCounter, 2u);
  c.Update(0.1f);  // elapsed 0.1: card 0
  EXPECT_EQ(started(), 1u);
  c.Update(0.1f);  // 0.2: card 1 (0.125)
  EXPECT_EQ(started(), 2u);
  c.Update(0.1f);  // 0.3: card 2 (0.25)
  EXPECT_EQ(started(), 3u);
  c.Update(0.2f);  // 0.5: card 3 (0.375); card 4 wants more than 0.5
  EXPECT_EQ(started(), 4u);
  c.Update(0.1f);
  EXPECT_EQ(started(), 5u);
  EXPECT_EQ(std::count(g_cardTestSounds.begin(), g_cardTestSounds.end(), UI_ART_CARD_FLIP_SOUND), 5);
  Settle(60);
  EXPECT_EQ(std::count(g_cardTestSounds.begin(), g_cardTestSounds.end(), UI_ART_CARD_FLIP_SOUND), 5);
  for (const UiCardSpring& f : c.flips) EXPECT_NEAR(f.value, 1.0f, 0.01f);
  // A restart lays every card down again.
  FrSendMsg(row, UI_CARD_SELECT_MSG_RESTART, 0, 0);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(c.flips[i].value, 0.0f);
    EXPECT_FALSE(c.cards[i]->flags & UI_CARD_FLIP_STARTED);
  }
  EXPECT_EQ(c.startCounter, 0u);
  EXPECT_EQ(c.elapsed, 0.0f);
}

TEST_F(UiCardSelectTest, ASingleCardStartsAtOnce) {
  const FrId row = MakeRow(kCardTestSelector, 1);
  UiCardSelect& c = Of(row);
  FrSendMsg(row, UI_CARD_SELECT_MSG_RESTART, 0, 0);
  Frame();
  Frame();
  Frame();
  EXPECT_TRUE(c.cards[0]->flags & UI_CARD_FLIP_STARTED);
  EXPECT_GT(c.flips[0].value, 0.0f);
  EXPECT_TRUE(std::isfinite(c.flips[0].value));
}

TEST_F(UiCardSelectTest, HighlightNotifiesAndScalesButIsSilentOnTheFirstDraw) {
  const FrId row = FrCreate(host, 0, 0, UiCardSelectProc, uintptr_t(&kCardTestSelector), u"Cards");
  rows.push_back(row);
  FrSetRect(row, {0, 0}, {800, 600});
  for (uint32_t i = 0; i < 3; ++i) {
    UiCardAddRec rec = {1, material, {0, 0, 1, 1}, {}};
    FrSendMsg(row, UI_CARD_SELECT_MSG_ADD, uintptr_t(&rec), 0);
  }
  FrSendMsg(row, UI_CARD_SELECT_MSG_SELECT, 2, 0);
  g_cardTestSounds.clear();
  UiKitNotes().clear();
  Frame();  // the first draw highlights the selected card without a sound
  UiCardSelect& c = Of(row);
  EXPECT_TRUE(c.cards[2]->flags & UI_CARD_HIGHLIGHTED);
  EXPECT_EQ(Notes(UI_CARD_SELECT_NOTIFY_HIGHLIGHT), (std::vector<std::array<uintptr_t, 3>>{{6, 0, 2}}));
  EXPECT_EQ(std::count(g_cardTestSounds.begin(), g_cardTestSounds.end(), UI_ART_CARD_HOVER_SOUND), 0);
  // Hovering card 1 highlights it with the sound.
  Settle();
  g_cardTestSounds.clear();
  UiKitNotes().clear();
  const Vec2 centre = FrMapPoint(row, {400, 300}, 0);
  MouseAt(EVT_MOUSE_MOVE, centre.x, centre.y, 0);
  Frame();
  Frame();
  EXPECT_TRUE(c.cards[1]->flags & UI_CARD_HIGHLIGHTED);
  EXPECT_EQ(Notes(UI_CARD_SELECT_NOTIFY_HIGHLIGHT), (std::vector<std::array<uintptr_t, 3>>{{6, 1, 1}}));
  EXPECT_EQ(std::count(g_cardTestSounds.begin(), g_cardTestSounds.end(), UI_ART_CARD_HOVER_SOUND), 1);
  Settle(60);
  EXPECT_NEAR(c.cards[0]->scale.value, 1.0f, 1e-3f);
  EXPECT_NEAR(c.cards[1]->scale.value, 1.1f, 1e-3f);
  EXPECT_NEAR(c.cards[2]->scale.value, 1.2f, 1e-3f);
}

TEST_F(UiCardSelectTest, AFrameAllocatesNothingOnceWarm) {
  const FrId row = MakeRow(kCardTestSelector, 10);
  UiCardSelect& c = Of(row);
  FrSendMsg(row, UI_CARD_SELECT_MSG_SELECT, 4, 0);
  Settle(30);
  ASSERT_TRUE(FrIsMouseOver(row));  // the hover pick runs too
  AllocCounter counter;
  for (int i = 0; i < 5; ++i) c.Update(1.0f / 60);
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

// The pick solved on the face's plane against the face model's own ray test
// (the oracle): over a grid of the screen for the cards on screen while they
// flip in and once they stand, and for rays at a face from in front, behind
// and beside it.
TEST_F(UiCardSelectTest, PickAgreesWithTheFaceModelsRayTest) {
  const FrId row = MakeRow(kCardTestSelector, 10);
  UiCardSelect& c = Of(row);
  const auto expectSame = [](UiCard* card, const Vec3& o, const Vec3& d) {
    float reach = 1000;
    const int want = GrModelIntersectRay(card->face, o, d, 0, &reach, 0);
    EXPECT_EQ(UiCardSelectRayHitsFace(card->placed, card->faceRect, o, d), want)
        << "ray (" << o.x << ", " << o.y << ", " << o.z << ") along (" << d.x << ", " << d.y << ", " << d.z << ")";
    return want;
  };
  uint32_t hits = 0;
  for (uint32_t frames : {3u, 12u, 120u}) {  // flipping in, then upright
    c.mouse = {0, 0};
    Settle(frames);
    for (int i = -19; i <= 19; ++i)
      for (int j = -9; j <= 9; ++j) {
        c.mouse = {float(i) * 0.05f + 0.013f, float(j) * 0.1f + 0.017f};
        Vec3 o, d;
        ASSERT_TRUE(c.MouseRay(&o, &d));
        for (uint32_t k = 0; k < c.cards.Count(); ++k) {
          const float t = c.Param(k);
          if (t < 0 || t > 1) continue;  // never placed, never picked
          SCOPED_TRACE(testing::Message() << "after " << frames << " frames, card " << k);
          hits += expectSame(c.cards[k], o, d);
        }
      }
  }
  EXPECT_GT(hits, 40u);  // the grid meets faces, not only misses
  // One face placed at the origin, met from both sides and missed beside it.
  UiCard* card = c.cards[0];
  GrMatrixIdentity(&card->placed);
  GrModelSetTransformFrom(card->face, 0, card->placed);
  const struct {
    Vec3 origin, direction;
    int hit;
  } rays[] = {
      {{0.01f, 0.02f, -1}, {0, 0, 1}, 1},   // in front, towards it
      {{0.01f, 0.02f, 1}, {0, 0, -1}, 0},   // behind: the back does not pick
      {{0.01f, 0.02f, -1}, {0, 0, -1}, 0},  // in front, away from it
      {{0.5f, 0.02f, -1}, {0, 0, 1}, 0},    // beside it
      {{-1, 0.02f, -1}, {0.70710677f, 0, 0.70710677f}, 1},
  };
  for (const auto& r : rays) EXPECT_EQ(expectSame(card, r.origin, r.direction), r.hit);
}

TEST_F(UiCardSelectTest, OnScreenAnswerAndBadIndexes) {
  const FrId row = MakeRow(kCardTestSelector, 12);
  uint32_t on = 9;
  FrSendMsg(row, UI_CARD_SELECT_MSG_ON_SCREEN, 5, uintptr_t(&on));
  EXPECT_EQ(on, 1u);
  FrSendMsg(row, UI_CARD_SELECT_MSG_ON_SCREEN, 0, uintptr_t(&on));
  EXPECT_EQ(on, 0u);
  UiCardFaceRec face = {12, material};
  EXPECT_XQ_ASSERT(FrSendMsg(row, UI_CARD_SELECT_MSG_FACE, uintptr_t(&face), 0), "beyond the cards");
  UiCardLabelRec label = {12, 0, 0, u"x"};
  EXPECT_XQ_ASSERT(FrSendMsg(row, UI_CARD_SELECT_MSG_LABEL, uintptr_t(&label), 0), "beyond the cards");
}

TEST_F(UiCardSelectTest, BodyModelLivesWhileAnyCardDoes) {
  ASSERT_EQ(UiCardSelectLiveCards(), 0u);
  const FrId a = MakeRow(kCardTestSelector, 2);
  const FrId b = MakeRow(kCardTestFour, 1);
  EXPECT_EQ(UiCardSelectLiveCards(), 3u);
  ASSERT_NE(UiCardSelectBodyModel(), nullptr);
  FrDestroy(a);
  rows.erase(rows.begin());
  EXPECT_EQ(UiCardSelectLiveCards(), 1u);
  EXPECT_NE(UiCardSelectBodyModel(), nullptr);
  FrSendMsg(b, UI_CARD_SELECT_MSG_CLEAR, 0, 0);
  EXPECT_EQ(UiCardSelectLiveCards(), 0u);
  EXPECT_EQ(UiCardSelectBodyModel(), nullptr);
}

TEST_F(UiCardSelectTest, LabelsAreLaidOutFromTheDecodedText) {
  UseUiStrings(0);
  const FrId row = MakeRow(kCardTestSelector, 3, 0b100);
  UiCardSelect& c = Of(row);
  const wchar* text = TextFormatId(TextIdLiteral, 7, u"Mara", 0);
  for (uint32_t i = 0; i < 3; ++i) {
    UiCardLabelRec rec = {i, i == 1 ? UI_CARD_SELECT_VERTICAL_LABEL : 0u, 0, text};
    FrSendMsg(row, UI_CARD_SELECT_MSG_LABEL, uintptr_t(&rec), 0);
  }
  Settle();  // upright
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_GE(c.cards[i]->labelStart, 0);
    EXPECT_EQ(std::u16string(c.cards[i]->label.Data() + c.cards[i]->labelStart), u"Mara");
    EXPECT_FALSE(c.cards[i]->glyphs.IsEmpty());
  }
  EXPECT_TRUE(c.cards[1]->flags & UI_CARD_VERTICAL);
  // One run of glyphs each; a vertical label turns a quarter on its card.
  EXPECT_EQ(c.cards[0]->glyphRects.Count(), 1u);
  EXPECT_EQ(c.cards[1]->glyphRects.Count(), 1u);
  auto xAxis = [](HGrModel glyph) {
    GrTransPush(GR_STACK_OBJECT);
    GrModelLoadTransform(glyph, 0);
    const GrMatrix m = *GrTransGetTop(GR_STACK_OBJECT);
    GrTransPop(GR_STACK_OBJECT, 1);
    return Vec3{m.m[0][0], m.m[1][0], m.m[2][0]};
  };
  const Vec3 across = xAxis(c.cards[0]->glyphs[0]), down = xAxis(c.cards[1]->glyphs[0]);
  EXPECT_GT(across.x, 0);
  EXPECT_LT(std::fabs(across.y), 0.01f * across.x);
  EXPECT_GT(std::fabs(down.y), 0);
  EXPECT_LT(std::fabs(down.x), 0.01f * std::fabs(down.y));
  // Enabling the grey card lays its label out again (new glyph models).
  const HGrModel grey = c.cards[2]->glyphs[0];
  FrSendMsg(row, UI_CARD_SELECT_MSG_ENABLE, 2, 0);
  ASSERT_FALSE(c.cards[2]->glyphs.IsEmpty());
  EXPECT_NE(c.cards[2]->glyphs[0], grey);
  // A fonts broadcast decodes every label again.
  const HGrModel before = c.cards[0]->glyphs[0];
  FrSetFontSet(0, 1);  // the broadcast alone
  Settle(5);
  ASSERT_FALSE(c.cards[0]->glyphs.IsEmpty());
  EXPECT_NE(c.cards[0]->glyphs[0], before);
  EXPECT_EQ(std::u16string(c.cards[0]->label.Data() + c.cards[0]->labelStart), u"Mara");
}

// A label is laid out in the face's size on the screen when its card stands
// at the arc's middle: one unit of its layout is one pixel there, whatever
// the depth of the arc's middle behind the camera's eye.
TEST_F(UiCardSelectTest, ALabelsPixelIsAScreenPixelAtTheArcsMiddle) {
  UseUiStrings(0);
  struct Case {
    const char* what;
    UiCardSelectCreate create;
  };
  const Case cases[] = {
      {"campaign cards, middle behind the origin", {0.5f, 0.5f, 0, 0.5f, 1.0f, 5}},
      {"selector, middle further back", kCardTestSelector},
      {"four cards, middle at the origin", kCardTestFour},
  };
  constexpr float kEye = -1.3032253f;
  const Vec2 size = {1200, 800};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId row = MakeRow(c.create, 3, 0, size);
    UiCardLabelRec rec = {0, 0, 0, TextFormatId(TextIdLiteral, 7, u"Mara", 0)};
    FrSendMsg(row, UI_CARD_SELECT_MSG_LABEL, uintptr_t(&rec), 0);
    Settle(5);
    const UiCardSelect& card = Of(row);
    // Screen pixels per world unit on a face that far from the eye, both
    // ways, under the preview projection the UI's tests stand in (a plain
    // perspective of the control's field of view upright).
    const float distance = c.create.middleDepth - kEye;
    const float perUnit = size.y / 2 / (distance * std::tan(card.fov / 2));
    EXPECT_NEAR(card.labelScale.x * perUnit, 1.0f, 0.01f);
    EXPECT_NEAR(card.labelScale.y * perUnit, 1.0f, 0.01f);
    ASSERT_FALSE(card.cards[0]->glyphRects.IsEmpty());
    FrDestroy(row);
    std::erase(rows, row);
  }
}

}  // namespace
