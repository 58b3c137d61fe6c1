// Draw batches: the renderer's model parts become Direct3D draws, a run of
// parts sharing a material drawn pass by pass, every state and constant sent
// only when it changes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Engine/Direct3D9/Dx9ShaderObjectInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Platform/Exe/ExeTimeApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The call is evaluated once into a local, and the do/while makes the macro a single statement, so
// it can follow an if without braces, as it does in SetFogAndMultisample.
#define DX9_CHECK(call)                                                            \
  do {                                                                             \
    HostGfxResult dx9Result = (call);                                              \
    if (HostGfxFailed(dx9Result)) Dx9CheckResult(dx9Result, "Dx9Draw", __LINE__); \
  } while (0)

// The first three chains hold one vertex code each; the last takes whatever codes find no room
// there.
constexpr uint32_t kChains = 4;
constexpr uint32_t kNoFog = 0x100, kNoMultisample = 0x200, kNoDirectional = 0x1000;
constexpr uint32_t kCounterDraws = 2, kCounterTexPass0 = 6, kCounterTex = 7;
// 8 x 3600 s x 10,000,000 ticks gives 288,000,000,000.
constexpr uint64_t kTimeWrap = 288000000000ull;   // eight hours in 100-ns units
constexpr float kColorScale = 0.003921569f;
constexpr float kBiasStep = 1.5259022e-5f;        // 65537 x 2^-32

// The entry array lives from batch to batch (drawing thread only).
std::vector<Dx9DrawEntry> g_entries;
// The part's transforms as three rows each, read from the models directly.
Dx9TransformsProc g_transforms = GrModelCbGetTransformsB;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kZero4[4] = {};

// Render states take 32-bit integers, and some of them are read as the bits of a float: 1.0f must
// arrive as 0x3F800000, not as 1. The copy keeps the bits without a conversion.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

HostGfxDevice* Dev(Dx9Device* device) { return device->direct3d; }

// A render state the draw code owns, behind its own shadow.
void SetState(Dx9Device* device, uint32_t* shadow, uint32_t state, uint32_t value) {
  // The call is skipped on the shadow's word alone, so the shadow has to match what the device
  // holds. Setting one of these states by another path without updating the shadow would make a
  // later draw keep the wrong value.
  if (*shadow == value) return;
  DX9_CHECK(Dev(device)->SetRenderState(state, value));
  *shadow = value;
}

// A named constant the current vertex shader reads (nothing when it does not).
void SetNamed(Dx9Device* device, uint32_t id, const float* value) {
  // A named word packs the register number in its low 16 bits and the register count above them; a
  // negative word means the shader does not read the constant. The count in the word, not the
  // caller, decides how many floats are read from value.
  const int32_t word = device->draw.named[id];
  if (word >= 0) Dx9SetVertexConstants(device, uint32_t(word), value);
}
// Matrices here are for row vectors, so the transpose puts one column into each register and a
// shader can transform with one dot product per component. The early return saves the transpose
// when nobody reads it.
void SetNamedMatrix(Dx9Device* device, uint32_t id, const float m[16]) {
  if (device->draw.named[id] < 0) return;
  float t[16];
  Dx9MatrixTranspose(t, m);
  SetNamed(device, id, t);
}

// The colour is packed as 0xAARRGGBB and comes out as red, green, blue, alpha: 0xFF804000 gives
// about 1st 0.502, 2nd 0.251, 3rd 0 and 4th 1.
void ColorFloats(uint32_t color, float out[4]) {
  out[0] = float(color >> 16 & 0xFF) * kColorScale;
  out[1] = float(color >> 8 & 0xFF) * kColorScale;
  out[2] = float(color & 0xFF) * kColorScale;
  out[3] = float(color >> 24) * kColorScale;
}

// The cast to unsigned turns a negative slot, such as the -1 of an unused entry, into a huge
// number, so one comparison covers both ends.
void CheckSlot(int32_t slot) { EDASSERTMSG(uint32_t(slot) < DX9_LIGHT_SLOTS, "Dx9Draw: light slot above 31"); }

// One sub-record: its size must be its layout's.
uint32_t SubSize(uint32_t type) {
  // An unknown type gives 0, which Dx9DrawBuildList treats as a bad record.
  switch (type) {
    case GR_CMD_DRAW_STATE: return GrRec::STATE_BYTES;
    case GR_CMD_DRAW_DYNASET_PART:
    case GR_CMD_DRAW_GEOSET_PART: return GrRec::PART_BYTES;
    case GR_CMD_DRAW_MATERIAL: return GrRec::MATERIAL_BYTES;
    default: return 0;
  }
}

// A linked run of entries, held as indices into g_entries because pointers would break when that
// vector grows. A head of -1 means empty, and tail counts only when head is set.
struct Chain {
  uint32_t code;
  int32_t head, tail;
};

// Reorders the draws of one group so that equal vertex codes follow each other. Codes A, B, A, C,
// D, E at indices 0 to 5 fill the chains with {0, 2}, {1}, {3} and {4, 5}, and the list runs 0, 2,
// 1, 3, 4, 5.
struct ListBuilder {
  Chain chains[kChains];
  int32_t first = -1, last = -1;
  ListBuilder() {
    for (Chain& c : chains) c = {0, -1, -1};
  }
  // Appends the chains to the finished list in chain order and empties them. Entries still in a
  // chain are not reachable from first, so a last Close is needed after the final Add.
  void Close() {
    for (Chain& c : chains) {
      if (c.head < 0) continue;
      if (last < 0) first = c.head;
      else g_entries[size_t(last)].next = c.head;
      // The tail's next is still -1 from its creation, so the list stays properly ended until
      // another chain is hung on it.
      last = c.tail;
      c = {0, -1, -1};
    }
  }
  // Takes the first chain that is empty or has the same code. Chains fill from the front and are
  // emptied together, so an empty one cannot hide a match further on.
  void Add(int32_t index, uint32_t code) {
    Chain* into = &chains[kChains - 1];
    for (uint32_t i = 0; i + 1 < kChains; ++i) {
      if (chains[i].head < 0 || chains[i].code == code) {
        into = &chains[i];
        break;
      }
    }
    // For the last chain this is just the latest code put in; the loop above stops before that
    // chain and does not compare it.
    into->code = code;
    if (into->head < 0) into->head = index;
    else g_entries[size_t(into->tail)].next = index;
    into->tail = index;
  }
};

