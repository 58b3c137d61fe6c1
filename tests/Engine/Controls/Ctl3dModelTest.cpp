// The model view and the dragged-model frame through the control kit: the
// view's render decoded from what reaches the back end, its camera and light
// against the renderer's objects, the light and model lifecycles, the
// custom-render subscription, a golden picture, and the dragged model's
// content, handle and cursor frame.
#include "Engine/Controls/Ctl3dModelInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/TestAssert.h"
#include "support/content/ContentModel.h"
#include "support/controls/CtlKit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCubeFile = 0x5D1, kGreyTexture = 0x5D2, kFigureFile = 0x5D3;
constexpr float kThirtyDegrees = 0.5235988f;

// Equal entries (a zero of either sign).
bool SameMatrix(const GrMatrix& a, const GrMatrix& b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      if (a.m[r][c] != b.m[r][c]) return false;
  return true;
}

GrMatrix LookAt(const Vec3& eye, const Vec3& target) {
  GrMatrix m;
  GrMatrixLookAt(&m, eye, target, {0, 0, -1});
  return m;
}

class Ctl3dModelTest : public CtlKit {
 protected:
  void TearDown() override {
    // The views let go of their models before the definitions and the archive go.
    FrDestroyChildren(FrGetRoot());
    ModelSetKeepCaches(0);
    ModelDefReleaseAll();
    CtlKit::TearDown();
  }

  static std::u16string Name(uint32_t id) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(id, name);
    return name;
  }
  // Archive file `id`: a 4 x 4 texture of one colour.
  std::u16string PutTexture(uint32_t id, uint32_t argb) {
    const ImgSize size = {4, 4};
    ImgLevelTable levels = GrImageAlloc(PIXEL_ARGB8888, size, 0, nullptr);
    for (uint32_t l = 0; l < GrImageLevelCount(size); ++l) {
      const uint32_t side = std::max(1u, 4u >> l);
      for (uint32_t k = 0; k < side * side; ++k) std::memcpy(static_cast<uint8_t*>(levels[l]) + 4 * k, &argb, 4);
    }
    Array<uint8_t> out(4096);
    EXPECT_TRUE(GrImageSave(&out, u"dds", levels, nullptr, PIXEL_ARGB8888, size, 0));
    GrImageFree(levels);
    Archive().Add(id, 0, std::vector<uint8_t>(out.Data(), out.Data() + out.Count()));
    return Name(id);
  }
  std::u16string PutModel(const ContentModel& model, uint32_t id) {
    Archive().Add(id, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(model).Bytes());
    return Name(id);
  }
  // The builder's box over a light grey texture that the lit colour modulates.
  std::u16string LitCube() {
    ContentModel m = ContentModelCube();
    m.textureNames = {PutTexture(kGreyTexture, 0xFFC0C0C0)};
    m.stageMaterials[0].stages[0].flags = 0x000A;
    return PutModel(m, kCubeFile);
  }

  // A model view of 64 x 64 at (100, 100) showing `model` (none when empty)
  // from the eye, lit from above.
  FrId View(const std::u16string& model, const Vec3& eye = {0, -6, -2}, FrId parent = 0,
            FrRect rect = {100, 100, 64, 64}) {
    const FrId f = Spied(CtlModelViewProc, parent, 0, 0, rect);
    if (!model.empty()) CtlModelViewSetModelFile(f, model.c_str());
    Light(f, 1);
    CtlModelViewSetEye(f, &eye);
    return f;
  }
  static void Light(FrId f, float intensity) {
    CtlModelViewSetLightMsg(f, {0, 0, 1}, 0xFF404040, intensity, 0xFFC0C0C0, intensity);
  }
  static CtlModelViewState State(FrId f) {
    FrHandlerEntries& entries = FrFromId(f)->handlers.entries;
    for (uint32_t i = 0; i < entries.Count(); ++i)
      if (entries.At(i).proc == CtlModelViewProc) return CtlModelViewStateOf(entries.At(i).userData);
    ADD_FAILURE() << "no model view on frame " << f;
    return {};
  }
  // The renderer model the view draws.
  static CIGrModel* Drawn(FrId f) {
    return GrModelFromHandle(ModelFromHandle(State(f).model)->mainModel);
  }
  static CIGrLightZone* Zone(HGrLightZone zone) {
    return static_cast<CIGrLightZone*>(HandleGetObject(zone, HandleKey("grlz")));
  }
  static CIGrLight* LightOf(HGrLight light) {
    return static_cast<CIGrLight*>(HandleGetObject(light, HandleKey("grlt")));
  }
  // Records of the last frame within the view's viewport (the first that
  // does not start at the screen's corner), kept to the kinds its render sets.
  std::vector<GrTypedRecord> RenderRecords() {
    std::vector<GrTypedRecord> out;
    bool in = false;
    for (const GrTypedRecord& r : capture->Records()) {
      if (r.type == 20) {
        if (in) break;
        in = r.fields[0] != 0;
        continue;
      }
      if (!in) continue;
      if (r.type == 0 || r.type == 9 || r.type == 10 || r.type == 29 || r.type == 24) out.push_back(r);
    }
    return out;
  }
  static uint64_t Bits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  }
  static float Float(uint64_t bits) {
    const uint32_t u = uint32_t(bits);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
  }
  static uint32_t LiveHandles() {
    uint32_t chunks = 0, live = 0;
    HandleTestGetPool(&chunks, &live);
    return live;
  }
};

