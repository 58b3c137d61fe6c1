// Precompiled shader chunks: which technique a device uses, the device's
// filtering merged into their sampler blocks, and the binary shader object
// that sets their passes up.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Engine/Direct3D9/Dx9ShaderObjectInternal.h"
#include "Engine/Graphics/GrMatFileApi.h"

#include <bit>

// Turns a material's precompiled shader chunk into passes ready to draw. Dx9ShaderBinaryCreate
// validates the chunk, picks a technique by shader level and versions, and lets Builder decode
// each pass, merge anisotropic filtering into its samplers and enter its programs in the shader
// cache. SetUpPass then applies a decoded pass to the device, and GetVertexShaderInfo names its
// vertex program or the outputs to generate one for. The object holds a cache entry for each
// registered program until Clear gives them back, and when a pass fails the object ends up without
// passes.
int32_t Dx9ChooseTechnique(const uint8_t* chunk, uint32_t level, uint32_t vsVersion, uint32_t psVersion,
                           uint32_t stateId) {
  const uint32_t count = ByteGetU32(chunk + 24);
  // Remembers the last technique whose versions fit, as a fallback when none suits the level. At
  // level 1 a chunk with only h and m techniques yields the m one; -1 means that no version fits.
  int32_t candidate = -1;
  for (uint32_t t = 0; t < count; ++t) {
    uint32_t vs, ps;
    GrMatShaderTechniqueVersions(chunk, t, &vs, &ps);
    // Only the low word holds major and minor version: Direct3D reports vertex shader 3.0 as
    // 0xFFFE0300, which has to compare as 0x0300.
    if (vs > (vsVersion & 0xFFFF) || ps > (psVersion & 0xFFFF)) continue;
    candidate = int32_t(t);
    // The first technique the level allows wins, so the order in the chunk matters: h needs level
    // 3, m level 2 and l level 1.
    switch (GrMatShaderTechniqueLevel(chunk, t)) {
      case 'h':
        if (level > 2) return candidate;
        break;
      case 'm':
        if (level > 1) return candidate;
        break;
      case 'l':
        if (level > 0) return candidate;
        break;
      default:
        LogMsg(2, "Invalid shader technique name for %u.", stateId);
        return candidate;
    }
  }
  return candidate;
}

// Returns 0, for no merging, unless option 12 is 1. Of the feature bits the highest counts: 0xE
// gives 16, 0x6 gives 8, and 0x1 alone gives 0.
uint32_t Dx9PrecompiledAnisotropy(const Dx9Device* device) {
  uint32_t option = 0, features = 0;
  if (!Dx9GetOption(device, 12, &option) || option != 1) return 0;
  Dx9GetOption(device, 19, &features);
  return features & 0x8 ? 16 : features & 0x4 ? 8 : features & 0x2 ? 4 : 0;
}

// A block is a mask of sampler states followed by one value for each set bit, lowest first. It is
// unpacked, changed and appended to out in the same form, so the output may be longer than the
// input.
void Dx9MergeAnisotropy(uint32_t anisotropy, const uint32_t* block, std::vector<uint32_t>* out) {
  uint32_t values[32] = {};
  uint32_t mask = block[0];
  const uint32_t* v = block + 1;
  // Clearing the lowest set bit each round visits the states in the order their values are stored.
  for (uint32_t bits = mask; bits; bits &= bits - 1) values[std::countr_zero(bits)] = *v++;
  auto has = [mask](uint32_t state) { return mask >> state & 1; };
  const bool point = has(HOST_GFX_SAMP_MINFILTER) && values[HOST_GFX_SAMP_MINFILTER] == 1;
  const bool noMip = has(HOST_GFX_SAMP_MIPFILTER) && values[HOST_GFX_SAMP_MIPFILTER] <= 1;
  const bool more = has(HOST_GFX_SAMP_MAXANISOTROPY) && values[HOST_GFX_SAMP_MAXANISOTROPY] > anisotropy;
  // Blocks that ask for point sampling, for no or point mip filtering, or for more anisotropy than
  // the device's setting stay as they are. States the block does not name do not hold the merge
  // back.
  if (anisotropy && !point && !noMip && !more) {
    mask |= 1u << HOST_GFX_SAMP_MINFILTER | 1u << HOST_GFX_SAMP_MIPFILTER | 1u << HOST_GFX_SAMP_MAXANISOTROPY;
    // These are Direct3D's values for anisotropic (3) and linear (2) filtering. With an anisotropy
    // of 8, a block naming only a minification filter of 2 comes out with 3, 2 and 8 for the three
    // states.
    values[HOST_GFX_SAMP_MINFILTER] = 3;
    values[HOST_GFX_SAMP_MIPFILTER] = 2;
    values[HOST_GFX_SAMP_MAXANISOTROPY] = anisotropy;
  }
  out->push_back(mask);
  for (uint32_t bits = mask; bits; bits &= bits - 1) out->push_back(values[std::countr_zero(bits)]);
}