// World, bones and the matrices built from them.
void SetWorld(Dx9Device* device, const Dx9DrawEntry& e) {
  // Needs the camera's eye, view and viewProj in the shadow, so SetCamera must have run for this
  // draw, and the vertex shader must be set up so that named belongs to it.
  Dx9DrawShadow& s = device->draw;
  float world[16];
  // Such vertices are already in place, so the world is the identity and no bones are fetched or
  // sent.
  if (e.preTransformed) {
    std::memcpy(world, kIdentity, sizeof world);
  } else {
    uint32_t count = 0;
    const float* m = nullptr;
    g_transforms(GrRd32(e.draw, GrRec::PART_MODEL), GrRd32(e.draw, GrRec::PART_INDEX), &count, &m);
    EDASSERTMSG(count && m, "Dx9Draw: a model part without transforms");
    const int32_t bones = s.named[DDI_CONST_BONES];
    // No more than the shader's array holds: a part may have more transforms
    // than its vertices use, and the rest would run past the constant file.
    if (bones >= 0) {
      // The high half of the word is the size of the shader's array in registers, three to a
      // transform. With 30 transforms and room for 75 registers, min(90, 75) sends the first 25
      // transforms.
      const uint32_t registers = std::min(3 * count, uint32_t(bones) >> 16);
      Dx9SetVertexConstants(device, (uint32_t(bones) & 0xFFFF) | registers << 16, m);
    }
    // Three rows of four floats: the columns of a 4 x 3 transform.
    for (uint32_t r = 0; r < 4; ++r) {
      // Only the first transform becomes the world matrix. Its translation sits at m[3], m[7] and
      // m[11] and lands in world[12] to world[14], the last row of a row-vector matrix.
      for (uint32_t c = 0; c < 3; ++c) world[4 * r + c] = m[4 * c + r];
      world[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
  }
  // Stored before the derived constants below are worked out, because Dx9DerivedValue reads the
  // world from the shadow and would otherwise use the previous draw's.
  std::memcpy(s.world, world, sizeof world);
  SetNamed(device, DDI_CONST_CAMERA_POSITION, s.eye);
  SetNamedMatrix(device, DDI_CONST_WORLD, world);
  for (uint32_t i = 0; i < s.derivedCount; ++i) {
    float v[4];
    Dx9DerivedValue(device, s.derived[i].kind, v);
    Dx9SetVertexConstant(device, s.derived[i].reg, v);
  }
  float product[16];
  // The product is worked out only for a shader that reads it; SetNamedMatrix would drop it
  // otherwise, but after the cost of the multiply.
  if (s.named[DDI_CONST_WORLD_VIEW] >= 0) {
    Dx9MatrixMultiply(product, world, s.view);
    SetNamedMatrix(device, DDI_CONST_WORLD_VIEW, product);
  }
  if (s.named[DDI_CONST_WORLD_VIEW_PROJ] >= 0) {
    Dx9MatrixMultiply(product, world, s.viewProj);
    SetNamedMatrix(device, DDI_CONST_WORLD_VIEW_PROJ, product);
  }
}

// The matrices are worked out only when the camera changes, while the constants at the end go out
// for each draw, since another shader may want them in other registers. Dx9SetVertexConstants
// drops the repeats.
void SetCamera(Dx9Device* device, uint32_t camera) {
  Dx9DrawShadow& s = device->draw;
  if (camera != s.camera) {
    float projection[16];
    s.eye[3] = 1.0f;
    Dx9Callbacks().cameraMatrices(camera, s.view, projection, s.eye);
    const bool planes = device->appliedPlanes != 0;
    const bool noUserClip = device->adapter.compatFlags & DX9_COMPAT_NO_USER_CLIP;
    bool oblique = false;
    if (planes && noUserClip) {
      // An oblique projection gives up the single near plane to the clip plane, so it can stand
      // for just one.
      EDASSERTMSG(device->planes.Count() == 1, "Dx9Draw: more than one clip plane for an oblique projection");
      // On false the plain projection has still been copied to s.projection, so the product below
      // is valid either way.
      oblique = Dx9ObliqueProjection(s.view, projection, device->planes[0].v, s.projection);
    } else {
      std::memcpy(s.projection, projection, sizeof projection);
    }
    // Row vectors: the view applies first, then the projection. It must follow the choice of
    // projection above, so that the oblique depth reaches viewProj too.
    Dx9MatrixMultiply(s.viewProj, s.view, s.projection);
    s.camera = camera;
    // Where no near plane can stand for the plane (the eye on its kept side),
    // the device's own clip planes cut instead, if it has any; they come off
    // again for a camera the near plane serves.
    const bool devicePlanes = planes && !oblique && (!noUserClip || device->adapter.clipPlanes != 0);
    if (!devicePlanes && noUserClip && device->planeCamera != DX9_NONE) Dx9ApplyClipPlanes(device, nullptr);
    // The planes depend on the camera, so they are converted again only when they were last set
    // for a different one.
    if (devicePlanes && device->planeCamera != camera) {
      float inverse[16], planeMatrix[16];
      // Direct3D 9 takes clip planes in clip space when a vertex shader runs. Points move there by
      // viewProj, so planes move by its inverse transpose.
      Dx9MatrixInvert(inverse, s.viewProj);
      Dx9MatrixTranspose(planeMatrix, inverse);
      Dx9SetPlaneCamera(device, planeMatrix, camera);
    }
  }
  SetNamedMatrix(device, DDI_CONST_VIEW, s.view);
  SetNamedMatrix(device, DDI_CONST_PROJECTION, s.projection);
  SetNamedMatrix(device, DDI_CONST_VIEW_PROJ, s.viewProj);
}

// Sends what Dx9DrawSelectLights put into the shadow's light set; names the shader does not read
// are dropped in SetNamed.
void SetLightConstants(Dx9Device* device) {
  const Dx9LightSet& set = device->draw.lights;
  SetNamed(device, DDI_CONST_LIGHT_AMBIENT, set.ambient);
  for (uint32_t i = 0; i < set.dirCount; ++i) {
    CheckSlot(set.dir[i]);
    const Dx9Light& l = device->lights[set.dir[i]];
    const float dir[4] = {l.position[0], l.position[1], l.position[2], 0.0f};
    SetNamed(device, DDI_CONST_LIGHT_DIR_DIR0 + i, dir);
    SetNamed(device, DDI_CONST_LIGHT_DIR_DIFFUSE0 + i, l.diffuse);
  }
  for (uint32_t i = 0; i < set.pointCount; ++i) {
    CheckSlot(set.point[i]);
    const Dx9Light& l = device->lights[set.point[i]];
    // 1 / attenuation, from the range so that an endless light stays finite.
    const float pos[4] = {l.position[0], l.position[1], l.position[2], l.range / 32.0f};
    const float diffuse[4] = {l.diffuse[0], l.diffuse[1], l.diffuse[2], l.range};
    SetNamed(device, DDI_CONST_LIGHT_PT_POS0 + i, pos);
    SetNamed(device, DDI_CONST_LIGHT_PT_DIFFUSE0 + i, diffuse);
  }
  // Without this a shader that reads the first directional light would still see the one from an
  // earlier draw.
  if (set.dirCount == 0) {
    SetNamed(device, DDI_CONST_LIGHT_DIR_DIR0, kZero4);
    SetNamed(device, DDI_CONST_LIGHT_DIR_DIFFUSE0, kZero4);
  }
}

// Picks the depth states from the material, part and pass flags. Later tests override earlier
// ones, so their order is part of the rule.
void SetDepth(Dx9Device* device, const Dx9DrawEntry& e, uint32_t pass, uint32_t passFlags) {
  const uint32_t material = GrRd32(e.material, GrRec::MATERIAL_FLAGS);
  const uint32_t drawFlags = GrRd32(e.draw, GrRec::PART_FLAGS);
  uint32_t func, write = 1, enable = 1;
  if (device->noDepth) {
    func = HOST_GFX_CMP_ALWAYS;
    write = 0;
  } else {
    // A later pass normally tests for equal depth, so it touches only the pixels an earlier pass
    // of the same geometry laid down. The first pass, or either flag, brings back the ordinary
    // test.
    func = pass == 0 || (passFlags & DX9_PASS_DEPTH_LESSEQUAL) || (drawFlags & 0x40) ? HOST_GFX_CMP_LESSEQUAL
                                                                                     : HOST_GFX_CMP_EQUAL;
    if (material & 0x3800000) write = 0;
    // With 0x4000000 set, writing survives only if the material also has 0x400000 and the part has
    // none of the DX9_SORT_FLAGS.
    if ((material & 0x4000000) && (!(material & 0x400000) || (drawFlags & DX9_SORT_FLAGS))) write = 0;
  }
  if ((material & 0x100) || (passFlags & 0x40)) write = 0;
  if ((material & 0x80) || (passFlags & 0x20)) enable = 0;
  // Comes last among the tests of func, so it wins even over the ALWAYS chosen for a device
  // without depth.
  if (drawFlags & 4) func = HOST_GFX_CMP_EQUAL;
  Dx9DrawShadow& s = device->draw;
  SetState(device, &s.zFunc, HOST_GFX_RS_ZFUNC, func);
  SetState(device, &s.zWrite, HOST_GFX_RS_ZWRITEENABLE, write);
  SetState(device, &s.zEnable, HOST_GFX_RS_ZENABLE, enable);
  // A negative bias pulls the surface towards the viewer, one more step for each pass: pass 2 gets
  // about -0.0000305. Pass 0 and materials without the flag go back to 0, or the bias would leak
  // into the next draw.
  const float bias = pass > 0 && (material & 0x40000000) ? -float(pass) * kBiasStep : 0.0f;
  SetState(device, &s.depthBias, HOST_GFX_RS_DEPTHBIAS, FloatBits(bias));
}

void SetFogAndMultisample(Dx9Device* device, uint32_t drawFlags) {
  Dx9DrawShadow& s = device->draw;
  // The device's own fog switch is folded into the part's flag, so that turning fog off for the
  // device shows up as a change like the part's own.
  const uint32_t flags = drawFlags | (device->fogOn ? 0 : kNoFog);
  // Only bits that differ from the last draw are sent. Going from 0x100 to 0 gives changed =
  // 0x100, and fog is switched on; while the last flags are unknown, all bits count as changed.
  const uint32_t changed = s.drawFlagsKnown ? (flags ^ s.drawFlags) : ~0u;
  if (changed & kNoFog) DX9_CHECK(Dev(device)->SetRenderState(HOST_GFX_RS_FOGENABLE, flags & kNoFog ? 0 : 1));
  if ((changed & kNoMultisample) && device->msType != HOST_GFX_MULTISAMPLE_NONE)
    DX9_CHECK(Dev(device)->SetRenderState(HOST_GFX_RS_MULTISAMPLEANTIALIAS, flags & kNoMultisample ? 0 : 1));
  s.drawFlags = flags;
  s.drawFlagsKnown = 1;
}

// The list holds pairs of constant id and register word. Derived values read the world and camera
// from the shadow, so this has to run after SetCamera and SetWorld.
void SetPixelConstants(Dx9Device* device, const std::vector<uint32_t>& list, const Dx9DrawEntry& e) {
  const Dx9LightSet& set = device->draw.lights;
  const uint32_t drawFlags = GrRd32(e.draw, GrRec::PART_FLAGS);
  uint32_t vectorCount = 0;
  const float* vectors = nullptr;
  bool vectorsRead = false;
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    // A register word holds the count above the register number.
    const uint32_t id = list[i], reg = list[i + 1] & 0xFFFF;
    // Starts at zero for each pair, so a light colour or direction with no light behind it is sent
    // as zeros instead of being left as it was.
    float v[4] = {};
    // Ids from DDI_NAMED_CONSTANT_COUNT up are material constants. Those whose name stands for a
    // derived value are computed, and only the rest are looked up in the part and the device.
    if (id >= DDI_NAMED_CONSTANT_COUNT && Dx9DerivedKindOf(id - DDI_NAMED_CONSTANT_COUNT) != DX9_DERIVED_NONE) {
      Dx9DerivedValue(device, Dx9DerivedKindOf(id - DDI_NAMED_CONSTANT_COUNT), v);
    } else if (id >= DDI_NAMED_CONSTANT_COUNT) {
      // The device vectors are fetched at most once per call, and only if some constant needs
      // them.
      if (!vectorsRead) Dx9Callbacks().deviceGetVectors(device->index, &vectorCount, &vectors);
      vectorsRead = true;
      const auto* entries =
          reinterpret_cast<const Dx9ModelConstant*>(uintptr_t(GrRdAddr(e.draw, GrRec::PART_CONSTANTS)));
      Dx9DrawMaterialConstantValue(id, entries, GrRd32(e.draw, GrRec::PART_CONSTANT_COUNT), vectorCount, vectors, v);
    } else if (id == DDI_CONST_LIGHT_AMBIENT) {
      std::memcpy(v, set.ambient, sizeof v);
    } else if (id == DDI_CONST_LIGHT_DIR_DIFFUSE0) {
      if (set.dirCount && !(drawFlags & kNoDirectional)) std::memcpy(v, device->lights[set.dir[0]].diffuse, sizeof v);
    } else if (id == DDI_CONST_LIGHT_DIR_DIR0) {
      // Twelve bytes copy the three direction components and leave the fourth at 0.
      if (set.dirCount) std::memcpy(v, device->lights[set.dir[0]].position, 12);
    } else if (id == DDI_CONST_MODEL_COLOR) {
      ColorFloats(GrRd32(e.draw, GrRec::PART_COLOR), v);
    } else if (id == DDI_CONST_HAZE_COLOR) {
      std::memcpy(v, device->fogColor, sizeof v);
    } else {
      // Other named constants have no pixel value here; their registers are left alone.
      continue;
    }
    Dx9SetPixelConstant(device, reg, v);
  }
}

}  // namespace

