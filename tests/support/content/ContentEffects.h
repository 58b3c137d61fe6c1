#pragma once
// Model effect tables ("AMET" files): per effect key the stages appended to
// stage materials and, per binary material, the replacement material with its
// textures and constants. The writer sorts the effect keys and the material
// keys (ids by value, paths lower-cased and without regard to case) and
// keeps every effect's entries with their material; values are in the file's
// own form (stage operations, flags and coordinates as model files hold them).
#include "support/content/Content.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ContentEffectStage {
  uint32_t operation = 0;  // the model file's operation code
  uint32_t kind = 1;       // 0 colour entry, 1 texture entry, 2 none
  uint32_t index = 0;
  uint32_t flags = 0;  // 16-bit stage flags as model files hold them
  int32_t coord = 0;
};

struct ContentEffectTexture {
  uint32_t kind = 1;  // 1 texture entry of the table, 2 texture reference of the material
  uint32_t index = 0;
};

struct ContentEffectConstant {
  uint32_t kind = 3;  // 3 named with a value of the table, 4 a constant of the model
  std::string name;   // kind 3
  std::array<float, 4> value{};
  uint32_t modelIndex = 0;  // kind 4: relative to the material's first constant
};

// One binary material under one effect; no replacement (id 0, empty path)
// when left as it is.
struct ContentEffectEntry {
  uint32_t replacementId = 0;
  std::u16string replacementPath;
  std::vector<ContentEffectTexture> textures;
  std::vector<ContentEffectConstant> constants;
};

struct ContentEffect {
  uint32_t key = 0;
  uint32_t flags = 0;  // 0x1 colours the parts, 0x2 the stages take the effect transform
  std::vector<ContentEffectStage> stages;
  // By position in the table's material keys as given; missing ones are empty.
  std::vector<ContentEffectEntry> entries;
};

struct ContentEffectTable {
  uint32_t version = 1;
  bool byId = true;
  std::optional<uint32_t> word8;  // default 12
  std::vector<uint32_t> materialIds;         // by-id tables
  std::vector<std::u16string> materialPaths; // path tables, relative to the art folder
  std::vector<uint32_t> textureIds;
  std::vector<std::u16string> texturePaths;
  std::vector<uint32_t> colours;  // ARGB
  std::vector<ContentEffect> effects;
};

// Where the written file keeps its records, for tests that damage one.
struct ContentEffectLayout {
  std::vector<size_t> records;               // per effect, in key order
  std::vector<std::vector<size_t>> entries;  // per effect in key order, per material in key order
};

ContentBytes ContentEffectTableBytes(const ContentEffectTable& table, ContentEffectLayout* layout = nullptr);

// A word of a written table, and the position that the self-relative
// offset field at `field` leads to.
uint32_t ContentEffectWord(const ContentBytes& bytes, size_t at);
void ContentEffectPut(ContentBytes* bytes, size_t at, uint32_t value);
size_t ContentEffectFollow(const ContentBytes& bytes, size_t field);

// The demo content's model effect table (the file the interface loads at its
// start): a record for every key a world or select-screen model can take, the
// effects alone and together, so that none draws with the fallback material
// (a wire frame). Each effect adds a faint colour (the hover and the
// highlight a light grey, the hit flash a red, the glows a warm or a cool
// tint); the impostors' second pass adds nothing.
constexpr uint32_t CONTENT_MODEL_EFFECTS_ID = 206255;
ContentBytes ContentDemoEffectTable();