TEST_F(Ctl3dModelTest, OneRenderClearsDepthLightsWithoutFogAndRestoresWhatItChanged) {
  const FrId f = View(LitCube());
  const Vec3 target = {0, 0, 0.5f};
  CtlSendMsg75(f, reinterpret_cast<uintptr_t>(&target));
  // A fog and fade range of the screen around the view, which the view must
  // switch off for itself and give back.
  const uint32_t grey = 0xFF808080;
  GrDeviceSetFog(device, &grey, 100, 200);
  GrDeviceSetFadeRange(device, 50, 60);
  // Another frame's drawing leaves the view stack moved; the stacks must come
  // back as the view found them.
  GrMatrix projectionBefore, viewBefore, projectionAfter, viewAfter;
  Script(kSpy, FR_MSG_CUSTOM_RENDER, [&](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    GrTransTranslate(GR_STACK_VIEW, {5, 6, 7});
    projectionBefore = *GrTransGetTop(GR_STACK_PROJECTION);
    viewBefore = *GrTransGetTop(GR_STACK_VIEW);
    FrCallNextProc(msg, p1, p2);
    projectionAfter = *GrTransGetTop(GR_STACK_PROJECTION);
    viewAfter = *GrTransGetTop(GR_STACK_VIEW);
    return 0u;
  });
  capture->Clear();
  Frame();
  EXPECT_TRUE(SameMatrix(projectionBefore, projectionAfter));
  EXPECT_TRUE(SameMatrix(viewBefore, viewAfter));

  // In order: the depth clear, fog off, fade range off, the light in its
  // slot, the lit part, then the screen's fog and fade range again.
  const std::vector<GrTypedRecord> records = RenderRecords();
  std::vector<uint32_t> types;
  for (const GrTypedRecord& r : records) types.push_back(r.type);
  ASSERT_EQ(types, (std::vector<uint32_t>{0, 9, 10, 29, 24, 9, 10}));
  EXPECT_EQ(records[0].fields[0], 2u) << "depth only";
  EXPECT_EQ(records[1].fields[0], 0u);
  EXPECT_EQ(records[1].fields[1], Bits(0));
  EXPECT_EQ(records[1].fields[2], Bits(0));
  EXPECT_EQ(records[2].fields[0], Bits(0));
  EXPECT_EQ(records[2].fields[1], Bits(0));
  EXPECT_EQ(records[3].fields[1], uint64_t(GR_LIGHT_DIRECTIONAL));
  EXPECT_NEAR(Float(records[3].fields[2]), 0x40 / 255.0f, 1e-6) << "the creation colour is the diffuse";
  EXPECT_NEAR(Float(records[3].fields[5]), 0xC0 / 255.0f, 1e-6) << "the record's colour is the ambient";
  EXPECT_EQ(records[4].fields[7], 1u << records[3].fields[0]) << "the part is lit by the view's light";
  EXPECT_EQ(records[5].fields[0], grey);
  EXPECT_EQ(records[5].fields[1], Bits(100));
  EXPECT_EQ(records[5].fields[2], Bits(200));
  EXPECT_EQ(records[6].fields[0], Bits(50));
  EXPECT_EQ(records[6].fields[1], Bits(60));

  // The camera: exactly the look-at with -z up, whatever the view stack held,
  // and the 30-degree perspective across the frame's diagonal at 1000.
  const CIGrModel* drawn = Drawn(f);
  ASSERT_NE(drawn->camera, nullptr);
  EXPECT_TRUE(SameMatrix(drawn->camera->view, LookAt({0, -6, -2}, target)));
  GrTransIdentity(GR_STACK_PROJECTION);
  FrSetPerspective(f, GR_FOV_DIAGONAL, kThirtyDegrees, 1000);
  EXPECT_TRUE(SameMatrix(drawn->camera->projection, *GrTransGetTop(GR_STACK_PROJECTION)));
  // Its own exclusive zone with its one light, switched off between renders.
  const CtlModelViewState state = State(f);
  EXPECT_EQ(drawn->lightZone, Zone(state.zone));
  EXPECT_EQ(Zone(state.zone)->flags, uint32_t(GR_LIGHT_ZONE_EXCLUSIVE));
  EXPECT_EQ(LightOf(state.light)->zone, Zone(state.zone));
  EXPECT_EQ(LightOf(state.light)->enabled, 0u);
}