void Dx9DrawHazeConstants(const Dx9Device& device, float height[4], float params[4]) {
  // A program computes haze from these whatever the device's fog: it gets
  // values that give what the generated programs show. Fog off: none (the
  // ranges of 0 - 0 would hand it infinities). Fade off: distance fog alone,
  // the height terms out of reach.
  const float far = 1e30f;
  params[0] = device.fogStart, params[1] = device.fogEnd;
  // With fog off, scale 0 and offset 1 make a factor of distance x scale + offset come to 1 at any
  // distance.
  params[2] = device.fogOn ? device.fogScale : 0.0f;
  params[3] = device.fogOn ? device.fogOffset : 1.0f;
  if (!device.fogOn) {
    height[0] = 0.0f, height[1] = 0.0f, height[2] = 0.0f, height[3] = 1.0f;
  } else if (!device.fadeOn) {
    height[0] = 0.0f, height[1] = far, height[2] = 0.0f, height[3] = far;
  } else {
    height[0] = device.fadeStart, height[1] = device.fadeHalfScale;
    height[2] = device.fadeScale, height[3] = device.fadeOffset;
  }
}

namespace {

void SetTexTransforms(Dx9Device* device, const Dx9DrawEntry& e, const Dx9PassParams& p) {
  EDASSERTMSG(p.stageCount <= DX9_MAX_STAGES, "Dx9Draw: more than 7 stages with texture transforms");
  uint32_t projected[DX9_MAX_STAGES];
  // Bit 16 of a stage's descriptor says whether its coordinates are projected.
  for (uint32_t i = 0; i < p.stageCount; ++i) projected[i] = uint32_t(p.descriptors[i]) >> 16 & 1;
  const float* matrices = nullptr;
  Dx9Callbacks().modelGetTexTransforms(GrRd32(e.draw, GrRec::PART_MODEL), p.stageCount,
                                       reinterpret_cast<const uint32_t*>(p.transforms), projected, &matrices);
  for (uint32_t i = 0; i < p.stageCount; ++i) {
    // A stage marked -1 has no transform. The model returns one block of 16 floats per stage, so
    // the stage number indexes it even when earlier stages are skipped.
    if (p.transforms[i] == -1 || !matrices) continue;
    SetNamedMatrix(device, DDI_CONST_TEX_TRANS0 + i, matrices + 16 * i);
  }
}

void SetBumpMatrices(Dx9Device* device, const Dx9DrawEntry& e, const Dx9PassParams& p) {
  const float* values = nullptr;
  Dx9Callbacks().modelGetBumpMatrices(GrRd32(e.draw, GrRec::PART_MODEL), p.stageCount,
                                      reinterpret_cast<const uint32_t*>(p.transforms), &values);
  if (!values) return;
  static bool s_logged = false;
  for (uint32_t i = 0; i < p.stageCount; ++i) {
    // The test for -1 has to stand on its own: -1 has every bit set and would pass the 0x100 test.
    if (p.transforms[i] == -1 || !(p.transforms[i] & 0x100)) continue;
    for (uint32_t k = 0; k < 4; ++k) {
      float v = values[4 * i + k];
      // Model data: a value out of range is clamped, not fatal.
      if (!(v >= -1.0f && v <= 1.0f)) {
        // Logged once for the life of the process, since the same model data would come round on
        // each frame.
        if (!s_logged) LogMsg(1, "Dx9Draw: bump matrix value %g out of range, clamped", double(v));
        s_logged = true;
        // A NaN fails both comparisons and becomes 0.
        v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : 0.0f;
      }
      // The four states of the 2 x 2 matrix are numbered in a row, so k steps through them: 00,
      // 01, 10, 11.
      DX9_CHECK(Dev(device)->SetStageState(i, HOST_GFX_TSS_BUMPENVMAT00 + k, FloatBits(v)));
    }
  }
}

// Steps 20: streams and the draw call; false when the device was lost.
bool Draw(Dx9Device* device, const Dx9DrawEntry& e) {
  Dx9BufferBindVertices(device, e.vertices);
  uint32_t firstVertex = 0, vertices = 0;
  // The buffer may be a slice of a larger one, so the draw starts at the slice's first vertex. For
  // an indexed draw that becomes the base added to each index.
  Dx9BufferRange(e.vertices, &firstVertex, &vertices);
  HostGfxResult r;
  if (e.indices) {
    Dx9BufferBindIndices(device, e.indices);
    uint32_t firstIndex = 0, indices = 0;
    Dx9BufferRange(e.indices, &firstIndex, &indices);
    // A triangle list: 36 indices draw 12 triangles.
    r = Dev(device)->DrawIndexedPrimitive(HOST_GFX_PT_TRIANGLE_LIST, int32_t(firstVertex), 0, e.vertexCount,
                                          firstIndex, indices / 3);
  } else {
    r = Dev(device)->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, firstVertex, e.vertexCount / 3);
  }
  // Tested ahead of DX9_CHECK, so a lost device is not reported as a failed call; setting drop
  // makes Dx9CmdDrawBatch return GR_DDI_DROPPED.
  if (r == HOST_GFX_ERR_DEVICE_LOST) {
    device->drop = 1;
    return false;
  }
  DX9_CHECK(r);
  return true;
}

