// The select screen's whole frame on the OpenGL executor (offscreen, 1,024 x
// 768, as gv/frame/gl-demo): the pre-game scene (its stage, lights and
// mirror), the selected character's figure and the interface over them. The
// signed-in state is made from the program's pieces as its start makes them
// (the UI's content set with the world's art, its strings, fonts, styles and
// forms, an account of two characters, the pre-game frame opening on the
// select screen), and ours is the framework's tick and draw. The floor draws
// the triangles the scene's passes showed (captured under transform
// feedback) once in one colour, then one textured quad per window the
// interface shows, and ends with glFinish, as ours does (our off-screen
// present keeps the frame on the GL side: neither reads it back).
#include "AgentView/CpsApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Text/TextApi.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Gfx/HostGfxGlInternal.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiChSummaryApi.h"
#include "Ui/UiPregameApi.h"
#include "Ui/UiPregameInternal.h"
#include "Ui/UiStartApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentUi.h"
#include "support/fakes/PrDefaultsScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using PgfClock = std::chrono::steady_clock;

constexpr uint32_t kPgfWidth = 1024, kPgfHeight = 768;
constexpr uint32_t kPgfFrameMs = 16;
constexpr uint32_t kPgfTravelMap = 33;  // the characters were last seen there

[[noreturn]] void PgfFail(const char* what) {
  fprintf(stderr, "gv/frame/gl-pregame: %s\n", what);
  abort();
}

