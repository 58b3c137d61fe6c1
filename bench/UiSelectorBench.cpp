// The select screen's frame with eight portrait cards at 1,024 x 768 on the
// OpenGL executor (offscreen): ours is the framework's tick and draw with the
// character selector (every on-screen portrait rendered into the next target
// of its ring, the card row on its arc, the background strip); the reference
// renders the same eight figures with their backgrounds into eight targets
// and draws the same card faces, bodies and strip through the renderer
// directly, without frames or controls. Both present (the executor reads the
// frame back) and wait for GL. Rates are frames per second.
#include "Base/rtl/PropApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiChModelApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiChSummaryApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/BenchCompare.h"
#include "support/fakes/AllocCounter.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kUiSelBenchCards = 8;
constexpr uint32_t kUiSelBenchWidth = 1024, kUiSelBenchHeight = 768;
constexpr uint32_t kUiSelBenchFrameMs = 16;
constexpr uint32_t kUiSelBenchWarmFrames = 60;  // the flip-in over, programs linked, lists grown

HostGfxExecutor* g_uiSelBenchExec = nullptr;

// A device on the OpenGL executor under a context of its own. When another
// benchmark's device holds the process's Direct3D object, this one opens on
// that object's executor (the present reads the frame back either way).
struct UiSelBenchGl {
  std::unique_ptr<HostGfxExecutor> exec;
  PropSet* block = nullptr;
  PropSet* oldBlock = nullptr;
  HostGfxOpener oldOpener = nullptr;
  HGrDevice device = nullptr;

  UiSelBenchGl() {
    oldBlock = ExeGetContext();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(block);
    if (Dx9BindUsers() == 0) {
      exec = HostGfxGlCreate();
      if (!exec) return;
      HostTestSetScreenSize(1600, 1200);
      Dx9BindExit();
      g_uiSelBenchExec = exec.get();
      oldOpener = HostGfxSetOpener([]() -> HostGfx* { return HostGfxOpenWith(g_uiSelBenchExec); });
    }
    device = GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr);
    if (!device) return;
    // The selector draws its portraits on the current device. A device an
    // earlier benchmark keeps would otherwise stay current: the portraits
    // would queue on it, no end of scene here would let them go, and closing
    // the cards at the end would find them still queued.
    GrDeviceSetCurrent(device);
    GrDeviceSetMode(device, 2);
    GrDeviceSetOption(device, 2, 10, kUiSelBenchWidth);
    GrDeviceSetOption(device, 2, 11, kUiSelBenchHeight);
    GrDeviceSetOption(device, 2, 19, GrDeviceGetOption(device, 19) | UI_CH_SELECTOR_RENDER_TARGETS);
    if (GrDeviceCommitOptions(device) != 1) HandleReleaseIfSet(&device);
  }
  ~UiSelBenchGl() {
    GrTransTestReset();  // camera states go before the device
    HandleReleaseIfSet(&device);
    GrIdTestResetRows();
    if (exec) {
      Dx9BindExit();
      HostGfxSetOpener(oldOpener);
      g_uiSelBenchExec = nullptr;
    }
    ExeSetContext(oldBlock);
    PropDestroy(block);
  }
  UiSelBenchGl(const UiSelBenchGl&) = delete;
  UiSelBenchGl& operator=(const UiSelBenchGl&) = delete;

  // The end of a timed frame: the records through the back end and GL done.
  void Finish() const {
    GrDeviceFlush(GrDeviceFromHandle(device));
    if (exec) HostGfxGlFinish(exec.get());
  }
};

