// The cache through which every shader object sets device state: a state
// reaches the device only when its value changes, and a block returns only
// the states the previous block set to their defaults.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"

#include <bit>
#include <cstring>

namespace {

// Evaluates the call once and reports a failure with the line of use. The do-while makes it a
// single statement, so it can stand as the body of an if or for without braces.
#define DX9_CHECK(call)                                                        \
  do {                                                                         \
    HostGfxResult dx9Result = (call);                                          \
    if (HostGfxFailed(dx9Result)) Dx9CheckResult(dx9Result, "Dx9State", __LINE__); \
  } while (0)

// A state number and the value it has whenever no block sets it. Dx9ResetStateCache writes these
// tables to the device, and the shader compiler leaves matching states out of its blocks, so both
// sides must use the same tables.
struct Default {
  uint32_t state, value;
};

// Stencil enable (52) has a default so that every block that leaves it out
// switches the stencil test off again after a stencil pass.
constexpr Default kRenderDefaults[] = {{8, 3},  {15, 0}, {19, 2}, {20, 1}, {22, 3}, {24, 0},
                                       {25, 8}, {27, 0}, {34, 0}, {52, 0}, {55, 1}, {56, 8}};
constexpr Default kSamplerDefaults[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 0}, {8, 0}, {10, 1}};
// Stage 0 / other stages; state 11 (coordinate index) is the stage number elsewhere.
constexpr Default kStage0Defaults[] = {{1, 4}, {2, 2}, {3, 1},  {4, 2},  {5, 2}, {6, 1},
                                       {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}, {24, 0}};
// Differs from stage 0 in states 1 and 4, which are 1 here. State 11 is missing because
// Dx9StageStateDefault computes it.
constexpr Default kStageDefaults[] = {{1, 1}, {2, 2}, {3, 1},  {4, 1},  {5, 2}, {6, 1},
                                      {7, 0}, {8, 0}, {9, 0}, {10, 0}, {24, 0}};

// Leaves *value untouched when the state is not in the table.
template <size_t N>
bool Find(const Default (&table)[N], uint32_t state, uint32_t* value) {
  for (const Default& d : table) {
    if (d.state == state) {
      *value = d.value;
      return true;
    }
  }
  return false;
}

// Must not return: ApplyBlock would go on with a default it never received.
[[noreturn]] void NoDefault(const char* kind, uint32_t state) {
  LogMsg(0, "Dx9State: %s state without default, index %u\n", kind, state);
  EdAssertFail("Dx9State: a block leaves out a state without default", __FILE__, __LINE__);
}

// A block's length must be its masks plus one word per set bit, or ApplyBlock would read values
// past its end. One mask of 0x3E needs 6 words.
void CheckWords(uint32_t words, uint32_t masks, const uint32_t* block) {
  EDASSERTMSG(words >= masks, "Dx9State: block without its masks");
  uint32_t bits = 0;
  for (uint32_t i = 0; i < masks; ++i) bits += uint32_t(std::popcount(block[i]));
  EDASSERTMSG(words == masks + bits, "Dx9State: block word count does not match its masks");
}

// One kind of state over `count` masks of 32 states: `def` gives a state's
// default, `set` puts a value on the device.
template <typename DefaultOf, typename Set>
void ApplyBlock(const char* kind, uint32_t* cacheMask, uint32_t* cache, uint32_t masks, uint32_t words,
                const uint32_t* block, DefaultOf def, Set set) {
  // Outside the block a set bit in cacheMask means the state may differ from its default and cache
  // holds its value; a clear bit means it is at its default and the cache entry is stale.
  CheckWords(words, masks, block);
  const uint32_t* value = block + masks;
  for (uint32_t m = 0; m < masks; ++m) {
    uint32_t blockMask = block[m];
    // States the previous block set and this one leaves out. With 0b1110 before and 0b0110 now,
    // state 3 goes back to its default. Clearing the lowest set bit each round visits just the set
    // ones.
    for (uint32_t left = cacheMask[m] & ~blockMask; left; left &= left - 1) {
      uint32_t state = 32 * m + uint32_t(std::countr_zero(left));
      uint32_t d;
      if (!def(state, &d)) NoDefault(kind, state);
      if (cache[state] != d) set(state, d);
    }
    // Values are packed in ascending state order, so the bits have to be walked from the lowest
    // up.
    for (uint32_t left = blockMask; left; left &= left - 1) {
      uint32_t state = 32 * m + uint32_t(std::countr_zero(left));
      // The value is consumed even when the device already has it; otherwise the later states
      // would get their neighbours' values.
      uint32_t v = *value++, d;
      bool held = cacheMask[m] & (1u << (state % 32));
      // A state not held is compared with its default. If it has none, what the device holds is
      // unknown and the value is sent.
      bool same = held ? cache[state] == v : def(state, &d) && d == v;
      if (!same) set(state, v);
      cache[state] = v;
    }
    // Replaced at the end because the loops above still need the previous block's mask.
    cacheMask[m] = blockMask;
  }
}