double PgfUs(PgfClock::time_point a, PgfClock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

int32_t PgfWaitState(uint32_t, uint32_t*) { return GC_STATE_WAIT; }

// A character of the account: of profession 1, last in the travel's map.
void PgfAddCharacter(const char16_t* name, uint32_t race) {
  GcCharacterSummary* e = GcAccountFindOrAddCharacter(name);
  if (!e) PgfFail("a character was refused");
  e->identity[0] = uint8_t(name[0]);
  UiChSummary s;
  UiChSummaryInit(&s);
  UiChSummaryClear(&s, kPgfTravelMap);
  s.appearance = ChCliPackField(3, 1) | ChCliPackField(4, race);
  Array<uint8_t> bytes;
  UiChSummaryEncode(s, &bytes);
  if (bytes.Count() > GC_APPEARANCE_MAX) PgfFail("a summary too long");
  std::copy(bytes.begin(), bytes.end(), e->appearance);
  e->appearanceSize = bytes.Count();
}

// The mission client's factory, installed before the scene's context is made
// (a benchmark run before may have taken it out): the select screen reads the
// campaigns' masks from the context's client.
struct PgfMissionClient {
  PgfMissionClient() { MsCliStartup(); }
  ~PgfMissionClient() { MsCliShutdown(); }
  PgfMissionClient(const PgfMissionClient&) = delete;
  PgfMissionClient& operator=(const PgfMissionClient&) = delete;
};

// The program's state once signed in, on the GL device: the framework with
// the UI's content, an account of two characters, and the pre-game frame
// over the screen opening on the select screen.
struct PgfScene : PgfMissionClient, BenchMapScene {
  PrDefaultsScope prefs;
  FrId pregame = 0;

  PgfScene() : BenchMapScene(true, kPgfWidth, kPgfHeight) {
    if (!gl->device) return;
    ContentUiPutWorldArchive(&archive, ContentUiArtStyle::kPlain);
    // What the start reads before the interface: the composite catalogue.
    if (CpsLoadData() != 1) PgfFail("the composite catalogue did not load");
    StartFramework();
    const ConstStringSourceRec* source = ConstStringTable();
    TextSetStringSource(source->count, source->securedBits);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextLoadLanguageFiles(0, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(0));
    TextSetLanguage(0);
    FrSetUiScale(PrGetOption(PR_OPTION_UI_SCALE));
    ImpostorInit();
    ModelEffectsLoad(UI_MODEL_EFFECTS_FILE, nullptr);
    UiRegisterFonts();
    UiDefineTextStyles();
    UiInitTextImageSheet();
    wchar form[FILE_NAME_CHARS];
    FileIdToName(UI_ART_FORM_FILE, form);
    FrLoadFormFile(form);
    // Signed in: the account's record and characters, the campaigns' masks;
    // requests the screen queues wait for a connection that never comes.
    GcTestSetProtocolState(PgfWaitState);
    GcAuthOpen(0, GcAuthCachedAddress());
    GcLoginRecord rec{};
    rec.territory = 2;
    rec.contentMask = 0xFF;
    StrCopyW(rec.characterName, u"Hero", GC_CHARACTER_NAME_CHARS);
    GcAccountLoginSucceeded(rec, 0, nullptr);
    GcAccountSetCharacterName(u"Hero");
    PgfAddCharacter(u"Hero", 0);
    PgfAddCharacter(u"Oren Ash", 1);
    MsCliContext* ctx = MsCliGetContext();
    if (!ctx) PgfFail("the context holds no mission client");
    ctx->maskW1 = 0x3, ctx->maskW3 = 0, ctx->maskW4 = 0x3;
    pregame = FrCreate(0, FR_STYLE_FILL, 5, UiPregameProc, 0, u"Pregame");
    FrLayoutPass();
  }
  ~PgfScene() {
    if (pregame) FrDestroy(pregame);
    if (gl->device) {
      FrShutdown();
      FrReleaseIds();
      FrTestReset();
      FrFontTestReset();
      ImpostorShutdown();
      CpsShutdown();
      ModelSetKeepCaches(0);
      ModelDefReleaseAll();
    }
    GcCommandCancel(GC_CANCEL_ALL);
    GcRunCommands();
    GcTestSetProtocolState(nullptr);
    GcTestReset();
    GcAccountTestReset();
    MsCliResetDerivedMasks();
    EvtGrTestRunExitHook();
  }
  PgfScene(const PgfScene&) = delete;
  PgfScene& operator=(const PgfScene&) = delete;

  // The camera where its springs come to rest.
  void SettleCamera() {
    UiPregame* p = UiPregameOf(pregame);
    for (UiSpring* spring : {&p->pitch, &p->distance, &p->fov, &p->yaw})
      spring->current = spring->target, spring->velocity = 0;
    p->offset.current = p->offset.target, p->offset.velocity = {0, 0};
  }
  // The selected character, once its figure is drawn.
  bool FigureShown() const {
    const UiPregame* p = UiPregameOf(pregame);
    if (!p || p->selected < 0 || uint32_t(p->selected) >= p->list.Count()) return false;
    const UiChModel* m = p->list[uint32_t(p->selected)].model;
    return m && m->drawList.Count();
  }
};

// One frame of ours: the framework's tick and draw, the GL work done (a
// present shows it). Out of line, as the floor's, so that a profile shows
// each whole.
[[gnu::noinline]] void PgfOursFrame(PgfScene* scene) {
  TimeAdvanceFake(kPgfFrameMs);
  BenchMapScene::FrameworkFrame(kPgfFrameMs);
  scene->gl->Finish();
}

// Whether the frame's own layers hold a model.
bool PgfPaints(FrId frame) {
  Array<HGrModel> models(16);
  for (uint32_t layer = 0; layer < 16; ++layer) FrContentCollectLayer(FrGetRecord(frame), layer, &models);
  return models.Count() != 0;
}
// Whether the frame shows and it or a frame under it paints.
bool PgfShows(FrId frame) {
  if (!FrIsVisible(frame)) return false;
  if (PgfPaints(frame)) return true;
  for (FrId c = FrGetRelative(frame, 1, 0); c; c = FrGetRelative(frame, 5, c))
    if (PgfShows(c)) return true;
  return false;
}

// A window of the interface on the screen, in pixels from the bottom left.
struct PgfWindow {
  float x0, y0, x1, y1;
};
PgfWindow PgfWindowOf(FrId frame) {
  Vec2 size{};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  const Vec2 a = FrMapPoint(frame, {0, 0}, 0), b = FrMapPoint(frame, size, 0);
  const Vec2 screen = FrGetScreenSize();
  const float sx = kPgfWidth / screen.x, sy = kPgfHeight / screen.y;
  return {std::min(a.x, b.x) * sx, std::min(a.y, b.y) * sy, std::max(a.x, b.x) * sx, std::max(a.y, b.y) * sy};
}

// The windows the interface shows: each frame under the pre-game frame and
// under its select screen that shows, and the select screen itself where it
// paints (its band across the top).
std::vector<PgfWindow> PgfWindows(FrId pregame) {
  std::vector<PgfWindow> out;
  const FrId select = FrGetChild(pregame, UI_PREGAME_SELECT);
  if (select && FrIsVisible(select) && PgfPaints(select)) out.push_back(PgfWindowOf(select));
  for (FrId parent : {pregame, select})
    for (FrId c = parent ? FrGetRelative(parent, 1, 0) : 0; c; c = FrGetRelative(parent, 5, c))
      if (c != select && PgfShows(c)) out.push_back(PgfWindowOf(c));
  return out;
}

// While it is set, the pre-game frame's own render (the stage and the
// figure on the screen) is captured: the device's records are sent to the
// executor around it, so that the interface's draws (the windows and the
// portraits its cards render into targets of their own) stay out.
std::vector<float>* s_pgfCapture = nullptr;
BenchGlDevice* s_pgfGl = nullptr;
uint32_t PgfCaptureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_CUSTOM_RENDER || !s_pgfGl) return FrCallNextProc(msg, p1, p2);
  BenchGlPassClock& clock = *s_pgfGl->clock;
  GrDeviceFlush(GrDeviceFromHandle(s_pgfGl->device));
  clock.capture = s_pgfCapture;
  const uint32_t answer = FrCallNextProc(msg, p1, p2);
  GrDeviceFlush(GrDeviceFromHandle(s_pgfGl->device));
  clock.capture = nullptr;
  return answer;
}