// A stand-in character: a solid prism where the portrait camera looks when
// the model has no camera slot, (0, 0, -60), upright along -z.
HGrModel UiSelBenchFigure(uint32_t i) {
  HGrMaterial material = GrBuildSolidMaterialDefault(0xFF000000u | (0x402000u + i * 0x1C0C18u));
  HGrModel figure = GrBuildPolygonModel({0, 0, 0}, -66, -54, 4, 6 + i, material);
  HandleClose(material);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(figure, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  return figure;
}

// Ours: the framework on the device with the selector filling the screen.
struct UiSelBenchScene {
  FrId selector = 0;
  UiSelBenchScene(HGrDevice device) {
    FrRectSetScreenMetrics(float(kUiSelBenchWidth), float(kUiSelBenchHeight), 1);
    FrStartup(device);
    ClientSize(kUiSelBenchWidth, kUiSelBenchHeight);
    selector = FrCreate(0, FR_STYLE_FILL, 0, UiChSelectorProc, 0, nullptr);
    for (uint32_t i = 0; i < kUiSelBenchCards; ++i) {
      GcCharacterEntry entry = {};
      UiChSummary s;
      UiChSummaryInit(&s);
      s.map = i * 3;
      Array<uint8_t> bytes;
      UiChSummaryEncode(s, &bytes);
      std::memcpy(entry.appearance, bytes.Data(), bytes.Count());
      entry.appearanceSize = bytes.Count();
      entry.name[0] = u'A' + char16_t(i);
      UiChModel* view = UiChModelInit();
      view->drawList.Add(UiSelBenchFigure(i));
      UiChSelectorAddRec rec = {&entry, view};
      FrSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, uintptr_t(&rec), 0);
      view->Release();  // the selector holds its own
    }
    EvtMouseData away = {5, 0, 2, 2, 0, 0};
    FrMouseMotion(&away);
  }
  ~UiSelBenchScene() {
    FrDestroy(selector);
    ClientSize(0, 0);
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();  // the device is attached again by the next start
  }
  static void ClientSize(uint32_t w, uint32_t h) {
    const uint32_t size[2] = {w, h};
    EvtDispatchEvent(EvtGetContext(), EVT_CLIENT_SIZE, sizeof size, size, false, false);
  }
  void Frame() const {
    const uint32_t ms = kUiSelBenchFrameMs;
    EvtDispatchEvent(EvtGetContext(), EVT_TICK, sizeof ms, &ms, false, false);
    EvtDispatchEvent(EvtGetContext(), EVT_DRAW, sizeof ms, &ms, false, false);
  }
};

// A frame that allocates every time fails the run. The renderer's one-second
// frame history takes a new record whenever the frame rate rises, which a
// busy machine makes happen now and then: a frame without heap calls among
// a few in a row passes.
template <typename F>
bool UiSelBenchNoAllocs(benchmark::State& state, F&& frame) {
  constexpr int kTries = 4;
  uint64_t allocs = 0;
  for (int i = 0; i < kTries; ++i) {
    AllocCounter counter;
    frame();
    allocs = counter.Stop().allocs;
    if (!allocs) break;
  }
  state.counters["allocs"] = double(allocs);
  if (!allocs) return true;
  state.SkipWithError("every warm frame allocated");
  return false;
}