TEST_F(Ctl3dModelTest, EyeAndTargetMoveTheCameraAtTheNextRenderOnly) {
  const FrId f = View(LitCube(), {0, -6, 0});
  Frame();
  EXPECT_TRUE(SameMatrix(Drawn(f)->camera->view, LookAt({0, -6, 0}, {0, 0, 0})));
  const Vec3 eye = {4, -4, -3}, target = {0, 0, 1};
  CtlModelViewSetEye(f, &eye);
  CtlSendMsg75(f, reinterpret_cast<uintptr_t>(&target));
  EXPECT_TRUE(SameMatrix(Drawn(f)->camera->view, LookAt({0, -6, 0}, {0, 0, 0}))) << "not before the render";
  Frame();
  EXPECT_TRUE(SameMatrix(Drawn(f)->camera->view, LookAt(eye, target)));
}

TEST_F(Ctl3dModelTest, TheModelAnimatesWithEachRendersStepAndPlaysSequencesAsked) {
  ContentModel figure = ContentModelHumanoid();
  const FrId f = View(PutModel(figure, kFigureFile));
  const ModelInstance* m = ModelFromHandle(State(f).model);
  ASSERT_TRUE(m->primary.sequence);
  CtlModelViewPlaySequence(f, 2, 0);
  ASSERT_TRUE(m->primary.sequence);
  EXPECT_EQ(m->primary.sequence->id, 2u) << "walk";
  const int32_t start = m->primary.time;
  Frame(16);
  Frame(16);
  EXPECT_GT(m->primary.time, start) << "each render's time step moves the pose on";
  // An id the file lacks falls back as the model layer defines: its first sequence.
  CtlModelViewPlaySequence(f, 99, 0);
  EXPECT_EQ(m->primary.sequence->id, 1u);
}