// ---- The binary shader object -------------------------------------------------------------

namespace {

// Handed to the chunk validator. A state counts as known when the matching defaults table has an
// entry for it; the default itself is not needed.
bool StateKnown(uint32_t kind, uint32_t state) {
  uint32_t value;
  return kind == 0 ? Dx9RenderStateDefault(state, &value) : Dx9SamplerStateDefault(state, &value);
}

// The material's state flags come before the pass's own bits, and in each group the first match
// wins. With no bit set, nothing is culled.
uint32_t CullMode(uint32_t stateFlags, uint32_t cullFog) {
  if (stateFlags & 0x4) return HOST_GFX_CULL_CCW;
  if (stateFlags & 0x8) return HOST_GFX_CULL_CW;
  if (stateFlags & 0x10) return HOST_GFX_CULL_NONE;
  return cullFog & 0x1 ? HOST_GFX_CULL_CCW : cullFog & 0x2 ? HOST_GFX_CULL_CW : HOST_GFX_CULL_NONE;
}

// `count` words from a validated chunk (they need not be aligned).
std::vector<uint32_t> Words(const uint8_t* at, uint32_t count) {
  std::vector<uint32_t> out(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = ByteGetU32(at + 4 * size_t(i));
  return out;
}

// A render-state block [mask, mask, values] with the cull mode in it, so
// that a pass does not return the cull mode to its default and set it again.
std::vector<uint32_t> WithCullMode(const std::vector<uint32_t>& block, uint32_t cull) {
  uint32_t values[64] = {};
  uint32_t mask[2] = {block[0], block[1]};
  size_t v = 2;
  // Values are packed without gaps, so v advances only for states present in the mask.
  for (uint32_t s = 0; s < 64; ++s)
    if (mask[s / 32] >> (s % 32) & 1) values[s] = block[v++];
  uint32_t byDefault = 0;
  Dx9RenderStateDefault(HOST_GFX_RS_CULLMODE, &byDefault);
  // A cull mode equal to the default is left out of the block instead of being listed. An empty
  // block {0, 0} thus stays empty, and with another mode it becomes the cull bit, a zero and the
  // mode.
  if (cull == byDefault)
    mask[0] &= ~(1u << HOST_GFX_RS_CULLMODE);
  else
    mask[0] |= 1u << HOST_GFX_RS_CULLMODE;
  values[HOST_GFX_RS_CULLMODE] = cull;
  std::vector<uint32_t> out = {mask[0], mask[1]};
  // Repacked from the start, because adding or dropping the cull mode shifts the values of the
  // states after it.
  for (uint32_t s = 0; s < 64; ++s)
    if (mask[s / 32] >> (s % 32) & 1) out.push_back(values[s]);
  return out;
}

// Whether every constant binding (pairs: id, register word) lies in the
// device's constant file: the registers come from the material file.
bool ConstantsFit(const std::vector<uint32_t>& bindings, uint32_t registers) {
  // Starts at 1 and steps by 2 to read just the register words. The two halves of a word are
  // added: 0x00040020 gives 32 + 4 = 36, which fits 224 registers but not 32. Each half is 16
  // bits, so the sum cannot overflow.
  for (size_t i = 1; i < bindings.size(); i += 2)
    if ((bindings[i] & 0xFFFF) + (bindings[i] >> 16) > registers) return false;
  return true;
}

// Carries what the passes of one object have in common while they are decoded. object->chunk and
// object->technique must be set before Pass runs, which reads both.
struct Builder {
  Dx9ShaderBinary* object;
  const uint8_t* chunkEnd;
  uint32_t stateFlags, transformCount;
  const uint32_t* transformIndices;
  uint32_t anisotropy;

  // A program record entered into the shader cache; false when its bytes or
  // its kind do not serve.
  bool Register(uint32_t program, bool pixel, uint32_t* index) {
    Dx9ShaderCache* cache = object->device->shaderCache;
    const uint8_t* record = GrMatShaderProgram(object->chunk, program);
    *index = Dx9ShaderCacheRegister(cache, record, uint32_t(chunkEnd - record));
    if (*index == DX9_SHADER_INVALID) return false;
    // Listed before the kind is checked, so that Clear also releases a program that turns out to
    // be of the wrong kind.
    object->programs.push_back(*index);
    return cache->binaries[*index]->pixel == pixel;
  }

  // Decodes the pass record at p into e. On false, e may be half filled and programs may already
  // be registered, so the caller has to clear the whole object.
  bool Pass(const uint8_t* p, uint32_t pass, Dx9BinaryPass* e) {
    Dx9ShaderCache* cache = object->device->shaderCache;
    e->cullFog = ByteGetU32(p + 48);
    e->cull = CullMode(stateFlags, e->cullFog);
    e->flags = ByteGetU32(p + 44) | (stateFlags & 0x1000 ? 0x10 : 0);

    const uint32_t words = ByteGetU32(p + 8);
    e->renderBlock = WithCullMode(words ? Words(GrMatShaderFollow(p + 12), words) : std::vector<uint32_t>{0, 0}, e->cull);

    const uint32_t samplers = ByteGetU32(p + 16);
    const uint8_t* list = samplers ? GrMatShaderFollow(p + 20) : nullptr;
    for (uint32_t s = 0; s < samplers; ++s) {
      const uint8_t* r = GrMatShaderSampler(object->chunk, ByteGetU32(list + 4 * size_t(s)));
      e->textures.push_back(int32_t(ByteGetU32(r)));
      const uint32_t values = ByteGetU32(r + 4);
      // The stored count leaves out the mask, hence one word more. A sampler without values gets
      // an empty mask, to which the merge can still add anisotropy.
      const std::vector<uint32_t> block = values ? Words(GrMatShaderFollow(r + 8), values + 1) : std::vector<uint32_t>{0};
      // Taken before the merge appends, as the merged length is not known in advance; SetUpPass
      // finds a block's end from the next start.
      e->samplerStart.push_back(uint32_t(e->samplerBlocks.size()));
      Dx9MergeAnisotropy(anisotropy, block.data(), &e->samplerBlocks);
    }

    const uint32_t outputs = ByteGetU32(p + 32);
    if (outputs) {
      for (uint32_t v : Words(GrMatShaderFollow(p + 36), outputs)) e->stageValues.push_back(int32_t(v));
      for (uint32_t v : Words(GrMatShaderFollow(p + 40), outputs)) {
        // The low byte picks an entry of the material's transform table and bit 0x100 is carried
        // over: 0x102 with entry 2 being 7 becomes 0x107. An index beyond the table becomes -1,
        // for no transform.
        const bool mapped = v != 0xFFFFFFFFu && (v & 0xFF) < transformCount;
        e->transforms.push_back(mapped ? int32_t(transformIndices[v & 0xFF] | (v & 0x100)) : -1);
      }
    }

    uint32_t index;
    if (!Register(ByteGetU32(p + 24), true, &index)) return false;
    e->pixelProgram = index;
    e->pixelShader = Dx9ShaderCacheGetPixelShader(cache, index, &e->pixelConstants);
    if (!e->pixelShader || !ConstantsFit(*e->pixelConstants, HOST_GFX_PS_CONSTANTS)) return false;
    e->vertexProgram = -1;
    // A negative result means the pass brings no vertex program; vertexProgram then stays -1.
    const int32_t vertex = GrMatShaderPassVertexProgram(object->chunk, uint32_t(object->technique), pass);
    if (vertex < 0) {
      // The generated shader writes the outputs the pass names.
      for (int32_t v : e->stageValues)
        if (!Dx9ShaderGenDescriptorUsable(uint32_t(v))) return false;
    } else {
      if (!Register(uint32_t(vertex), false, &index)) return false;
      e->vertexProgram = int32_t(index);
      const std::vector<uint32_t>* bindings = nullptr;
      e->vertexShader = Dx9ShaderCacheCreate(cache, e->vertexProgram, 0, 0, 0, nullptr, 0, &bindings);
      if (!e->vertexShader || !ConstantsFit(*bindings, HOST_GFX_VS_CONSTANTS)) return false;
    }
    return true;
  }
};

}  // namespace

// Returns an object in every case. When there is no usable chunk, technique or program it has no
// passes, and SetUpPass answers 0 for it.
Dx9ShaderBinary* Dx9ShaderBinaryCreate(Dx9Device* device, uint32_t stateId) {
  EDASSERTMSG(device->shaderCache, "Dx9ShaderBinary: the state cache was never reset");
  auto* object = new Dx9ShaderBinary(device, stateId);
  uint32_t stateFlags = 0, transformCount = 0;
  const uint32_t* transformIndices = nullptr;
  const auto* chunk = static_cast<const uint8_t*>(
      Dx9Callbacks().matGetShaderData(stateId, GR_CHUNK_DX9S, &stateFlags, &transformCount, &transformIndices));
  if (!chunk) return object;
  // The renderer hands out whole chunks checked against the image (its
  // texture count too); the chunk's own length bounds every read here.
  const uint64_t total = 8 + uint64_t(ByteGetU32(chunk + 4));
  // The total is kept in 64 bits and capped here: a length of 0xFFFFFFFC makes 0x100000004, which
  // would wrap to 4 in 32 bits.
  if (!GrMatValidateShaderChunk(chunk, total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total), 0xFFFFFFFFu, StateKnown)) {
    LogMsg(2, "Invalid shader data for %u.", stateId);
    return object;
  }
  if (device->shaderLevel == 0) return object;
  object->technique = Dx9ChooseTechnique(chunk, device->shaderLevel, device->adapter.vsVersion,
                                         device->adapter.psVersion, stateId);
  if (object->technique < 0) return object;
  object->chunk = chunk;
  // Without a transform table the count is forced to 0, so that Pass maps every transform to -1
  // and does not read through the null pointer.
  Builder b{object, chunk + total, stateFlags, transformIndices ? transformCount : 0, transformIndices,
            Dx9PrecompiledAnisotropy(device)};
  const uint32_t passes = GrMatShaderPassCount(chunk, uint32_t(object->technique));
  // Sized up front, so the pointer given to Pass stays valid and Clear can see the shaders of a
  // pass that failed halfway.
  object->passes.resize(passes);
  for (uint32_t k = 0; k < passes; ++k) {
    // Programs come from material files: one the device refuses sends the
    // material to the stage shader like damaged data would.
    if (!b.Pass(GrMatShaderPass(chunk, uint32_t(object->technique), k), k, &object->passes[k])) {
      LogMsg(2, "Invalid shader data for %u.", stateId);
      object->Clear();
      return object;
    }
  }
  if (object->passes.empty()) {
    object->Clear();
    return object;
  }
  // Reached only with every pass built; a material whose passes failed is not marked from here.
  Dx9Callbacks().idMarkUsed(device->index, GR_ID_MAT_STATE, stateId);
  return object;
}

