#pragma once
// Vertex shaders of the back end: the generator that writes vs_1_1 token
// streams from a shader key, and the per-device cache of generated shaders,
// precompiled binaries and the shaders made from them. Drawing thread only.
#include "Base/rtl/BaseTypesApi.h"
#include "Host/Gfx/HostGfxApi.h"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// ---- Named constants ------------------------------------------------------------------
constexpr uint32_t DDI_NAMED_CONSTANT_COUNT = 54;   // ids 0-53; material constants are 54 + id
enum : uint32_t {
  DDI_CONST_PROJECTION = 0, DDI_CONST_VIEW, DDI_CONST_VIEW_PROJ, DDI_CONST_WORLD, DDI_CONST_WORLD_VIEW,
  DDI_CONST_WORLD_VIEW_PROJ, DDI_CONST_LIGHT_AMBIENT, DDI_CONST_LIGHT_DIR_DIFFUSE0 = 7,
  DDI_CONST_LIGHT_DIR_DIR0 = 15, DDI_CONST_LIGHT_PT_DIFFUSE0 = 23, DDI_CONST_LIGHT_PT_POS0 = 31,
  DDI_CONST_TEX_TRANS0 = 39, DDI_CONST_CAMERA_POSITION = 47, DDI_CONST_MODEL_COLOR, DDI_CONST_TIME,
  DDI_CONST_HAZE_COLOR, DDI_CONST_HAZE_HEIGHT, DDI_CONST_HAZE_PARAMS, DDI_CONST_BONES,
};
struct DdiNamedConstant {
  const char* name;
  uint32_t id;
  uint32_t genRegisters;   // registers in generated shaders, 0 when they do not use it (bones: 3 per bone)
};
// By id.
extern const DdiNamedConstant DdiNamedConstants[DDI_NAMED_CONSTANT_COUNT];
// The id of a built-in name; 54 for a name without "gr" in front or not in the table.
uint32_t DdiNamedConstantLookup(const char* name);

// The first register of grBones in every generated shader; the named and
// literal registers of a skinned shader end below it.
constexpr uint32_t DX9_BONE_REGISTER = 53;
// A named-constant list entry's register word.
constexpr uint32_t Dx9RegWord(uint32_t reg, uint32_t count) { return reg | count << 16; }

// ---- Shader key ------------------------------------------------------------------------
constexpr uint32_t DX9_KEY_DIR_MASK = 0x7, DX9_KEY_PT_MASK = 0x38, DX9_KEY_FOG_SHIFT = 6, DX9_KEY_FOG_MASK = 0xC0;
constexpr uint32_t DX9_KEY_D0 = 0x100, DX9_KEY_D1 = 0x200, DX9_KEY_NDOTE = 0x400, DX9_KEY_HALF_LAMBERT = 0x800,
                   DX9_KEY_HALVE = 0x1000;
constexpr uint32_t DX9_MAX_DESCRIPTORS = 7;

// Device vertex code bits the generator reads.
constexpr uint32_t DX9_VC_POSITION_MASK = 0x400E, DX9_VC_SKINNED = 0x6, DX9_VC_NORMAL = 0x10,
                   DX9_VC_DIFFUSE = 0x40, DX9_VC_TANGENT = 0x10000, DX9_VC_BINORMAL = 0x20000,
                   DX9_VC_PACKED_FRAME = 0x40000;

// Texture-coordinate descriptor bits.
constexpr uint32_t DX9_TC_FOUR = 0x100, DX9_TC_THREE = 0x200, DX9_TC_SPHERE = 0x400, DX9_TC_REFLECT = 0x2000,
                   DX9_TC_MATRIX_2D = 0x8000, DX9_TC_MATRIX_3D = 0x10000, DX9_TC_TO_COLOR = 0x20000,
                   DX9_TC_SWIZZLE_WYZX = 0x40000;
constexpr uint32_t DX9_TC_NONE = 0xFFFFFFFFu;

