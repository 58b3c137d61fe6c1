#pragma once
// Builds material images ("AMAT" version 4) byte by byte: the settings chunk,
// the texture-stage chunk and the precompiled-shader chunk with its sampler,
// program, technique and pass records. Every field can be set, and a test can
// damage the result afterwards through the offsets it reports.
#include <cstdint>
#include <string>
#include <vector>

struct AmatSettings {
  uint8_t texArrayRange = 1;
  uint8_t textureCount = 1;
  uint8_t texTransformRange = 0;
  uint8_t sortCode = 1;
  uint16_t flags = 0;
  uint16_t textureTypes = 0;
  uint32_t masks[4] = {~0u, ~0u, ~0u, ~0u};
};

struct AmatStage {
  uint32_t op = 0;          // file op code
  int32_t coordSet = 0;
  int32_t transform = -1;
  uint32_t flags = 0;       // file stage flags
  int32_t texture = 0;
};

struct AmatSampler {
  int32_t texture = 0;
  uint32_t mask = 0;                // sampler states 1-13
  std::vector<uint32_t> values;     // one per mask bit; the count written is values.size()
};
struct AmatProgram {
  std::vector<uint32_t> tokens = {0xFFFE0200u};  // the end token is added unless `noEnd`
  bool noEnd = false;
  std::vector<std::string> constants;            // one register each, from register 0
  std::vector<uint32_t> registers;               // register words replacing those, where given
  uint32_t extraLength = 0;                      // added to the length field (which covers the record's data)
};
struct AmatPass {
  uint32_t renderMasks[2] = {0, 0};
  std::vector<uint32_t> renderValues;   // one per mask bit
  std::vector<uint32_t> samplers;       // indices into the sampler records
  uint32_t pixelProgram = 0;
  uint32_t vertexProgram = 0xFFFFFFFFu;
  std::vector<uint32_t> stageKeys;      // texture count entries
  std::vector<uint32_t> transforms;     // per stage key; -1 where not given
  uint32_t flags = 0;
  uint32_t cullFog = 0;
};
struct AmatTechnique {
  std::string name = "high";
  std::vector<AmatPass> passes = {AmatPass{}};
  uint16_t vertexVersion = 0x200, pixelVersion = 0x200;
};
struct AmatShader {
  std::vector<AmatSampler> samplers;
  std::vector<AmatProgram> programs = {AmatProgram{}};
  std::vector<AmatTechnique> techniques = {AmatTechnique{}};
};

class AmatBuilder {
 public:
  AmatBuilder& Settings(const AmatSettings& s);
  AmatBuilder& Stages(const std::vector<AmatStage>& stages);
  AmatBuilder& Shader(const AmatShader& shader);
  // Any chunk, as given.
  AmatBuilder& Chunk(const char id[5], const std::vector<uint8_t>& data);

  // The whole image, header first; `version` and `signature` for damaged ones.
  std::vector<uint8_t> Bytes(uint32_t version = 4, const char signature[5] = "AMAT") const;
  // Where the last chunk added starts in the image (its id).
  size_t LastChunkOffset() const { return 8 + m_lastChunk; }
  // The image with the 32-bit word `at` bytes into the last chunk replaced
  // (4: its length; 8 on: its data).
  std::vector<uint8_t> BytesWithLastChunkWord(size_t at, uint32_t value) const;

  // The shader chunk alone, header included, as the validator is handed it.
  static std::vector<uint8_t> ShaderChunk(const AmatShader& shader);

 private:
  std::vector<uint8_t> m_chunks;
  size_t m_lastChunk = 0;
};

// Little-endian writes into a byte vector, for damaging images in tests.
void AmatPut32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
uint32_t AmatGet32(const std::vector<uint8_t>& bytes, size_t at);