// Unbinds this object's shaders, releases its cache entries and returns it to the state without
// passes. The chunk is only forgotten, as it belongs to the renderer. A second call finds empty
// lists and does nothing more.
void Dx9ShaderBinary::Clear() {
  // A shader about to be released must not stay the current one: the cache
  // would skip setting the next shader made at the same address.
  Dx9StateCache& c = device->states;
  auto check = [](HostGfxResult r, unsigned line) {
    if (HostGfxFailed(r)) Dx9CheckResult(r, "Dx9ShaderBinary", line);
  };
  for (const Dx9BinaryPass& e : passes) {
    if (e.pixelShader && c.pixelShader == e.pixelShader) {
      if (device->direct3d) check(device->direct3d->SetPixelShader(nullptr), __LINE__);
      c.pixelShader = nullptr;
    }
    if (e.vertexShader && c.vertexShader == e.vertexShader) {
      if (device->direct3d) check(device->direct3d->SetVertexShader(nullptr), __LINE__);
      c.vertexShader = nullptr;
    }
  }
  // One release for each registration: a program used by two passes is listed twice and released
  // twice.
  if (device->shaderCache)
    for (uint32_t index : programs) Dx9ShaderCacheRelease(device->shaderCache, index);
  programs.clear();
  passes.clear();
  chunk = nullptr;
  technique = -1;
}

