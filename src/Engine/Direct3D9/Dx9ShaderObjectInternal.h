#pragma once
// Shader objects: how a material state's passes become device state.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrMatInternal.h"

#include <vector>

// What a pass gives the draw code once set up.
struct Dx9PassParams {
  const std::vector<uint32_t>* pixelConstants;   // pairs (constant id, register); null for stage shaders
  uint32_t textureCount;
  const int32_t* textures;      // texture numbers, textureCount of them
  uint32_t stageCount;
  const int32_t* descriptors;   // texture-coordinate descriptors, stageCount of them
  const int32_t* transforms;    // transform words, stageCount of them
  uint32_t passFlags;           // DX9_PASS_*
  uint32_t cullFog;             // precompiled passes: their cull-and-fog word
};

struct Dx9VertexShaderInfo {
  int32_t program;              // -1: generated
  uint32_t flags;               // key bits 8 and up
  uint32_t outputCount;
  const int32_t* outputs;
};

// Draw-code pass flags.
enum : uint32_t {
  DX9_PASS_NO_COLOR_WRITE = 0x4, DX9_PASS_ALPHA_ONLY = 0x8, DX9_PASS_DEPTH_LESSEQUAL = 0x10,
  DX9_PASS_BUMP = 0x400, DX9_PASS_TRANSFORM = 0x800,
};

class Dx9ShaderObject {
 public:
  virtual ~Dx9ShaderObject() = default;
  // 1 with the pass's state on the device, 0 when there is no such pass.
  virtual int SetUpPass(uint32_t pass, Dx9PassParams* out) = 0;
  virtual uint32_t GetPassCount() const = 0;
  virtual void GetVertexShaderInfo(uint32_t pass, Dx9VertexShaderInfo* out) const = 0;
  virtual int Validate() const = 0;
};

// ---- The stage shader ---------------------------------------------------------------------
constexpr uint32_t DX9_STAGE_MAX_PASSES = 8;
constexpr uint32_t DX9_STAGE_MAX_RECORDS = 7;

class Dx9StageShader final : public Dx9ShaderObject {
 public:
  Dx9StageShader(Dx9Device* device, uint32_t stateId) : device(device), stateId(stateId) {}
  int SetUpPass(uint32_t pass, Dx9PassParams* out) override;
  uint32_t GetPassCount() const override { return passCount; }
  void GetVertexShaderInfo(uint32_t pass, Dx9VertexShaderInfo* out) const override;
  int Validate() const override { return passCount != 0; }

  Dx9Device* device;
  uint32_t stateId;
  uint32_t passCount = 0;
  uint32_t recordCount[DX9_STAGE_MAX_PASSES] = {};
  uint32_t start[DX9_STAGE_MAX_PASSES] = {};
  uint32_t compiled = 0;        // bit p: pass p compiled
  std::vector<uint32_t> program;
};

// Makes the object and compiles its passes through the renderer's pass
// records; marks the state used for the device.
Dx9StageShader* Dx9StageShaderCreate(Dx9Device* device, uint32_t stateId);
// Pass p from the renderer's records, retried with fewer records while it
// does not fit the device's stages. False ends the compilation.
bool Dx9StageShaderCompilePass(Dx9StageShader* shader, uint32_t pass);
// The program of one pass from its records (the last the end record),
// appended to `program`; false when the device cannot draw it that way.
bool Dx9StageCompileRecords(const Dx9Device* device, uint32_t pass, uint32_t stateFlags, const GrPassRecord* records,
                            uint32_t count, std::vector<uint32_t>* program);

