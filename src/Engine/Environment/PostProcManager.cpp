// Post-processing's drawing: the render targets, the pass cache and the
// frame's sequence of passes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Environment/PostProcInternal.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Image/ImgApi.h"

#include <cmath>
#include <vector>

namespace {

// Draws a frame either straight to the back buffer or through off-screen targets. On the second
// route the scene ends up in slot 3, is shrunk into slot 1, blurred back and forth between slots 1
// and 2, and combined with the full frame on the back buffer. The pass models are cached and
// changed only when their inputs differ, while shader constants are set anew before each pass.
// currentTarget mirrors the device's render target so that needless switches are skipped, and code
// that binds a target directly must bring it back in step.
constexpr uint32_t kPassCreatorFlags = 992;
constexpr float kPostProcManagerPi = 3.14159265f;

PostProcState& S() { return PostProcGetState(); }

// Takes the handle by reference and nulls it, so closing the same field again does nothing.
void PostProcManagerClose(HandleRec*& h) {
  if (h) HandleClose(h);
  h = nullptr;
}

// ---- Render targets ----

// Quarter-size slots take no depth buffer; the back buffer always has one.
int DepthFor(HGrTexture texture) {
  const PostProcTargetSet& t = S().targets;
  return texture && (texture == t.slots[1] || texture == t.slots[2]) ? 0 : 1;
}

void MakeTarget(HGrTexture texture) {
  PostProcState& s = S();
  // The early return also leaves the scene open; only a real switch ends it first.
  if (texture == s.currentTarget) return;
  GrDeviceEndScene(nullptr);
  GrDeviceSetRenderTarget(nullptr, texture, DepthFor(texture));
  s.currentTarget = texture;
}

// Binds the back buffer without looking at currentTarget, which makes it the way back after
// Validate has bound targets behind the mirror's back.
void MakeDefaultTarget() {
  S().currentTarget = nullptr;
  GrDeviceSetRenderTarget(nullptr, nullptr, 1);
}

void ReleaseTargets() {
  for (HGrTexture& t : S().targets.slots) PostProcManagerClose(t);
  // The mirror may name a target just closed; left in place, it could make MakeTarget skip a
  // switch that is needed.
  S().currentTarget = nullptr;
}

// Tries each existing target by binding it and ending a scene on it; a failed end marks the whole
// set unusable. The back buffer is bound again whether or not the trial succeeds.
bool Validate() {
  static constexpr uint32_t kOrder[4] = {3, 4, 1, 2};
  bool ok = true;
  for (uint32_t slot : kOrder) {
    HGrTexture t = S().targets.slots[slot];
    if (!t) continue;
    GrDeviceEndScene(nullptr);
    GrDeviceSetRenderTarget(nullptr, t, DepthFor(t));
    if (!GrDeviceEndScene(nullptr)) {
      ok = false;
      break;
    }
  }
  MakeDefaultTarget();
  return ok;
}

// ---- Pass cache ----

HGrGeoset FineMesh() {
  PostProcState& s = S();
  if (s.fine) return s.fine;
  constexpr uint32_t n = POSTPROC_FINE_SIZE;
  std::vector<float> v;
  v.reserve(n * n * 3);
  for (uint32_t row = 0; row < n; ++row)
    for (uint32_t col = 0; col < n; ++col)
      v.insert(v.end(), {float(col) / float(n - 1), float(row) / float(n - 1), 0.0f});
  std::vector<uint16_t> ix;
  ix.reserve((n - 1) * (n - 1) * 6);
  for (uint32_t row = 0; row + 1 < n; ++row)
    for (uint32_t col = 0; col + 1 < n; ++col) {
      // For row 1, column 2 the corners are 42, 43, 82 and 83; the two triangles share the edge
      // from b to c.
      const uint16_t a = uint16_t(row * n + col), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
      ix.insert(ix.end(), {a, b, c, c, b, d});
    }
  s.fine = GrGeosetCreate(n * n, GR_FVF_POSITION, v.data(), uint32_t(ix.size()), ix.data(), 0);
  return s.fine;
}

void SetVector(uint32_t constant, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  GrDeviceSetVector(nullptr, S().constants[constant], v);
}
void SetVector(uint32_t constant, float all) { SetVector(constant, all, all, all, all); }

// The pass's model, made or brought up to date with its inputs.
HGrModel PassModel(PostProcPass pass, HGrTexture texture1, HGrTexture texture2) {
  PostProcState& s = S();
  const PostProcPassInfo& info = PostProcPassGetInfo(pass);
  PostProcCacheSlot& slot = s.cache[info.cacheSlot];
  const std::vector<uint8_t>& image = PostProcPassImage(pass);
  const bool two = info.textures == 2;
  if (slot.model && slot.image == &image && slot.fineMesh == info.fineMesh && slot.texture1 == texture1 &&
      (!two || slot.texture2 == texture2))
    return slot.model;
  const HGrTexture textures[2] = {texture1, texture2};
  HGrMaterial material = GrMaterialCreateShaded(uint32_t(image.size()), image.data(), info.textures, textures, 0,
                                                nullptr, kPassCreatorFlags);
  HGrGeoset geoset = info.fineMesh ? FineMesh() : s.quad;
  if (!slot.model) {
    slot.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The model takes its transform and camera from the matrix stacks, so identities are pushed
    // for the moment and popped again, leaving the caller's matrices as they were. This is done
    // once, at creation.
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    for (uint32_t stack : {GR_STACK_OBJECT, GR_STACK_VIEW, GR_STACK_PROJECTION}) {
      GrTransPush(stack);
      GrTransLoadTop(stack, identity);
    }
    GrModelSetTransform(slot.model, 0);
    GrModelSetCamera(slot.model);
    for (uint32_t stack : {GR_STACK_PROJECTION, GR_STACK_VIEW, GR_STACK_OBJECT}) GrTransPop(stack, 1);
  } else {
    // Compares with the slot's old mesh kind, so it must run before slot.fineMesh is overwritten
    // below.
    if (slot.fineMesh != info.fineMesh) GrModelSetPartGeoset(slot.model, 0, geoset);
    GrModelSetMaterial(slot.model, material);
  }
  // Only the local handle is given up here; the slot stores the model and no material of its own.
  HandleClose(material);
  slot.image = &image;
  slot.fineMesh = info.fineMesh;
  slot.texture1 = texture1;
  // A one-texture pass records null, so the slot never names a second texture it does not use.
  slot.texture2 = two ? texture2 : nullptr;
  return slot.model;
}

void ScreenDims(uint32_t width, uint32_t height) {
  SetVector(POSTPROC_C_SCREEN_DIMS_INV, 1.0f / float(width), 1.0f / float(height), 0.0f, 0.0f);
}

// The bloom and grade constants every composite takes.
void CompositeConstants() {
  const PostProcState& s = S();
  // Squeezes 0..1 into 0.008..0.988, keeping the constant off both ends; the saturation gets the
  // same treatment.
  SetVector(POSTPROC_C_BLOOM_AMOUNT, s.bloomOut * 0.98f + 0.008f);
  SetVector(POSTPROC_C_SATURATION, s.gradeOut.y * 0.98f + 0.008f);
  const Vec3& c = s.colorOut;
  SetVector(POSTPROC_C_TINT_COLOR, c.x, c.y, c.z, s.gradeOut.x);
  // The complement of the tint: (1, 0.5, 0) gives (0, 0.5, 1), with the tint amount again in the
  // fourth place.
  SetVector(POSTPROC_C_TINT_COLOR_COMP, 1.0f - c.x, 1.0f - c.y, 1.0f - c.z, s.gradeOut.x);
}

// Sets the constants its pass needs, binds the destination (null for the back buffer) and draws
// one model. The scene is ended at once, so the result is finished before the next pass samples
// it.
void DrawPass(PostProcPass pass, HGrTexture destination, HGrTexture texture1, HGrTexture texture2) {
  HGrModel model = PassModel(pass, texture1, texture2);
  const PostProcState& s = S();
  const PostProcTargetSet& t = s.targets;
  switch (pass) {
    case POSTPROC_PASS_MOTION_BLUR: {
      const float factor = s.blurOut.y;
      // A factor of 1 gives 0 and 1; 1.1 gives 0.05 and 0.9. Used as offset and scale, these leave
      // the centre fixed, since 0.05 + 0.5 * 0.9 = 0.5.
      SetVector(POSTPROC_C_MOTION_BLUR, (factor - 1.0f) * 0.5f, 1.0f - (factor - 1.0f), 0.0f, s.blurOut.x);
      break;
    }
    case POSTPROC_PASS_BLUR_A:
    case POSTPROC_PASS_BLUR_B:
      // The source is a quarter-size slot.
      SetVector(POSTPROC_C_BLUR_PARAMS, 1.0f / float(t.width / 4), 1.0f / float(t.height / 4), 0.0f, 1.0f);
      break;
    case POSTPROC_PASS_DOWNSAMPLE:
    case POSTPROC_PASS_COPY:
      ScreenDims(t.width, t.height);
      break;
    case POSTPROC_PASS_WAVE:
      // The wave has no faded output in the state, so the master fade is applied to its amount
      // here.
      SetVector(POSTPROC_C_DISTORT_AFT, s.fade.current * s.wave.current.x, s.wave.current.y * kPostProcManagerPi, s.phase, 0.0f);
      CompositeConstants();
      break;
    default:
      CompositeConstants();
      break;
  }
  MakeTarget(destination);
  GrDeviceRenderModels(nullptr, 1, &model, 0);
  GrDeviceEndScene(nullptr);
}

// ---- The glow quad of the plain path ----

HGrModel GlowQuad() {
  PostProcState& s = S();
  if (s.glow) return s.glow;
  s.glowTexture = GrBuildSolidTexture(0xFFFFFFFF);
  const uint32_t code = 14, stageFlags = 26;
  s.glowMaterial = GrMaterialCreate(1, &s.glowTexture, &code, &stageFlags, nullptr, nullptr, kPassCreatorFlags, 0);
  s.glow = GrBuildQuadModel(0, 0, 1, 1, 1, 0, s.glowMaterial);
  GrModelSetLayer(s.glow, 15);
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  GrTransPush(GR_STACK_OBJECT);
  GrTransPush(GR_STACK_VIEW);
  GrTransPush(GR_STACK_PROJECTION);
  GrTransLoadTop(GR_STACK_OBJECT, identity);
  GrTransLoadTop(GR_STACK_VIEW, identity);
  // The quad keeps the camera it is made under for good: it must not take in
  // the projection the caller left (a scene's perspective culls it away).
  GrTransLoadTop(GR_STACK_PROJECTION, identity);
  GrTransOrtho(GR_STACK_PROJECTION, {0, 0, 1, 1}, 1.0f);
  GrModelSetTransform(s.glow, 0);
  GrModelSetCamera(s.glow);
  GrTransPop(GR_STACK_PROJECTION, 1);
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_OBJECT, 1);
  return s.glow;
}