Dx9ShaderBinary::~Dx9ShaderBinary() { Clear(); }

// Applies the pass's render, stage and sampler states and its pixel shader, then describes the
// rest in out. The pointers in out lead into this object and the shader cache, so they must not be
// used after Clear.
int Dx9ShaderBinary::SetUpPass(uint32_t pass, Dx9PassParams* out) {
  if (pass >= passes.size()) return 0;
  const Dx9BinaryPass& e = passes[pass];
  const uint32_t fog = e.cullFog;
  // Of the fog bits, 0x80 comes before 0x100: black, then mid grey, and white for anything else.
  // The flag before the colour is true when none of the three bits in 0x380 is set.
  Dx9ApplyPassRenderBlock(device, uint32_t(e.renderBlock.size()), e.renderBlock.data(), !(fog & 0x380),
                          fog & 0x80 ? 0x00000000u : fog & 0x100 ? 0xFF7F7F7Fu : 0xFFFFFFFFu);
  // A stage block in mask and value form; 0x100 is Direct3D's flag for projected texture
  // coordinates.
  static const uint32_t kProjected[] = {1u << HOST_GFX_TSS_TEXTURETRANSFORMFLAGS, 0x100};
  static const uint32_t kEmpty[] = {0};
  const uint32_t samplers = uint32_t(e.textures.size());
  for (uint32_t l = 0; l < samplers; ++l) {
    // There may be fewer stage values than samplers, hence the bounds test. The value -1 has every
    // bit set, so it must be ruled out before bit 0x100 is read.
    const bool projected = l < e.stageValues.size() && e.stageValues[l] != -1 && (e.stageValues[l] & 0x100);
    if (projected)
      Dx9ApplyStageBlock(device, l, 2, kProjected);
    else
      Dx9ApplyStageBlock(device, l, 1, kEmpty);
  }
  for (uint32_t l = 0; l < samplers; ++l) {
    const uint32_t start = e.samplerStart[l];
    // The last block ends with the vector: starts of 0 and 4 in 5 words give lengths of 4 and 1.
    const uint32_t end = l + 1 < samplers ? e.samplerStart[l + 1] : uint32_t(e.samplerBlocks.size());
    Dx9ApplySamplerBlock(device, l, end - start, e.samplerBlocks.data() + start);
  }
  Dx9SetPixelShaderCached(device, e.pixelShader);
  // A stage that names a texture transform gets it (or its bump matrix) at
  // the draw, as a stage shader's pass does; without the flag its
  // coordinates would go through a zero matrix.
  uint32_t passFlags = 0;
  for (int32_t t : e.transforms)
    if (t != -1) passFlags |= DX9_PASS_TRANSFORM | (t & 0x100 ? uint32_t(DX9_PASS_BUMP) : 0u);
  *out = Dx9PassParams{e.pixelConstants,    samplers, e.textures.data(), uint32_t(e.stageValues.size()),
                       e.stageValues.data(), e.transforms.data(), passFlags, e.cullFog};
  return 1;
}

// A vertexProgram of -1 tells the caller to generate a shader for the listed outputs. The output
// list stays owned by this object, and pass must be below the pass count.
void Dx9ShaderBinary::GetVertexShaderInfo(uint32_t pass, Dx9VertexShaderInfo* out) const {
  EDASSERTMSG(pass < passes.size(), "Dx9ShaderBinary: no such pass");
  const Dx9BinaryPass& e = passes[pass];
  *out = Dx9VertexShaderInfo{e.vertexProgram, e.flags, uint32_t(e.stageValues.size()), e.stageValues.data()};
}