// Every device call in this file gets its device here, so using the cache before Direct3D is up
// stops at the assertion.
HostGfxDevice* Dx9StateCacheDev(Dx9Device* device) {
  EDASSERTMSG(device->direct3d, "Dx9State: no Direct3D device");
  return device->direct3d;
}

// The hooks share one signature; these adapters drop the arguments their targets do not need.
void LevelHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) { Dx9ReadShaderLevel(device); }
void OptionHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) { Dx9ApplyShaderOption(device); }
void Dx9StateCacheResetHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) { Dx9ResetStateCache(device); }
void ReleaseHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) { Dx9ReleaseShaders(device); }

}  // namespace

bool Dx9RenderStateDefault(uint32_t state, uint32_t* value) { return Find(kRenderDefaults, state, value); }
bool Dx9SamplerStateDefault(uint32_t state, uint32_t* value) { return Find(kSamplerDefaults, state, value); }
// Stage defaults depend on the stage, so callers bind its number before handing this to Emit or
// ApplyBlock.
bool Dx9StageStateDefault(uint32_t stage, uint32_t state, uint32_t* value) {
  if (stage == 0) return Find(kStage0Defaults, state, value);
  if (state == 11) {
    *value = stage;
    return true;
  }
  return Find(kStageDefaults, state, value);
}

// Sets one state between blocks. It is recorded as if a block had set it, so the next block that
// leaves it out returns it to its default, and for a state without a default that ends in
// NoDefault.
void Dx9SetRenderState(Dx9Device* device, uint32_t state, uint32_t value) {
  EDASSERTMSG(state < 64, "Dx9State: render state beyond the cache");
  Dx9StateCache& c = device->states;
  uint32_t bit = 1u << (state % 32), d = 0;
  bool hasDefault = Dx9RenderStateDefault(state, &d);
  // The cached value counts only while the bit is set; otherwise the device holds the default.
  if (c.renderMask[state / 32] & bit) {
    if (c.render[state] == value) return;
  } else if (hasDefault && d == value) {
    return;
  }
  DX9_CHECK(Dx9StateCacheDev(device)->SetRenderState(state, value));
  c.render[state] = value;
  // Back at its default the state needs no restoring, so its bit is cleared.
  if (hasDefault && d == value)
    c.renderMask[state / 32] &= ~bit;
  else
    c.renderMask[state / 32] |= bit;
}

// Two masks cover the 64 render states the cache holds.
void Dx9ApplyRenderBlock(Dx9Device* device, uint32_t words, const uint32_t* block) {
  HostGfxDevice* dev = Dx9StateCacheDev(device);
  Dx9StateCache& c = device->states;
  ApplyBlock("render", c.renderMask, c.render, 2, words, block, Dx9RenderStateDefault,
             [dev](uint32_t state, uint32_t value) { DX9_CHECK(dev->SetRenderState(state, value)); });
}