void PlainPath(uint32_t sceneCount, const HGrModel* scene, bool debug, uint32_t clearFlags, uint32_t clearColor) {
  const PostProcState& s = S();
  // A copy, because the glow quad may be appended and the caller's array must not change.
  std::vector<HGrModel> models(scene, scene + sceneCount);
  if (s.bloomOut > 0.0f && !debug) {
    HGrModel glow = GlowQuad();
    // The multiplication repeats one byte in all four channels: 0xBF becomes 0xBFBFBFBF.
    GrModelSetColor(glow, PostProcGlowByte(s.bloomOut, s.baseMode) * 0x01010101u);
    models.push_back(glow);
  }
  GrDeviceClear(nullptr, clearFlags, &clearColor);
  GrDeviceRenderModels(nullptr, uint32_t(models.size()), models.data(), 0);
  GrDeviceEndScene(nullptr);
}

}  // namespace

// The scale starts at 128, not 0: no bloom gives 128, a bloom of 1 gives 191, or 159 in base mode.
// A bloom of 2 outside base mode already reaches 255, where the value is held.
uint32_t PostProcGlowByte(float bloom, uint32_t baseMode) {
  const float k = baseMode ? 0.125f : 0.25f;
  const float c = std::floor(k * bloom * 255.0f + 128.0f);
  return c >= 255.0f ? 255u : c <= 0.0f ? 0u : uint32_t(c);
}