// ---- Precompiled shaders -------------------------------------------------------------------
// One pass of a precompiled technique, its programs held in the device's
// shader cache.
struct Dx9BinaryPass {
  uint32_t cull = 0;                  // render state 22
  uint32_t pixelProgram = 0;          // shader-cache index
  int32_t vertexProgram = -1;         // shader-cache index, -1: generated
  HostGfxShader* pixelShader = nullptr;
  HostGfxShader* vertexShader = nullptr;
  const std::vector<uint32_t>* pixelConstants = nullptr;
  uint32_t flags = 0;                 // key bits 8 and up
  uint32_t cullFog = 0;
  std::vector<int32_t> textures;      // per sampler
  std::vector<int32_t> stageValues;   // per texture-coordinate output
  std::vector<int32_t> transforms;    // mapped, per output
  std::vector<uint32_t> renderBlock;  // [mask, mask, values], the cull mode included
  std::vector<uint32_t> samplerStart; // per sampler: its block's word offset in samplerBlocks
  std::vector<uint32_t> samplerBlocks;
};

class Dx9ShaderBinary final : public Dx9ShaderObject {
 public:
  Dx9ShaderBinary(Dx9Device* device, uint32_t stateId) : device(device), stateId(stateId) {}
  ~Dx9ShaderBinary() override;
  int SetUpPass(uint32_t pass, Dx9PassParams* out) override;
  uint32_t GetPassCount() const override { return uint32_t(passes.size()); }
  void GetVertexShaderInfo(uint32_t pass, Dx9VertexShaderInfo* out) const override;
  int Validate() const override { return technique >= 0; }
  // Releases the programs and forgets the chunk: the object has no passes.
  void Clear();

  Dx9Device* device;
  uint32_t stateId;
  const uint8_t* chunk = nullptr;     // kept only while valid
  int32_t technique = -1;
  std::vector<Dx9BinaryPass> passes;
  std::vector<uint32_t> programs;     // every shader-cache reference taken
  bool refusedLogged = false;         // a draw found no vertex shader
};

// The binary object of a file-form state from its shader chunk (callback
// 26); without a usable chunk or technique it has no passes. An object with
// passes marks the state used for the device.
Dx9ShaderBinary* Dx9ShaderBinaryCreate(Dx9Device* device, uint32_t stateId);
// The technique of a validated shader chunk a device of these versions (their
// low 16 bits: major << 8 | minor) uses at shader detail `level` (1-3): the
// first one named for the level, else the last one the device can run; -1
// for none. A technique whose name names no level is taken at once, with a
// log line naming the state.
int32_t Dx9ChooseTechnique(const uint8_t* chunk, uint32_t level, uint32_t vsVersion, uint32_t psVersion,
                           uint32_t stateId);
// The anisotropy a device's precompiled samplers get: 16, 8, 4, or 0 for none.
uint32_t Dx9PrecompiledAnisotropy(const Dx9Device* device);
// A sampler block [mask, values] with anisotropic filtering at level
// `anisotropy` added, unless the block asks for point filtering or more
// anisotropy itself; appended to `out` in the same layout.
void Dx9MergeAnisotropy(uint32_t anisotropy, const uint32_t* block, std::vector<uint32_t>* out);

// ---- Draw-time setup ------------------------------------------------------------------------
// A model's value of a material constant (records sorted by id).
struct Dx9ModelConstant {
  uint32_t id;
  float value[4];
};
// The shader object of the state set up for `pass`: false (nothing set) when
// the state has no such pass; `lastPass` tells whether it is the last.
bool Dx9PreparePass(Dx9Device* device, uint32_t stateId, uint32_t pass, bool* lastPass, Dx9PassParams* out);
// The vertex shader of a draw: from the pass, the draw flags, the fog
// setting and the light counts; the vertex format; the register of every
// named constant the shader reads (-1 for none) into `namedRegisters`; and
// the material constants, each uploaded only when its register changes.
// False (the draw is skipped, logged once) for a precompiled pass whose
// generated shader no device shader can hold.
bool Dx9SetUpVertexShader(Dx9Device* device, uint32_t stateId, uint32_t drawFlags, uint32_t pass, uint32_t vertexCode,
                          uint32_t directionalLights, uint32_t pointLights, const Dx9ModelConstant* constants,
                          uint32_t constantCount, int32_t namedRegisters[54]);