// Each sampler has its own mask and values, so a block for one leaves the others as they are.
void Dx9ApplySamplerBlock(Dx9Device* device, uint32_t sampler, uint32_t words, const uint32_t* block) {
  EDASSERTMSG(sampler < DX9_CACHE_STAGES, "Dx9State: sampler beyond the cache");
  HostGfxDevice* dev = Dx9StateCacheDev(device);
  Dx9StateCache& c = device->states;
  ApplyBlock("sampler", &c.samplerMask[sampler], c.sampler[sampler], 1, words, block, Dx9SamplerStateDefault,
             [dev, sampler](uint32_t state, uint32_t value) { DX9_CHECK(dev->SetSamplerState(sampler, state, value)); });
}

void Dx9ApplyStageBlock(Dx9Device* device, uint32_t stage, uint32_t words, const uint32_t* block) {
  EDASSERTMSG(stage < DX9_CACHE_STAGES, "Dx9State: texture stage beyond the cache");
  HostGfxDevice* dev = Dx9StateCacheDev(device);
  Dx9StateCache& c = device->states;
  ApplyBlock(
      "texture-stage", &c.stageMask[stage], c.stage[stage], 1, words, block,
      [stage](uint32_t state, uint32_t* value) { return Dx9StageStateDefault(stage, state, value); },
      [dev, stage](uint32_t state, uint32_t value) { DX9_CHECK(dev->SetStageState(stage, state, value)); });
}

// Compares pointers, so the remembered one has to be cleared when its shader is destroyed, as
// Dx9ReleaseShaders does.
void Dx9SetPixelShaderCached(Dx9Device* device, HostGfxShader* shader) {
  if (device->states.pixelShader == shader) return;
  DX9_CHECK(Dx9StateCacheDev(device)->SetPixelShader(shader));
  device->states.pixelShader = shader;
}

// Brings cache and device back into step: all masks are cleared, which claims that every state is
// at its default, and the loops below make that true. Stale sampler and stage values may stay,
// since a clear bit keeps ApplyBlock from reading them.
void Dx9ResetStateCache(Dx9Device* device) {
  HostGfxDevice* dev = Dx9StateCacheDev(device);
  Dx9StateCache& c = device->states;
  std::memset(c.renderMask, 0, sizeof c.renderMask);
  std::memset(c.render, 0, sizeof c.render);
  std::memset(c.samplerMask, 0, sizeof c.samplerMask);
  std::memset(c.stageMask, 0, sizeof c.stageMask);
  // The device forgot its shaders and vertex input with the reset.
  c.vertexShader = c.pixelShader = nullptr;
  c.vertexCode = 0;
  // Also makes a new shader cache after Dx9ReleaseShaders has deleted the old one.
  if (!device->shaderCache) device->shaderCache = Dx9ShaderCacheNew(dev);
  for (const Default& d : kRenderDefaults) DX9_CHECK(dev->SetRenderState(d.state, d.value));
  for (uint32_t s = 0; s < DX9_CACHE_STAGES; ++s) {
    for (const Default& d : kSamplerDefaults) DX9_CHECK(dev->SetSamplerState(s, d.state, d.value));
    // Tries all 32 numbers instead of walking a table, so that the computed default of state 11 is
    // written too.
    for (uint32_t state = 0; state < 32; ++state) {
      uint32_t value;
      if (Dx9StageStateDefault(s, state, &value)) DX9_CHECK(dev->SetStageState(s, state, value));
    }
  }
  // The constants are not cleared but sent again from the cache's copy, so the device has the same
  // values as before.
  DX9_CHECK(dev->SetPixelConstants(0, &c.psConstants[0][0], DX9_CACHE_PS_REGISTERS));
  DX9_CHECK(dev->SetVertexConstants(0, &c.vsConstants[0][0], DX9_CACHE_VS_REGISTERS));
}

// Frees the shader objects first, then the shader cache. The remembered pointers are dropped
// because a new shader at the same address would look as if it were already set.
void Dx9ReleaseShaders(Dx9Device* device) {
  Dx9DestroyShaderObjects(device);
  if (device->shaderCache) Dx9ShaderCacheDelete(device->shaderCache);
  device->shaderCache = nullptr;
  device->states.vertexShader = device->states.pixelShader = nullptr;
}