// Cheap when nothing changed: same size and same reset count return at once. After a device reset
// at the same size the targets are tried and kept if they still work; otherwise they are built
// again.
bool PostProcTargets() {
  PostProcTargetSet& t = S().targets;
  // A failure sticks, so a device that cannot hold the targets is not tried every frame; clearing
  // the target set lifts it.
  if (t.failed) return false;
  const uint32_t reset = GrDeviceGetResetCount(nullptr);
  const uint32_t width = GrDeviceGetOption(nullptr, 10), height = GrDeviceGetOption(nullptr, 11);
  if (t.width && width == t.width && height == t.height) {
    if (reset == t.resetCount) return true;
    if (Validate()) {
      t.resetCount = reset;
      return true;
    }
  }
  t.width = width;
  t.height = height;
  t.resetCount = reset;
  // A back buffer too small for the quarter-size slots cannot take the
  // passes; no size is kept, so the next call builds again.
  if (width / 4 == 0 || height / 4 == 0) {
    t.width = t.height = 0;
    return false;
  }
  t.slots[0] = nullptr;
  for (uint32_t slot = 1; slot < POSTPROC_TARGET_SLOTS; ++slot) {
    if (!(t.request & 1u << slot)) continue;
    // Slots 3 and 4 are full size, 1 and 2 a quarter a side: a back buffer of 1024 by 768 gives
    // 256 by 192.
    const ImgSize size = slot >= 3 ? ImgSize{width, height} : ImgSize{width / 4, height / 4};
    // Resizing keeps the slot's handle, so the textures remembered by the pass cache still compare
    // equal.
    if (t.slots[slot])
      GrTextureResizeTarget(t.slots[slot], size, PIXEL_ARGB8888);
    else
      t.slots[slot] = GrTextureCreateTargetEx(size, PIXEL_ARGB8888, 1);
  }
  if (Validate()) {
    GrDeviceReset(nullptr);
    // Read again after the reset requested just above, so that the next call does not take that
    // reset for a new one.
    t.resetCount = GrDeviceGetResetCount(nullptr);
    return true;
  }
  t.failed = true;
  ReleaseTargets();
  return false;
}