// The floor: the scene's triangles drawn once in one draw with one plain
// program (depth tested, one colour), then each window as one quad of a
// texture of its size (blended, as the interface's art is), into a target
// of the frame's size, ending with glFinish.
const char* const kPgfClipVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
void main() { gl_Position = aPosition; }
)";
const char* const kPgfClipFragment = R"(#version 330 core
out vec4 oColor;
void main() { oColor = vec4(0.5, 0.6, 0.4, 1.0); }
)";
const char* const kPgfQuadVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
out vec2 vTexCoord;
void main() { vTexCoord = aTexCoord; gl_Position = vec4(aPosition, 0.0, 1.0); }
)";
const char* const kPgfQuadFragment = R"(#version 330 core
uniform sampler2D uTexture;
in vec2 vTexCoord;
out vec4 oColor;
void main() { oColor = texture(uTexture, vTexCoord); }
)";

struct PgfFloor {
  CHostGfxGl* gl = nullptr;
  GLuint clipProgram = 0, quadProgram = 0, vaos[2] = {}, buffers[2] = {}, fbo = 0, color = 0, depth = 0;
  std::vector<GLuint> textures;
  GLsizei triangleVertices = 0;

  PgfFloor(HostGfxExecutor* executor, const std::vector<float>& clip, const std::vector<PgfWindow>& windows) {
    gl = dynamic_cast<CHostGfxGl*>(executor);
    if (!gl) PgfFail("the floor needs the GL executor");
    gl->MakeCurrent();
    clipProgram = HostGfxGlCompile(kPgfClipVertex, kPgfClipFragment);
    quadProgram = HostGfxGlCompile(kPgfQuadVertex, kPgfQuadFragment);
    glGenVertexArrays(2, vaos);
    glGenBuffers(2, buffers);
    triangleVertices = GLsizei(clip.size() / 4);
    glBindVertexArray(vaos[0]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(clip.size() * sizeof(float)), clip.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    // Each window a strip of four corners (clip x, y, u, v) and a texture of
    // its size in pixels: a frame of opaque texels round a translucent inside.
    std::vector<float> corners;
    for (const PgfWindow& w : windows) {
      const float x0 = w.x0 / kPgfWidth * 2 - 1, x1 = w.x1 / kPgfWidth * 2 - 1;
      const float y0 = w.y0 / kPgfHeight * 2 - 1, y1 = w.y1 / kPgfHeight * 2 - 1;
      corners.insert(corners.end(), {x0, y0, 0, 0, x1, y0, 1, 0, x0, y1, 0, 1, x1, y1, 1, 1});
      const GLsizei tw = std::max<GLsizei>(1, GLsizei(w.x1 - w.x0)), th = std::max<GLsizei>(1, GLsizei(w.y1 - w.y0));
      std::vector<uint32_t> texels(size_t(tw) * size_t(th));
      for (GLsizei y = 0; y < th; ++y)
        for (GLsizei x = 0; x < tw; ++x) {
          const bool edge = x < 2 || y < 2 || x >= tw - 2 || y >= th - 2;
          texels[size_t(y) * size_t(tw) + size_t(x)] = edge ? 0xFFB0A090u : 0xC0302820u;
        }
      GLuint texture = 0;
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      textures.push_back(texture);
    }
    glBindVertexArray(vaos[1]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(float)), corners.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glBindVertexArray(0);
    glUseProgram(quadProgram);
    glUniform1i(glGetUniformLocation(quadProgram, "uTexture"), 0);
    glUseProgram(0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(kPgfWidth), GLsizei(kPgfHeight));
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(kPgfWidth), GLsizei(kPgfHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) PgfFail("the floor's target");
    gl->Disturbed();
  }
  ~PgfFloor() {
    gl->MakeCurrent();
    glDeleteProgram(clipProgram);
    glDeleteProgram(quadProgram);
    glDeleteVertexArrays(2, vaos);
    glDeleteBuffers(2, buffers);
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    glDeleteRenderbuffers(1, &depth);
    gl->Disturbed();
  }
  PgfFloor(const PgfFloor&) = delete;
  PgfFloor& operator=(const PgfFloor&) = delete;

  [[gnu::noinline]] void Run() {
    gl->MakeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, GLsizei(kPgfWidth), GLsizei(kPgfHeight));
    glDepthRange(0.0, 1.0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.15f, 0.1f, 0.08f, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(clipProgram);
    glBindVertexArray(vaos[0]);
    glDrawArrays(GL_TRIANGLES, 0, triangleVertices);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(quadProgram);
    glBindVertexArray(vaos[1]);
    glActiveTexture(GL_TEXTURE0);
    for (size_t i = 0; i < textures.size(); ++i) {
      glBindTexture(GL_TEXTURE_2D, textures[i]);
      glDrawArrays(GL_TRIANGLE_STRIP, GLint(i * 4), 4);
    }
    glBindVertexArray(0);
    glFinish();
    gl->Disturbed();
  }
};

// Microseconds a frame over `frames` frames of ours, and of the floor.
[[gnu::noinline]] double PgfOursRoundUs(PgfScene* scene, int frames) {
  const auto t0 = PgfClock::now();
  for (int i = 0; i < frames; ++i) PgfOursFrame(scene);
  return PgfUs(t0, PgfClock::now()) / frames;
}
[[gnu::noinline]] double PgfFloorRoundUs(PgfFloor* floor, int frames) {
  const auto t0 = PgfClock::now();
  for (int i = 0; i < frames; ++i) floor->Run();
  return PgfUs(t0, PgfClock::now()) / frames;
}

void PgfFrame(benchmark::State& state) {
  PgfScene scene;
  BenchGlDevice& gl = *scene.gl;
  if (!gl.device) {
    state.SkipWithError("no OpenGL context or device");
    return;
  }
  // The figure drawn and framed, the camera's springs put at rest over it
  // (they take seconds), then the screen's fades done (half a second).
  for (int i = 0; i < 600 && !scene.FigureShown(); ++i) PgfOursFrame(&scene);
  if (!scene.FigureShown()) PgfFail("the selected character is not drawn");
  for (int i = 0; i < 30; ++i) PgfOursFrame(&scene);
  scene.SettleCamera();
  for (int i = 0; i < 60; ++i) PgfOursFrame(&scene);
  const bool smoke = BenchIsSmoke();
  const int frames = smoke ? 2 : 30, rounds = smoke ? 1 : 3;
  const char* row = "gv/frame/gl-pregame";
  BenchGlPrintPasses(gl, row, 0, frames, [&scene](int) { PgfOursFrame(&scene); });
  // What the floor draws, from one frame: the scene's triangles and the windows.
  std::vector<float> clip;
  gl.clock->capturePasses.clear();
  for (size_t k = 0; k < gl.clock->passes.size() + 16; ++k) gl.clock->capturePasses.push_back(k);
  s_pgfCapture = &clip, s_pgfGl = &gl;
  const uint32_t slot = FrAddHandler(scene.pregame, PgfCaptureProc, 0);
  gl.clock->Start();
  PgfOursFrame(&scene);
  gl.clock->Stop();
  FrPopHandler(scene.pregame, slot);
  s_pgfCapture = nullptr, s_pgfGl = nullptr;
  const std::vector<PgfWindow> windows = PgfWindows(scene.pregame);
  if (clip.size() < 12) PgfFail("the scene's triangles were not captured");
  if (windows.empty()) PgfFail("the interface shows no window");
  fprintf(stderr, "%s: the floor draws %zu triangles and %zu windows\n", row, clip.size() / 12, windows.size());
  PgfFloor floor(gl.gl.get(), clip, windows);
  // Its programs made ready by the driver at their first draw, as ours were
  // in the frames before.
  floor.Run();
  double ours = 1e30, best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    ours = std::min(ours, PgfOursRoundUs(&scene, frames));
    best = std::min(best, PgfFloorRoundUs(&floor, frames));
  }
  BenchCompareFigures(row, ours, best, 0.5, false, "us");
  for (auto _ : state) benchmark::DoNotOptimize(ours);
}
BENCHMARK(PgfFrame)->Name("gv/frame/gl-pregame/frames")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