// ---- Generator -----------------------------------------------------------------------
// Writes a complete shader into `tokens` and the named constants it reads
// (pairs: id, register word) into `constants`. False when the shader cannot
// fit the constant file (named registers beyond c52, or a skinned shader's
// literals reaching the bones): the cache treats that as a refused creation.
bool Dx9ShaderGenEntry(std::vector<uint32_t>& tokens, std::vector<uint32_t>& constants, uint32_t key,
                       uint32_t vertexCode, uint32_t descriptorCount, const uint32_t* descriptors,
                       uint32_t boneLimit);

// Whether the generator can write a texture-coordinate output from the
// descriptor (-1 included); precompiled passes bring theirs from files.
bool Dx9ShaderGenDescriptorUsable(uint32_t descriptor);

// ---- Cache -----------------------------------------------------------------------------
struct Dx9ShaderKey {
  int32_t binary;          // -1 for a generated shader
  uint32_t key;
  uint32_t vertexCode;
  uint32_t count;          // descriptors
  uint32_t descriptors[DX9_MAX_DESCRIPTORS];
  uint32_t Hash() const;
  bool operator==(const Dx9ShaderKey& o) const;
};
struct Dx9ShaderKeyHash {
  size_t operator()(const Dx9ShaderKey& k) const { return k.Hash(); }
};

// A bucket's chain is walked by the link, the hash and the key, which share
// the entry's first line.
struct Dx9VertexShaderEntry {
  Dx9VertexShaderEntry* nextInBucket = nullptr;
  uint32_t hash;
  Dx9ShaderKey key;                  // descriptors past the count are zero
  std::vector<uint32_t> constants;   // pairs: id, register word
  HostGfxShader* shader = nullptr;
};

struct Dx9ShaderBinaryEntry {
  std::atomic<int32_t> refs{0};
  std::vector<uint8_t> blob;         // the shader record, as registered
  std::vector<uint32_t> tokens;      // through the end token
  std::vector<uint32_t> registers;   // register words of the constants
  std::vector<std::string> names;
  uint32_t index = 0;
  uint32_t hash = 0;
  bool pixel = false;
  bool pixelTried = false;
  HostGfxShader* pixelShader = nullptr;
  std::vector<uint32_t> pixelConstants;
  std::vector<Dx9VertexShaderEntry*> vertexShaders;
};

struct Dx9ShaderCache {
  HostGfxDevice* device = nullptr;
  std::vector<uint32_t> tokens;      // the generator's stream
  std::vector<std::unique_ptr<Dx9VertexShaderEntry>> entries;
  std::vector<Dx9VertexShaderEntry*> buckets;
  std::vector<std::unique_ptr<Dx9ShaderBinaryEntry>> binaries;   // by index; empty slots freed
  std::vector<uint32_t> freeIndices;
  std::unordered_multimap<uint32_t, uint32_t> pixelBinaries, vertexBinaries;   // hash -> index
};
constexpr uint32_t DX9_SHADER_BUCKETS_INITIAL = 256, DX9_SHADER_BUCKETS_MAX = 1024;
constexpr uint32_t DX9_SHADER_INVALID = 0xFFFFFFFFu;

Dx9ShaderCache* Dx9ShaderCacheNew(HostGfxDevice* device);
void Dx9ShaderCacheDelete(Dx9ShaderCache* cache);
// The vertex shader of a binary (index >= 0) or of a generated key (-1), and
// its named-constant list. Null when no shader could be made: a generated key
// after its last reduction, or a binary the device refuses.
HostGfxShader* Dx9ShaderCacheCreate(Dx9ShaderCache* cache, int32_t binary, uint32_t key, uint32_t vertexCode,
                                    uint32_t descriptorCount, const uint32_t* descriptors, uint32_t boneLimit,
                                    const std::vector<uint32_t>** constants);
// Registers a shader record (or finds an identical one) and adds a
// reference; DX9_SHADER_INVALID for a record whose offsets leave its bytes.
uint32_t Dx9ShaderCacheRegister(Dx9ShaderCache* cache, const void* record, uint32_t bytes);
void Dx9ShaderCacheRelease(Dx9ShaderCache* cache, uint32_t index);
// The pixel shader of a binary, made on first request; null when refused.
HostGfxShader* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache, uint32_t index,
                                            const std::vector<uint32_t>** constants);