TEST_F(Ctl3dModelTest, AViewWithoutAModelOrALightDrawsNothing) {
  const std::u16string cube = LitCube();
  struct Case {
    const char* what;
    bool model;
    float intensity;  // of both colours
  };
  const Case cases[] = {
      {"no model", false, 1},
      {"a light of intensity 0 leaves none", true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const FrId f = View(k.model ? cube : u"");
    Light(f, k.intensity);
    EXPECT_EQ(State(f).light == nullptr, k.intensity == 0);
    capture->Clear();
    Frame();
    EXPECT_EQ(Count(f, FR_MSG_CUSTOM_RENDER), 1u);
    EXPECT_TRUE(RenderRecords().empty());
    FrDestroy(f);
  }
}

TEST_F(Ctl3dModelTest, ReplacingTheLightKeepsOneLightAndOneZone) {
  const FrId f = View(LitCube());
  Frame();
  const uint32_t live = LiveHandles();
  for (int i = 0; i < 5; ++i) {
    Light(f, 0.5f + 0.1f * float(i));
    Frame();
  }
  EXPECT_EQ(LiveHandles(), live) << "each replaced light went with its zone";
  const CtlModelViewState state = State(f);
  uint32_t members = 0;
  for (CIGrLight* light : Zone(state.zone)->members) members += light == LightOf(state.light);
  EXPECT_EQ(members, 1u);
  EXPECT_EQ(Drawn(f)->lightZone, Zone(state.zone)) << "the models follow the new zone";
  // A light of intensity 0 closes the light and its zone.
  Light(f, 0);
  const uint32_t withoutLight = LiveHandles();
  EXPECT_EQ(withoutLight, live - 2);
}

TEST_F(Ctl3dModelTest, TheClassAsksForTheRenderListsMessage) {
  const FrId f = View(LitCube());
  EXPECT_TRUE(FrFromId(f)->style & FR_STYLE_CLIP);
  ClearLog();
  Frame();
  Frame();
  EXPECT_EQ(Count(f, FR_MSG_CUSTOM_RENDER), 2u) << "once a frame from the render list";
  // A frame whose render message is suppressed draws nothing.
  FrEnableRenderMsg(f, 0);
  capture->Clear();
  Frame();
  EXPECT_EQ(Count(f, FR_MSG_CUSTOM_RENDER), 2u);
  EXPECT_TRUE(RenderRecords().empty());
}

TEST_F(Ctl3dModelTest, CommandsWithoutTheirRecordAreFatal) {
  const FrId f = View(LitCube());
  for (uint32_t msg : {70u, 71u, 73u, 74u, 75u}) {
    SCOPED_TRACE(msg);
    EXPECT_XQ_ASSERT(CtlSendMsg(f, msg, 0), "Ctl3dModel");
  }
  Frame();
  EXPECT_TRUE(State(f).light) << "the view is as it was";
}

TEST_F(Ctl3dModelTest, AFileThatDoesNotLoadShowsTheModelLayersPlaceholder) {
  const FrId f = View(Name(0x5DF));
  EXPECT_FALSE(ModelIsLoaded(State(f).model));
  capture->Clear();
  Frame();
  std::vector<uint32_t> types;
  for (const GrTypedRecord& r : RenderRecords()) types.push_back(r.type);
  EXPECT_EQ(types, (std::vector<uint32_t>{0, 9, 10, 24, 9, 10})) << "an unlit stand-in";
}

// The picture: the lit box in a model view inside a dark grey window, drawn
// after a frame before it left the view stack moved.
class Ctl3dModelGoldenTest : public Ctl3dModelTest {
 protected:
  bool OnScreen() const override { return true; }
};

TEST_F(Ctl3dModelGoldenTest, ALitBoxInADarkGreyWindow) {
  ScreenSize(64, 64);
  const Vec2 screen = FrGetScreenSize();  // in units
  const float px = screen.x / 64;
  const FrId window = Create(0, 0);
  FrSetRect(window, {0, 0}, screen);
  FrAddHandler(window, FrSolidBackgroundProc, 0);
  FrSetTransparent(window, 0);
  Script(0, FR_MSG_PAINT_LAYERS, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    if (paint->mask & 0x2) FrDrawBackground(msg->frameId, 0, 0, &paint->client, 1, nullptr);  // dark grey
    return 0u;
  }, window);
  const FrId before = Create(window, 1, 0, FR_STYLE_CLIP);
  FrSetRect(before, {2 * px, 2 * px}, {4 * px, 4 * px});
  Script(1, FR_MSG_CUSTOM_RENDER, [](const FrMsgRec*, uintptr_t, uintptr_t) {
    GrTransTranslate(GR_STACK_VIEW, {30, -20, 10});
    return 0u;
  });
  const FrId f = View(LitCube(), {6, -8, -5}, window, {8 * px, 8 * px, 48 * px, 48 * px});
  // Each visible face at its own shade: the top most, the right side least.
  CtlModelViewSetLightMsg(f, {-0.3f, 0.6f, 1}, 0xFFC0C0C0, 1, 0xFF404040, 1);
  Frame();
  Frame();
  EXPECT_EQ(Count(before, FR_MSG_CUSTOM_RENDER), 2u);
  GrChain::ExpectGolden(device, "tests/Engine/Controls/data/ModelViewLitBox.png");
}

// ---- Dragged model ---------------------------------------------------------------

class CtlDragModelTest : public CtlKit {
 protected:
  void SetUp() override {
    CtlKit::SetUp();
    HGrMaterial material = GrBuildSolidMaterialDefault(0xFFFFFFFF);
    models[0] = GrBuildQuadModel(0, 0, 10, 10, 0, 0, material);
    models[1] = GrBuildQuadModel(0, 0, 20, 20, 0, 0, material);
    HandleClose(material);
  }
  void TearDown() override {
    for (HGrModel& m : models) HandleReleaseIfSet(&m);
    CtlKit::TearDown();
  }
  // The renderer models of the frame's layer 4, as objects.
  static std::vector<const CIGrModel*> Shown(FrId f) {
    std::vector<const CIGrModel*> out;
    for (HGrModel m : LayerModels(f, 4)) out.push_back(GrModelFromHandle(m));
    return out;
  }
  static std::vector<const CIGrModel*> Of(std::vector<HGrModel> handles) {
    std::vector<const CIGrModel*> out;
    for (HGrModel m : handles) out.push_back(GrModelFromHandle(m));
    return out;
  }
  HGrModel models[2] = {};
};