// Unbinds buffers, textures and shaders, as the device keeps a reference to whatever stays bound.
// The shadows are cleared along with it; otherwise the next batch would take them as still bound
// and skip setting them.
void EndBatch(Dx9Device* device, uint32_t draws, uint32_t texPass0, uint32_t tex) {
  HostGfxDevice* d = Dev(device);
  DX9_CHECK(d->SetStreamSource(0, nullptr, 0, 0));
  DX9_CHECK(d->SetIndices(nullptr));
  device->streams = {};
  device->inBatch = 0;
  Dx9ClearStageTextures(device);
  DX9_CHECK(d->SetPixelShader(nullptr));
  DX9_CHECK(d->SetVertexShader(nullptr));
  device->states.pixelShader = device->states.vertexShader = nullptr;
  // Makes the next batch ask for the camera's matrices again, even if it uses the same camera.
  device->draw.camera = DX9_NONE;
  if (auto add = Dx9Callbacks().perfAdd) {
    add(kCounterDraws, draws);
    add(kCounterTexPass0, texPass0);
    add(kCounterTex, tex);
  }
}

void ResetHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) { Dx9ResetDrawState(device); }
// A new device record: empty light slots and shadows at their start.
void LightsInitHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) {
  // Dx9ResetDrawState leaves the light slots alone, so they are emptied here.
  std::fill_n(device->lights, DX9_LIGHT_SLOTS, Dx9Light{});
  Dx9ResetDrawState(device);
}
// The entries may point into the records of the device going away.
void LightsFreeHook(Dx9Device*, uint32_t, const uint8_t*, uint32_t) { g_entries.clear(); }

}  // namespace

// For row vectors a applies first and b second. The product is built in a local, so out may be the
// same array as a or b.
void Dx9MatrixMultiply(float out[16], const float a[16], const float b[16]) {
  float r[16];
  for (uint32_t i = 0; i < 4; ++i)
    for (uint32_t j = 0; j < 4; ++j)
      r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
  std::memcpy(out, r, sizeof r);
}

void Dx9MatrixTranspose(float out[16], const float m[16]) {
  float r[16];
  for (uint32_t i = 0; i < 4; ++i)
    for (uint32_t j = 0; j < 4; ++j) r[4 * j + i] = m[4 * i + j];
  std::memcpy(out, r, sizeof r);
}