void UiSelBenchOurs(benchmark::State& state) {
  UiSelBenchGl gl;
  if (!gl.device) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  {
    UiSelBenchScene scene(gl.device);
    const UiChSelector* selector = UiChSelectorOf(scene.selector);
    if (!selector || !selector->portraits) {
      state.SkipWithError("no portrait targets");
    } else {
      for (uint32_t i = 0; i < kUiSelBenchWarmFrames; ++i) scene.Frame(), gl.Finish();
      for (auto _ : state) scene.Frame(), gl.Finish();
      if (UiSelBenchNoAllocs(state, [&] { scene.Frame(), gl.Finish(); }))
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
  }
}

// The reference: what the selector's frame draws, set up once and drawn by
// the renderer's own calls.
struct UiSelBenchPlain {
  HGrTexture targets[kUiSelBenchCards] = {};
  HGrModel figures[kUiSelBenchCards] = {};
  HGrModel backgrounds[kUiSelBenchCards] = {};
  HGrModel faces[kUiSelBenchCards] = {};
  HGrModel bodies[kUiSelBenchCards] = {};
  HGrModel strip = nullptr;
  HGrModel portrait[kUiSelBenchCards][2] = {};
  HGrModel row[2 * kUiSelBenchCards] = {};
  float fov = 0;

  UiSelBenchPlain() {
    const float w = float(kUiSelBenchWidth), h = float(kUiSelBenchHeight);
    HGrMaterial backMaterial = GrBuildSolidMaterialDefault(0xFF406080);
    HGrMaterial bodyMaterial = GrBuildSolidMaterialDefault(0xFFB0A080);
    HGrMaterial stripMaterial = GrBuildSolidMaterialDefault(0xFF202020);
    const UiCardSelectCreate create = {0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
    Array<Vec3> arc(8);
    float arcWidth = 0;
    UiCardSelectBuildArc(create, w, h, &arc, &arcWidth, &fov);
    // The body with its four corner slots, as the card row makes it.
    const Array<UiCardVertex>& mesh = UiCardSelectMesh();
    const Array<uint16_t>& indices = UiCardSelectMeshIndices();
    std::vector<UiCardVertex> vertices(mesh.Data(), mesh.Data() + mesh.Count());
    std::vector<uint16_t> triangles(indices.Data(), indices.Data() + indices.Count());
    const uint32_t counts[4] = {1, 1, 1, 1}, slots[4] = {0, 1, 2, 3};
    HGrGeoset bodyGeoset = GrGeosetCreateEx(uint32_t(vertices.size()),
                                            GR_FVF_POSITION | GR_FVF_PALETTE | GR_FVF_NORMAL | GR_FVF_TEX0,
                                            vertices.data(), uint32_t(triangles.size()), triangles.data(), 4, counts,
                                            4, slots, 0);
    const HandleRec* bodyGeometry = bodyGeoset;
    HGrModel body = GrModelCreate(1, &bodyGeometry, &bodyMaterial, nullptr, nullptr);
    HandleClose(bodyGeoset);
    const float half = 0.175f, inset = 0.18036f;
    const Vec3 corners[4] = {{-half + inset, half - inset, 0},
                             {half - inset, half - inset, 0},
                             {-half + inset, -half + inset, 0},
                             {half - inset, -half + inset, 0}};
    GrTransPush(GR_STACK_OBJECT);
    for (uint32_t i = 0; i < kUiSelBenchCards; ++i) {
      targets[i] = GrTextureCreateTarget({UI_CH_SELECTOR_PORTRAIT, UI_CH_SELECTOR_PORTRAIT}, 0);
      HGrMaterial face = nullptr;
      if (targets[i]) {
        const uint32_t code = 0, stage = 384;
        face = GrMaterialCreate(1, &targets[i], &code, &stage, nullptr, nullptr, 384, 0);
      }
      figures[i] = UiSelBenchFigure(i);
      backgrounds[i] = GrBuildQuadModel(0, 0, 1, 1, 1, 0, backMaterial);
      GrTransIdentity(GR_STACK_OBJECT);
      GrModelSetTransform(backgrounds[i], 0);
      faces[i] = GrBuildQuadModel(-half, -half, half, half, 1, -0.005f, face);
      HandleCloseSafe(face);
      bodies[i] = GrModelCreateClone(body);
      // The card upright on its place on the arc.
      Vec3 position, tangent;
      UiCardSelectEvalArc(arc.Data(), arc.Count(), UiCardSelectParam(kUiSelBenchCards, 8, int32_t(i), 0), &position,
                          &tangent);
      GrMatrix m;
      UiCardSelectCardMatrix(position, tangent, 1, &m);
      GrTransLoadTop(GR_STACK_OBJECT, m);
      GrModelSetTransform(faces[i], 0);
      for (uint32_t k = 0; k < 4; ++k) {
        GrMatrix at = m;
        const Vec3 p = GrMatrixTransformPoint(m, corners[k]);
        at.m[0][3] = p.x, at.m[1][3] = p.y, at.m[2][3] = p.z;
        GrTransLoadTop(GR_STACK_OBJECT, at);
        GrModelSetTransform(bodies[i], k);
      }
      portrait[i][0] = figures[i];
      portrait[i][1] = backgrounds[i];
      row[2 * i] = faces[i];
      row[2 * i + 1] = bodies[i];
    }
    // The strip along the bottom, in screen units.
    strip = GrBuildQuadModel(0, h - 256, w, h, 1, 0, stripMaterial);
    GrTransIdentity(GR_STACK_OBJECT);
    GrModelSetTransform(strip, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
    // Each camera once: the unit square for the backgrounds, the screen for the strip.
    GrTransPush(GR_STACK_PROJECTION);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransOrtho(GR_STACK_PROJECTION, {0, 0, 1, 1}, 1);
    GrModelSetCameraMany(kUiSelBenchCards, backgrounds);
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransOrtho(GR_STACK_PROJECTION, {0, 0, w, h}, 1);
    GrModelSetCameraMany(1, &strip);
    GrTransPop(GR_STACK_PROJECTION, 1);
    GrTransPop(GR_STACK_VIEW, 1);
    HandleClose(body);
    HandleClose(backMaterial);
    HandleClose(bodyMaterial);
    HandleClose(stripMaterial);
  }
  ~UiSelBenchPlain() {
    for (uint32_t i = 0; i < kUiSelBenchCards; ++i) {
      HandleReleaseIfSet(&figures[i]);
      HandleReleaseIfSet(&backgrounds[i]);
      HandleReleaseIfSet(&faces[i]);
      HandleReleaseIfSet(&bodies[i]);
      HandleReleaseIfSet(&targets[i]);
    }
    HandleReleaseIfSet(&strip);
  }
  bool Ready() const {
    for (HGrTexture t : targets)
      if (!t) return false;
    return true;
  }

  void Frame(HGrDevice device) {
    const uint32_t black = 0;
    GrTransPush(GR_STACK_PROJECTION);
    GrTransPush(GR_STACK_VIEW);
    // Each portrait into its target, by the selector's camera.
    const Vec3 at = {0, 0, -60}, eye = {0, 77.07708f, -32.272272f};
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, eye, at, {0, 0, -1});
    GrTransIdentity(GR_STACK_PROJECTION);
    CrPreviewProjection({float(UI_CH_SELECTOR_PORTRAIT), float(UI_CH_SELECTOR_PORTRAIT)}, 0.21055f, 1000);
    for (uint32_t i = 0; i < kUiSelBenchCards; ++i) {
      GrModelSetCameraMany(1, &figures[i]);
      GrDeviceEndScene(device);
      GrDeviceSetRenderTarget(device, targets[i], 1);
      GrDeviceClear(device, 2, &black);
      GrDeviceRenderModels(device, 2, portrait[i], 0);
      GrDeviceSetRenderTarget(device, nullptr, 1);
      GrDeviceEndScene(device);
    }
    // The strip, then the row by the card camera.
    GrDeviceRenderModels(device, 1, &strip, 0);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, {0, 0, -1.3032253f}, {0, 0, 0}, {0, 1, 0});
    GrTransIdentity(GR_STACK_PROJECTION);
    CrPreviewProjection({float(kUiSelBenchWidth), float(kUiSelBenchHeight)}, fov, 100);
    GrModelSetCameraMany(2 * kUiSelBenchCards, row);
    GrDeviceRenderModels(device, 2 * kUiSelBenchCards, row, 0);
    GrTransPop(GR_STACK_PROJECTION, 1);
    GrTransPop(GR_STACK_VIEW, 1);
    GrDeviceEndScene(device);
    GrDevicePresent(device);
  }
};

void UiSelBenchRef(benchmark::State& state) {
  UiSelBenchGl gl;
  if (!gl.device) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  {
    UiSelBenchPlain plain;
    if (!plain.Ready()) {
      state.SkipWithError("no portrait targets");
    } else {
      for (uint32_t i = 0; i < kUiSelBenchWarmFrames; ++i) plain.Frame(gl.device), gl.Finish();
      for (auto _ : state) plain.Frame(gl.device), gl.Finish();
      if (UiSelBenchNoAllocs(state, [&] { plain.Frame(gl.device), gl.Finish(); }))
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
  }
}

XQ_BENCH_PAIR("ui/selector/frame", 0.8, UiSelBenchOurs, UiSelBenchRef, 3);

}  // namespace