TEST_F(CtlDragModelTest, TheModelJoinsLayerFourWhenLayerFiveIsPainted) {
  const FrId f = FrCreate(0, 0, 0, CtlDragModelProc, reinterpret_cast<uintptr_t>(&models[0]), u"drag");
  FrSetRect(f, {10, 10}, {40, 40});
  EXPECT_EQ(FrFromId(f)->mouse.mask, 0u) << "never hit";
  Frame();
  EXPECT_EQ(Shown(f), Of({models[0]}));
  // Repaints in turn, each from what the one before left.
  struct Step {
    const char* what;
    uint32_t layers;  // repainted
    size_t shown;
  };
  const Step steps[] = {
      {"layer 5 alone leaves layer 4 as it was", 0x20, 1},
      {"layer 4 without layer 5 is emptied", 0x10, 0},
      {"layer 5 cannot add to a layer 4 that is not painted", 0x20, 0},
      {"both: the model once", 0x30, 1},
      {"both again: still once", 0x30, 1},
      {"other layers leave layer 4 alone", 0x40, 1},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    FrInvalidateLayers(f, k.layers);
    Frame();
    EXPECT_EQ(Shown(f).size(), k.shown);
  }
}

TEST_F(CtlDragModelTest, Message70TakesItsOwnHandleReplacesOrRemoves) {
  auto refs = [](HGrModel m) { return GrModelFromHandle(m)->RefCount(); };
  const int32_t before[2] = {refs(models[0]), refs(models[1])};
  const FrId f = FrCreate(0, 0, 0, CtlDragModelProc, 0, u"drag");
  FrSetRect(f, {10, 10}, {40, 40});
  Frame();
  EXPECT_TRUE(Shown(f).empty()) << "created without a model";
  CtlSendMsg(f, 70, reinterpret_cast<uintptr_t>(&models[1]));
  Frame();
  EXPECT_EQ(Shown(f), Of({models[1]}));
  EXPECT_GT(refs(models[1]), before[1]) << "a handle of its own";
  CtlSendMsg(f, 70, reinterpret_cast<uintptr_t>(&models[0]));
  Frame();
  EXPECT_EQ(Shown(f), Of({models[0]})) << "the old one replaced";
  EXPECT_EQ(refs(models[1]), before[1]) << "and its handle closed";
  const HGrModel none = nullptr;
  CtlSendMsg(f, 70, reinterpret_cast<uintptr_t>(&none));
  Frame();
  EXPECT_TRUE(Shown(f).empty()) << "0 removes it";
  EXPECT_EQ(refs(models[0]), before[0]);
  CtlSendMsg(f, 70, reinterpret_cast<uintptr_t>(&models[0]));
  Frame();
  FrDestroy(f);
  Frame();
  EXPECT_EQ(refs(models[0]), before[0]) << "the frame's end closes its handle";
}

TEST_F(CtlDragModelTest, AModelForAFrameWithoutItsObjectIsFatal) {
  const FrId f = Create(0, 0);
  uintptr_t slot = 0;
  const FrMsgRec rec = {f, 70, &slot, 0, 0, 0};
  EXPECT_XQ_ASSERT(CtlDragModelProc(&rec, reinterpret_cast<uintptr_t>(&models[0]), 0), "without its object");
}

TEST_F(CtlDragModelTest, ADragsCursorFrameShowsTheModelAndClosesWithTheDrag) {
  const int32_t before = GrModelFromHandle(models[1])->RefCount();
  const FrId source = Create(0, 0);
  FrSetRect(source, {100, 100}, {50, 50});
  FrBeginDrag(source, FrButtonLeft, 0, 1, nullptr, 0);
  const FrId cursor = FrOpenCursorFrame(0, CtlDragModelProc, reinterpret_cast<uintptr_t>(&models[1]), {32, 32}, {16, 16});
  ASSERT_TRUE(cursor);
  Frame();
  EXPECT_EQ(Shown(cursor), Of({models[1]}));
  FrCancelDrag();
  EXPECT_FALSE(FrExists(cursor));
  FrDestroy(source);
  Frame();
  EXPECT_EQ(GrModelFromHandle(models[1])->RefCount(), before) << "the cursor frame's handle went with it";
}

}  // namespace