// The result is the adjugate divided by the determinant, and out may be m itself. A matrix that
// cannot be inverted gives all zeros, with no other sign to the caller.
void Dx9MatrixInvert(float out[16], const float m[16]) {
  // Cofactors by 2 x 2 sub-determinants of the upper and lower row pairs.
  const float s0 = m[0] * m[5] - m[4] * m[1], s1 = m[0] * m[6] - m[4] * m[2], s2 = m[0] * m[7] - m[4] * m[3];
  const float s3 = m[1] * m[6] - m[5] * m[2], s4 = m[1] * m[7] - m[5] * m[3], s5 = m[2] * m[7] - m[6] * m[3];
  const float c5 = m[10] * m[15] - m[14] * m[11], c4 = m[9] * m[15] - m[13] * m[11], c3 = m[9] * m[14] - m[13] * m[10];
  const float c2 = m[8] * m[15] - m[12] * m[11], c1 = m[8] * m[14] - m[12] * m[10], c0 = m[8] * m[13] - m[12] * m[9];
  // The s values come from rows 0 and 1 and the c values from rows 2 and 3, each paired with the
  // one from the complementary columns. For the identity only s0 and c5 are 1, so det is 1.
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // A mirrored matrix has a negative determinant and a perfectly good inverse.
  if (!(std::fabs(det) > 1e-8f)) {
    // The test is written as a negation so that a NaN determinant ends here too. The limit is
    // absolute: a uniform scale of 0.01 has a determinant of 1e-6 and is inverted, while 0.001
    // gives 1e-9 and returns zeros.
    std::fill_n(out, 16, 0.0f);
    return;
  }
  const float k = 1.0f / det;
  float r[16];
  r[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * k;
  r[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * k;
  r[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * k;
  r[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * k;
  r[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * k;
  r[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * k;
  r[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * k;
  r[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * k;
  r[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * k;
  r[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * k;
  r[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * k;
  r[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * k;
  r[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * k;
  r[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * k;
  r[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * k;
  r[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * k;
  std::memcpy(out, r, sizeof r);
}

// Replaces the depth column of the projection so that depth is 0 on the plane and the near clip
// cuts there. On false, out holds the unchanged projection and is still usable.
bool Dx9ObliqueProjection(const float view[16], const float projection[16], const float plane[4], float out[16]) {
  std::memcpy(out, projection, sizeof(float) * 16);
  // The plane in view space: by the inverse transpose of the view, as a row
  // vector by the inverse's columns.
  float inverse[16], viewPlane[4];
  // A view that cannot be inverted gives zeros, so viewPlane[3] is 0 and the test below returns
  // false.
  Dx9MatrixInvert(inverse, view);
  for (uint32_t c = 0; c < 4; ++c)
    viewPlane[c] = plane[0] * inverse[4 * c] + plane[1] * inverse[4 * c + 1] + plane[2] * inverse[4 * c + 2] +
                   plane[3] * inverse[4 * c + 3];
  // A near plane must leave the eye outside; a plane the eye stands in front
  // of (or on) cannot be one, and the scene is drawn unclipped rather than
  // cut away whole.
  if (!(viewPlane[3] < 0.0f)) return false;
  // The frustum's far corner on the plane's side, back in view space: the new
  // far plane must pass through it, or the depth runs out of range and what
  // lies beyond the plane by more than the eye's distance is clipped away.
  float projInverse[16], planeClip[4];
  Dx9MatrixInvert(projInverse, projection);
  for (uint32_t c = 0; c < 4; ++c)
    planeClip[c] = viewPlane[0] * projInverse[4 * c] + viewPlane[1] * projInverse[4 * c + 1] +
                   viewPlane[2] * projInverse[4 * c + 2] + viewPlane[3] * projInverse[4 * c + 3];
  // In clip space, with x and y following the signs of the plane and z = w = 1, the far end of
  // Direct3D's depth range of 0 to 1.
  const float corner[4] = {planeClip[0] < 0 ? -1.0f : 1.0f, planeClip[1] < 0 ? -1.0f : 1.0f, 1.0f, 1.0f};
  float q[4];
  for (uint32_t c = 0; c < 4; ++c)
    q[c] = corner[0] * projInverse[c] + corner[1] * projInverse[4 + c] + corner[2] * projInverse[8 + c] +
           corner[3] * projInverse[12 + c];
  // The plane's value at the corner; with the eye at the origin of view space, the value there is
  // simply viewPlane[3].
  const float along = viewPlane[0] * q[0] + viewPlane[1] * q[1] + viewPlane[2] * q[2] + viewPlane[3] * q[3];
  const float w = projection[3] * q[0] + projection[7] * q[1] + projection[11] * q[2] + projection[15] * q[3];
  if (!(along != 0.0f) || !std::isfinite(w / along)) return false;
  // Makes the new depth equal w at the corner. For the plane (0, 0, 1, -5) in view space and a far
  // distance of 101, along : w is 96 : 101, so scale is about 1.052: a point at z = 5 gets depth
  // 0, and one at 101 gets 96 x 1.052 / 101 = 1. q needs no division by its own w, as both values
  // grow with it alike.
  const float scale = w / along;
  // Only elements 2, 6, 10 and 14 change; x, y and w stay, so the picture keeps its place on the
  // screen.
  for (uint32_t row = 0; row < 4; ++row) out[4 * row + 2] = viewPlane[row] * scale;
  return true;
}

// Register number in the low 16 bits, count above: 0x0004000A means four registers from 10. Values
// must hold four floats for each of them.
void Dx9SetVertexConstants(Dx9Device* device, uint32_t regCount, const float* values) {
  const uint32_t reg = regCount & 0xFFFF, count = regCount >> 16;
  if (!count) return;
  float(*shadow)[4] = device->states.vsConstants;
  if (reg + count <= DX9_CACHE_VS_REGISTERS) {
    // Compared as bytes over the whole range: one changed float sends all of it.
    if (std::memcmp(shadow[reg], values, size_t(count) * 16) == 0) return;
    std::memcpy(shadow[reg], values, size_t(count) * 16);
  } else if (reg < DX9_CACHE_VS_REGISTERS) {
    // Straddling the shadow's end: keep what the shadow holds true.
    std::memcpy(shadow[reg], values, size_t(DX9_CACHE_VS_REGISTERS - reg) * 16);
  }
  // Ranges that reach past the shadow come here each time, since there is nothing complete to
  // compare them with.
  DX9_CHECK(Dev(device)->SetVertexConstants(reg, values, count));
}

void Dx9SetVertexConstant(Dx9Device* device, uint32_t reg, const float value[4]) {
  Dx9SetVertexConstants(device, reg | 1u << 16, value);
}

void Dx9SetPixelConstant(Dx9Device* device, uint32_t reg, const float value[4]) {
  if (reg < DX9_CACHE_PS_REGISTERS) {
    float* shadow = device->states.psConstants[reg];
    // A float comparison, unlike the vertex side: 0 and -0 count as equal, and a NaN is sent again
    // each time.
    if (shadow[0] == value[0] && shadow[1] == value[1] && shadow[2] == value[2] && shadow[3] == value[3]) return;
    std::memcpy(shadow, value, 16);
  }
  DX9_CHECK(Dev(device)->SetPixelConstants(reg, value, 1));
}

uint32_t Dx9DerivedKindOf(uint32_t constantId) {
  // A name never changes its id, so each id handed out is looked up once
  // (drawing thread only); 0xFF marks one not looked up yet.
  static std::vector<uint8_t> s_kinds;
  // Growing fills only the new places with 0xFF; kinds already found stay.
  if (constantId >= s_kinds.size()) s_kinds.resize(size_t(constantId) + 1, 0xFF);
  uint8_t& kind = s_kinds[constantId];
  if (kind != 0xFF) return kind;
  struct Rows {
    const char* prefix;
    uint32_t first;
  };
  static const Rows kRows[] = {{"grWorldViewProjT", DX9_DERIVED_WORLD_VIEW_PROJ_T0},
                               {"grWorldViewT", DX9_DERIVED_WORLD_VIEW_T0},
                               {"grWorldT", DX9_DERIVED_WORLD_T0},
                               {"grViewProjT", DX9_DERIVED_VIEW_PROJ_T0}};
  static const struct {
    const char* name;
    uint32_t kind;
  } kSingles[] = {{"grCamera", DX9_DERIVED_CAMERA}, {"grFogColor", DX9_DERIVED_FOG_COLOR},
                  {"grOne", DX9_DERIVED_ONE},       {"grHalf", DX9_DERIVED_HALF},
                  {"grZhot", DX9_DERIVED_ZHOT}};
  const char* name = GrMatConstLookup(constantId);
  if (!*name) return DX9_DERIVED_NONE;   // not handed out yet: its name may still come
  kind = DX9_DERIVED_NONE;
  for (const Rows& r : kRows) {
    const size_t n = std::strlen(r.prefix);
    // The prefix must be followed by exactly one digit from 0 to 3: grWorldT2 gives
    // DX9_DERIVED_WORLD_T0 + 2, while grWorldT4 or grWorldT21 match nothing. The four kinds of a
    // family must therefore be consecutive.
    if (std::strncmp(name, r.prefix, n) == 0 && name[n] >= '0' && name[n] <= '3' && !name[n + 1])
      kind = uint8_t(r.first + uint32_t(name[n] - '0'));
  }
  for (const auto& single : kSingles)
    if (std::strcmp(name, single.name) == 0) kind = uint8_t(single.kind);
  return kind;
}

// Reads the shadow, so the values are those of the last SetCamera and SetWorld.
void Dx9DerivedValue(const Dx9Device* device, uint32_t kind, float out[4]) {
  const Dx9DrawShadow& s = device->draw;
  // Row i of a transposed matrix is column i of the row-vector one.
  auto column = [out](const float m[16], uint32_t i) {
    for (uint32_t j = 0; j < 4; ++j) out[j] = m[4 * j + i];
  };
  float product[16];
  // The range tests rely on the order of the kinds: world-view-projection, world, world-view,
  // view-projection, then camera. Moving a kind means changing these bounds as well.
  if (kind >= DX9_DERIVED_WORLD_VIEW_PROJ_T0 && kind < DX9_DERIVED_WORLD_T0) {
    Dx9MatrixMultiply(product, s.world, s.viewProj);
    column(product, kind - DX9_DERIVED_WORLD_VIEW_PROJ_T0);
  } else if (kind >= DX9_DERIVED_WORLD_T0 && kind < DX9_DERIVED_WORLD_VIEW_T0) {
    column(s.world, kind - DX9_DERIVED_WORLD_T0);
  } else if (kind >= DX9_DERIVED_WORLD_VIEW_T0 && kind < DX9_DERIVED_VIEW_PROJ_T0) {
    Dx9MatrixMultiply(product, s.world, s.view);
    column(product, kind - DX9_DERIVED_WORLD_VIEW_T0);
  } else if (kind >= DX9_DERIVED_VIEW_PROJ_T0 && kind < DX9_DERIVED_CAMERA) {
    column(s.viewProj, kind - DX9_DERIVED_VIEW_PROJ_T0);
  } else if (kind == DX9_DERIVED_CAMERA) {
    std::memcpy(out, s.eye, 16);
  } else if (kind == DX9_DERIVED_FOG_COLOR) {
    std::memcpy(out, device->fogColor, 16);
  } else {
    // grZhot: a clamp range [x, z] of 0 to 1, with its middle and twice its top.
    static const float kOne[4] = {1, 1, 1, 1}, kHalf[4] = {0.5f, 0.5f, 0.5f, 0.5f}, kZhot[4] = {0, 0.5f, 1, 2};
    // Any kind not caught above and neither one nor half gets the grZhot values, so
    // DX9_DERIVED_NONE has to be filtered out before the call, as SetPixelConstants does.
    const float* v = kind == DX9_DERIVED_ONE ? kOne : kind == DX9_DERIVED_HALF ? kHalf : kZhot;
    std::memcpy(out, v, 16);
  }
}

// The part's own entry wins, then the device's vector, then zeros. The id must not be below
// DDI_NAMED_CONSTANT_COUNT, or the unsigned subtraction wraps to a huge number.
void Dx9DrawMaterialConstantValue(uint32_t id, const Dx9ModelConstant* entries, uint32_t count, uint32_t vectorCount,
                                  const float* vectors, float out[4]) {
  const uint32_t k = id - DDI_NAMED_CONSTANT_COUNT;
  if (entries && count) {
    // The binary search needs the entries in ascending order of id.
    const Dx9ModelConstant* end = entries + count;
    const Dx9ModelConstant* found =
        std::lower_bound(entries, end, k, [](const Dx9ModelConstant& m, uint32_t v) { return m.id < v; });
    if (found != end && found->id == k) {
      std::memcpy(out, found->value, 16);
      return;
    }
  }
  // Vectors are four floats each: k = 3 starts at float 12.
  if (vectors && k < vectorCount) std::memcpy(out, vectors + 4 * size_t(k), 16);
  else std::fill_n(out, 4, 0.0f);
}

void Dx9DrawSetTime(Dx9Device* device, uint32_t regWord) {
  // Wrapped while still an integer, then turned into seconds below 28800. A float near that limit
  // still resolves about 0.002 s; an unwrapped time would lose such steps.
  const float t = float(double(ExeTimeGetFileTime() % kTimeWrap) * 1e-7);
  const float v[4] = {t, t, t, t};
  // The count is forced to 1 whatever the word says, because v holds a single register.
  Dx9SetVertexConstants(device, (regWord & 0xFFFF) | 1u << 16, v);
}

void Dx9DrawSelectLights(Dx9Device* device, uint32_t mask, uint32_t drawFlags, Dx9LightSet* out) {
  // The part pointer was set by the caller before this call and has to survive the reset of the
  // set.
  const uint8_t* draw = out->draw;
  *out = {};
  out->draw = draw;
  std::fill_n(out->dir, DX9_DRAW_LIGHTS, -1);
  std::fill_n(out->point, DX9_DRAW_LIGHTS, -1);
  for (uint32_t left = mask; left;) {
    // Takes the highest set bit first: mask 0xB visits slots 3, 1 and 0. When there are more
    // lights than may be taken, the lower slots lose out.
    const int32_t slot = 31 - std::countl_zero(left);
    left &= ~(1u << slot);
    const Dx9Light& l = device->lights[slot];
    if (l.type == DX9_LIGHT_DIRECTIONAL) {
      if (out->dirCount < DX9_DRAW_LIGHTS_TAKEN && !(drawFlags & kNoDirectional)) out->dir[out->dirCount++] = slot;
    } else if (l.type == DX9_LIGHT_POINT) {
      if (out->pointCount < DX9_DRAW_LIGHTS_TAKEN) out->point[out->pointCount++] = slot;
    } else {
      EdAssertFail("Dx9Draw: a light of unknown kind", __FILE__, __LINE__);
    }
    // Added for lights left out above as well, so a light beyond the limit, or a directional one
    // the part refuses, still gives its ambient share. The fourth component stays 0.
    for (uint32_t c = 0; c < 3; ++c) out->ambient[c] += l.ambient[c];
  }
}

void Dx9DrawSetTextures(Dx9Device* device, const uint8_t* texList, uint32_t count, const int32_t* indices) {
  EDASSERTMSG(count <= DX9_MAX_STAGES, "Dx9Draw: more than 7 textures in a pass");
  uint32_t listCount = 0;
  const uint32_t* listIds = nullptr;
  Dx9Callbacks().matGetState(GrRd32(texList, GrRec::STATE_TEX_LIST), &listCount, &listIds);
  uint32_t ids[DX9_MAX_STAGES];
  for (uint32_t i = 0; i < count; ++i) {
    // A stage without a texture is passed on as DX9_NONE, so it keeps its place in the array.
    if (indices[i] == -1) {
      ids[i] = DX9_NONE;
      continue;
    }
    EDASSERTMSG(indices[i] >= 0 && uint32_t(indices[i]) < listCount, "Dx9Draw: texture index beyond the list");
    ids[i] = listIds[indices[i]];
  }
  Dx9SetStageTextures(device, count, ids, GrRdF32(texList, GrRec::STATE_DEPTH));
}

// Turns the batch into linked entries in g_entries and returns the index of the first, or -1 if
// there is nothing to draw. The entries point into the batch, so its memory must stay in place
// until the drawing is done.
int32_t Dx9DrawBuildList(Dx9Device* device, const uint8_t* batch, uint32_t bytes) {
  g_entries.clear();
  ListBuilder list;
  const uint8_t* material = nullptr;
  const uint8_t* texList = nullptr;
  uint32_t group = 0;
  bool first = true;
  uint32_t at = GrRec::BATCH_BYTES;
  while (at < bytes) {
    // At least a head must remain before size and type are read from it.
    EDASSERTMSG(bytes - at >= GR_CMD_HEAD, "Dx9Draw: a sub-record cut short");
    const uint8_t* rec = batch + at;
    const uint32_t size = GrRd32(rec, GR_CMD_SIZE), type = GrRd32(rec, GR_CMD_TYPE);
    // The size must be exactly the layout's and fit in what is left, which keeps the later
    // fixed-offset reads inside the batch. Being non-zero, it also moves the walk forward.
    EDASSERTMSG(SubSize(type) && size == SubSize(type) && size <= bytes - at, "Dx9Draw: a bad sub-record in a batch");
    at += size;
    if (type == GR_CMD_DRAW_MATERIAL || type == GR_CMD_DRAW_STATE) {
      EDASSERTMSG(at < bytes, "Dx9Draw: a batch ends with a material or state record");
      (type == GR_CMD_DRAW_MATERIAL ? material : texList) = rec;
      continue;
    }
    EDASSERTMSG(material && texList, "Dx9Draw: a draw before its material and state records");
    Dx9GeometryOut out{};
    if (type == GR_CMD_DRAW_GEOSET_PART) Dx9WriteGeoset(device, GrRd32(material, GrRec::MATERIAL_FLAGS), rec, &out);
    else Dx9WriteDynaset(device, rec, &out);
    const uint32_t g = GrRd32(rec, GrRec::PART_GROUP);
    // Sorting stays within a run of parts of the same group; closing here keeps a draw from moving
    // across the boundary.
    if (!first && g != group) list.Close();
    first = false;
    group = g;
    const auto index = int32_t(g_entries.size());
    g_entries.push_back({rec, texList, material, uint32_t(out.preTransformed != 0), out.code, out.vertices,
                         out.indices, out.vertexCount, -1});
    list.Add(index, out.code);
  }
  list.Close();
  return list.first;
}

// Draws a batch from its records: the list is built first, then walked run by run and pass by
// pass. States go through the shadow, and once inBatch is set each way out leads through EndBatch.
uint32_t Dx9CmdDrawBatch(Dx9Device* device, const uint8_t* record, uint32_t bytes) {
  EDASSERTMSG(device->direct3d, "Dx9Draw: a batch without a Direct3D device");
  if (!device->direct3d) return GR_DDI_NO_DEVICE;
  if (!device->sceneOpen)
    if (uint32_t r = Dx9BeginScene(device)) return r;
  if (device->lost) return GR_DDI_LOST;
  Dx9DrawShadow& s = device->draw;
  const uint32_t ambient = GrRd32(record, GrRec::BATCH_AMBIENT);
  if (ambient != s.ambient) {
    DX9_CHECK(Dev(device)->SetRenderState(HOST_GFX_RS_AMBIENT, ambient));
    s.ambient = ambient;
  }
  int32_t i = Dx9DrawBuildList(device, record, bytes);
  if (i < 0) return GR_DDI_OK;
  // Tested before inBatch is set, so this return has nothing to undo.
  if (device->drop) return GR_DDI_DROPPED;
  device->inBatch = 1;

  const uint8_t* material = nullptr;  // of the pass set up
  const uint8_t* texList = nullptr;
  uint32_t pass = 0, draws = 0, texPass0 = 0, tex = 0;
  bool lastPass = true;
  int32_t runStart = -1;
  Dx9PassParams params{};
  while (!device->drop) {
    // At the end of the list, or of a run, the run's next pass starts over.
    if (i < 0 && (!material || lastPass)) break;
    bool newPass = false;
    // With i below 0 the second test is not reached, so the array is not indexed with -1. Entries
    // a and b of a two-pass material, then c of another, draw as a, b in pass 0, a, b in pass 1,
    // then c.
    if (i < 0 || g_entries[size_t(i)].material != material) {
      const int32_t runEnd = i;
      if (material && !lastPass) {
        ++pass;
        i = runStart;
      } else {
        pass = 0;
        runStart = i;
        // Here i is a valid index: a negative one with the last pass done has already left the
        // loop, and one with passes to go took the branch above.
        material = g_entries[size_t(i)].material;
      }
      if (!Dx9PreparePass(device, GrRd32(material, GrRec::MATERIAL_STATE), pass, &lastPass, &params)) {
        // A later pass that fails ends the run rather than drawing it anew.
        material = nullptr;
        lastPass = true;
        // A failed first pass skips just this entry; with material null the next one starts a run
        // of its own, even if it shares the material.
        i = pass ? runEnd : g_entries[size_t(i)].next;
        continue;
      }
      newPass = true;
    }
    const Dx9DrawEntry& e = g_entries[size_t(i)];
    // Moved on before the skips below, so their continue goes to the next entry instead of
    // repeating this one.
    i = e.next;
    if (!e.vertices) continue;

    if (newPass || e.texList != texList) {
      Dx9DrawSetTextures(device, e.texList, params.textureCount, params.textures);
      texList = e.texList;
      ++tex;
      if (pass == 0) ++texPass0;
    }
    const uint32_t materialFlags = GrRd32(e.material, GrRec::MATERIAL_FLAGS);
    const uint32_t drawFlags = GrRd32(e.draw, GrRec::PART_FLAGS);
    const uint32_t color = GrRd32(e.draw, GrRec::PART_COLOR);
    Dx9LightSet& lights = s.lights;
    lights.draw = e.draw;
    // Vertices that bring their own diffuse colour are not lit, even if the material asks for
    // lighting.
    const bool lit = (materialFlags & 0x80000) && !(e.code & DX9_VC_DIFFUSE);
    if (lit) {
      Dx9DrawSelectLights(device, GrRd32(e.draw, GrRec::PART_LIGHT_MASK), drawFlags, &lights);
    } else {
      // The set is emptied, not just ignored, because SetPixelConstants reads it for unlit parts
      // too.
      lights.dirCount = lights.pointCount = 0;
      std::fill_n(lights.ambient, 4, 0.0f);
    }
    const auto* constants = reinterpret_cast<const Dx9ModelConstant*>(uintptr_t(GrRdAddr(e.draw, GrRec::PART_CONSTANTS)));
    // Takes the light counts chosen above and is handed s.named, which the constant setters below
    // read; so it must come after the lights and before any SetNamed.
    if (!Dx9SetUpVertexShader(device, GrRd32(e.material, GrRec::MATERIAL_STATE), drawFlags, pass, e.code,
                              lights.dirCount, lights.pointCount, constants,
                              GrRd32(e.draw, GrRec::PART_CONSTANT_COUNT), s.named))
      continue;
    if (lit) SetLightConstants(device);

    const uint32_t passFlags = params.passFlags;
    // 8 is the alpha channel alone and 15 all four. The flag for no colour writing wins if both
    // are set.
    SetState(device, &s.colorWrite, HOST_GFX_RS_COLORWRITEENABLE,
             passFlags & DX9_PASS_NO_COLOR_WRITE ? 0 : passFlags & DX9_PASS_ALPHA_ONLY ? 8 : 15);
    // 0x40000 takes precedence over 0x20000; with neither, the factor keeps its last value.
    if (materialFlags & 0x40000) SetState(device, &s.texFactor, HOST_GFX_RS_TEXTUREFACTOR, 0);
    else if (materialFlags & 0x20000) SetState(device, &s.texFactor, HOST_GFX_RS_TEXTUREFACTOR, color);
    float v[4];
    if (s.named[DDI_CONST_MODEL_COLOR] >= 0) {
      ColorFloats(color, v);
      SetNamed(device, DDI_CONST_MODEL_COLOR, v);
    }
    SetFogAndMultisample(device, drawFlags);
    SetDepth(device, e, pass, passFlags);
    SetNamed(device, DDI_CONST_HAZE_COLOR, device->fogColor);
    float fade[4], fog[4];
    Dx9DrawHazeConstants(*device, fade, fog);
    SetNamed(device, DDI_CONST_HAZE_HEIGHT, fade);
    SetNamed(device, DDI_CONST_HAZE_PARAMS, fog);
    // SetWorld multiplies with this camera's matrices, and the pixel constants after it may need
    // the world, so these three calls must keep their order.
    SetCamera(device, GrRd32(e.draw, GrRec::PART_CAMERA));
    SetWorld(device, e);
    if (params.pixelConstants) SetPixelConstants(device, *params.pixelConstants, e);
    if (s.named[DDI_CONST_TIME] >= 0) Dx9DrawSetTime(device, uint32_t(s.named[DDI_CONST_TIME]));
    if (passFlags & DX9_PASS_TRANSFORM) SetTexTransforms(device, e, params);
    if (passFlags & DX9_PASS_BUMP) SetBumpMatrices(device, e, params);
    // Counted before the call, so a draw that finds the device lost is included.
    ++draws;
    if (!Draw(device, e)) break;
  }
  EndBatch(device, draws, texPass0, tex);
  return device->drop ? GR_DDI_DROPPED : GR_DDI_OK;
}

// Sets only the shadows and sends nothing to the device. The depth values match Direct3D's
// defaults, so it belongs where the device itself is back at its starting states.
void Dx9ResetDrawState(Dx9Device* device) {
  Dx9DrawShadow& s = device->draw;
  s = {};
  s.camera = DX9_NONE;
  // Marks both as unknown, so the first draw that needs them sends them.
  s.colorWrite = s.texFactor = DX9_NONE;
  s.zFunc = HOST_GFX_CMP_LESSEQUAL;
  s.zWrite = s.zEnable = 1;
  // -1 marks each name as not read until a vertex shader is set up.
  std::fill_n(s.named, DDI_NAMED_CONSTANT_COUNT, -1);
  std::fill_n(s.lights.dir, DX9_DRAW_LIGHTS, -1);
  std::fill_n(s.lights.point, DX9_DRAW_LIGHTS, -1);
  // Fog and multisampling are unknown: the first draw sets both.
  s.drawFlagsKnown = 0;
}

void Dx9ForgetVertexFormat(Dx9Device* device) { device->states.vertexCode = 0; }

// A null proc puts the model reader back. The setting is global and applies to all devices.
void Dx9DrawTestSetTransforms(Dx9TransformsProc proc) { g_transforms = proc ? proc : GrModelCbGetTransformsB; }

// The comma expression registers the batch handler and the three hooks during static
// initialisation; the bool exists only to give those calls a place to run.
static const bool s_filled = (Dx9SetHandler(GR_CMD_DRAW_BATCH, Dx9CmdDrawBatch),
                              Dx9SetHook(DX9_HOOK_RESET_DRAW_STATE, ResetHook),
                              Dx9SetHook(DX9_HOOK_LIGHTS_INIT, LightsInitHook),
                              Dx9SetHook(DX9_HOOK_LIGHTS_FREE, LightsFreeHook), true);