// The models go before the geosets and targets they draw with, and the glow model before its
// material and texture.
void PostProcReleaseGraphics() {
  PostProcState& s = S();
  for (PostProcCacheSlot& slot : s.cache) {
    PostProcManagerClose(slot.model);
    slot = {};
  }
  PostProcManagerClose(s.quad);
  PostProcManagerClose(s.fine);
  ReleaseTargets();
  // Clears the failure mark but also the request bits, so no target is built again until
  // PostProcInit asks for them.
  s.targets = {};
  PostProcManagerClose(s.glow);
  PostProcManagerClose(s.glowMaterial);
  PostProcManagerClose(s.glowTexture);
}

HGrTexture PostProcGetEffect(uint32_t slot) {
  EDASSERTMSG(slot < POSTPROC_TARGET_SLOTS, "PostProc: no such target slot");
  return S().targets.slots[slot];
}

void PostProcApply(uint32_t sceneCount, const HGrModel* scene, uint32_t distortionCount, const HGrModel* distortion,
                   int clearAll, uint32_t clearColor) {
  PostProcState& s = S();
  const bool distort = distortion && distortionCount;
  // The wave bit comes from having distortion models to draw, not from the wave setter; a
  // capability of 0 clears every bit and leads to the plain path.
  uint32_t flags = (s.passBits | (distort ? uint32_t(POSTPROC_WAVE) : 0u)) & s.capability;
  const uint32_t view = GrDeviceGetDebugView(nullptr);
  const bool debug = view != 0 && view != 1;
  // The targets are checked last and only when some pass is wanted, so a plain frame never builds
  // them.
  if (GrDeviceGetOption(nullptr, 9) == 0 || debug || (flags && !PostProcTargets())) flags = 0;
  const uint32_t clearFlags = clearAll ? 3 : 2;
  if (!flags) {
    PlainPath(sceneCount, scene, debug, clearFlags, clearColor);
    return;
  }
  const PostProcTargetSet& t = s.targets;
  HGrTexture frame = t.slots[3];
  // Motion blur needs slot 3 to keep the previous frame while the new one is drawn, so the scene
  // goes to the back buffer, the old frame is blended over it and the result is copied to slot 3.
  // That copy feeds the next frame, which is how trails build up. The other branch draws into slot
  // 3 directly and needs no copy.
  if (GrDeviceGetOption(nullptr, 5) || (flags & POSTPROC_MOTION_BLUR)) {
    MakeDefaultTarget();
    GrDeviceClear(nullptr, clearFlags, &clearColor);
    GrDeviceRenderModels(nullptr, sceneCount, scene, 0);
    if (flags & POSTPROC_MOTION_BLUR)
      DrawPass(POSTPROC_PASS_MOTION_BLUR, nullptr, frame, nullptr);
    else
      GrDeviceEndScene(nullptr);
    EDASSERTMSG(GrDeviceGetOption(nullptr, 10) == t.width && GrDeviceGetOption(nullptr, 11) == t.height,
                "PostProc: the frame target is not the back buffer's size");
    GrDeviceCopyToTexture(nullptr, frame);
  } else {
    MakeTarget(frame);
    GrDeviceClear(nullptr, clearFlags, &clearColor);
    GrDeviceRenderModels(nullptr, sceneCount, scene, 0);
    GrDeviceEndScene(nullptr);
  }
  if (flags & (POSTPROC_BLOOM | POSTPROC_GRADE)) {
    HGrTexture small = t.slots[1], other = t.slots[2];
    DrawPass(POSTPROC_PASS_DOWNSAMPLE, small, frame, nullptr);
    // Each round goes from slot 1 to slot 2 and back, so the blurred picture always ends in slot
    // 1, where the composite reads it.
    for (int i = 0; i < 2; ++i) {
      DrawPass(POSTPROC_PASS_BLUR_A, other, small, nullptr);
      DrawPass(POSTPROC_PASS_BLUR_B, small, other, nullptr);
    }
    PostProcPass composite;
    // Tests the setter's active bit, since the wave bit in flags only says that distortion models
    // were given.
    if (s.active & POSTPROC_WAVE) {
      composite = POSTPROC_PASS_WAVE;
    } else if (flags & POSTPROC_GRADE) {
      // A base mode here comes from the pre-game screens' settings: the grade
      // wins for the frame rather than stopping the program.
      if (s.baseMode) {
        static bool logged = false;
        if (!logged) LogMsg(2, "PostProc: grade drawn in base mode; the base mode is ignored for it.");
        logged = true;
      }
      // The grade can be wanted for saturation alone; with a tint of exactly 0 the program without
      // tint is enough.
      composite = s.gradeOut.x > 0.0f ? POSTPROC_PASS_BLOOM_TINT : POSTPROC_PASS_BLOOM_SATURATION;
    } else {
      composite = s.baseMode ? POSTPROC_PASS_BLOOM_SCREEN : POSTPROC_PASS_BLOOM;
    }
    DrawPass(composite, nullptr, frame, small);
  } else if (flags & POSTPROC_WAVE) {
    // With neither bloom nor grade there is no composite, so the frame is brought to the back
    // buffer unchanged before the distortion models go over it. Motion blur alone needs no copy,
    // as its picture is already there.
    DrawPass(POSTPROC_PASS_COPY, nullptr, frame, nullptr);
  }
  // Slot 3 must not be the bound target while the distortion models sample it.
  MakeTarget(nullptr);
  if (distort) {
    GrDeviceRenderModels(nullptr, distortionCount, distortion, 0);
    GrDeviceEndScene(nullptr);
  }
}