// Sets a plain one-texture state from blocks packed by hand. The render block has two masks and
// the values 5, 6 and 1 for states 19, 20 and 27. Values equal to the defaults are harmless here:
// ApplyBlock sends nothing for them. Stages and samplers after the first are not touched.
void Dx9SetSimpleState(Dx9Device* device) {
  static const uint32_t kRender[] = {1u << 19 | 1u << 20 | 1u << 27, 0, 5, 6, 1};
  static const uint32_t kSampler[] = {1u << 5 | 1u << 6, 1, 1};
  static const uint32_t kStage[] = {0x3E, 4, 2, 0, 4, 2};
  Dx9SetPixelShaderCached(device, nullptr);
  Dx9ApplyRenderBlock(device, 5, kRender);
  Dx9ApplySamplerBlock(device, 0, 3, kSampler);
  Dx9ApplyStageBlock(device, 0, 6, kStage);
}

// Applies a pass's render block with the fog colour worked in; ownFogColor selects the device's
// colour over fogColor.
void Dx9ApplyPassRenderBlock(Dx9Device* device, uint32_t words, const uint32_t* block, bool ownFogColor,
                             uint32_t fogColor) {
  if (!device->fogOn) {
    Dx9ApplyRenderBlock(device, words, block);
    return;
  }
  // The fog colour joins the block, so that the block does not first return
  // it to its default.
  CheckWords(words, 2, block);
  const uint32_t color = ownFogColor ? device->fogColorWord : fogColor;
  uint32_t byDefault = 0;
  Dx9RenderStateDefault(HOST_GFX_RS_FOGCOLOR, &byDefault);
  constexpr uint32_t kBit = 1u << (HOST_GFX_RS_FOGCOLOR % 32), kMask = HOST_GFX_RS_FOGCOLOR / 32;
  // Room for both masks and a value for each of the 64 states.
  uint32_t merged[2 + 64] = {block[0], block[1]};
  // A colour equal to the default is left out, as in any block, and ApplyBlock then restores it if
  // needed.
  merged[kMask] = color == byDefault ? merged[kMask] & ~kBit : merged[kMask] | kBit;
  uint32_t n = 2;
  const uint32_t* value = block + 2;
  for (uint32_t state = 0; state < 64; ++state) {
    // Advances for each state of the original block, even one that is not copied, to stay in step
    // with its masks. A block of two states, 4 words, grows to 5 when the fog colour is added.
    const uint32_t v = block[state / 32] >> (state % 32) & 1 ? *value++ : 0;
    if (merged[state / 32] >> (state % 32) & 1) merged[n++] = state == HOST_GFX_RS_FOGCOLOR ? color : v;
  }
  Dx9ApplyRenderBlock(device, n, merged);
}

// The level is 3 when option 9 is missing or 0.
void Dx9ReadShaderLevel(Dx9Device* device) {
  uint32_t level = 3;
  device->shaderLevel = Dx9GetOption(device, 9, &level) ? level : 3;
}

// Takes effect when the adapter has the feature as well. CompileStage reads the result while
// compiling, so a stage block keeps the mip filter it was compiled with.
void Dx9ApplyShaderOption(Dx9Device* device) {
  uint32_t option = 0;
  device->shaderOption = Dx9GetOption(device, 14, &option) && option && (device->adapter.features & DX9_FEATURE_MIP_LINEAR);
}

// Exists for its initialiser, which registers the hooks during static initialisation. Reset and
// rebuild share one hook, as do the two that release shaders.
static const bool s_dx9StateCacheHooksFilled = (Dx9SetHook(DX9_HOOK_RESET_STATE_CACHE, Dx9StateCacheResetHook),
                                   Dx9SetHook(DX9_HOOK_SHADER_LEVEL, LevelHook),
                                   Dx9SetHook(DX9_HOOK_SHADER_OPTION, OptionHook),
                                   Dx9SetHook(DX9_HOOK_SHADERS_REBUILD, Dx9StateCacheResetHook),
                                   Dx9SetHook(DX9_HOOK_SHADERS_RELEASE, ReleaseHook),
                                   Dx9SetHook(DX9_HOOK_SHADER_OBJECTS_FREE, ReleaseHook), true);
