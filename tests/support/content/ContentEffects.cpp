// The effect table writer: a header, the sorted keys, the records, the entry
// arrays with their lists, the constant names and values, the texture and
// colour entries and the strings, every item at a multiple of four bytes.
#include "support/content/ContentEffects.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <numeric>

namespace {

constexpr uint32_t kEffectsHeaderBytes = 76;

std::u16string EffectsLower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

class EffectsWriter {
 public:
  explicit EffectsWriter(ContentBytes* out) : b_(out) {}
  size_t Size() const { return b_->size(); }
  // Room for `bytes` zeros at the end, at a multiple of four; their position.
  size_t Reserve(size_t bytes) {
    b_->resize((b_->size() + 3) & ~size_t(3));
    const size_t at = b_->size();
    b_->resize(at + bytes, 0);
    return at;
  }
  void Put(size_t at, uint32_t v) { ContentEffectPut(b_, at, v); }
  // The field at `field` leads to `target`.
  void Link(size_t field, size_t target) { Put(field, uint32_t(int64_t(target) - int64_t(field))); }
  size_t Wide(const std::u16string& s) {
    const size_t at = Reserve(2 * (s.size() + 1));
    std::memcpy(b_->data() + at, s.data(), 2 * s.size());
    return at;
  }
  size_t Narrow(const std::string& s) {
    const size_t at = Reserve(s.size() + 1);
    std::memcpy(b_->data() + at, s.data(), s.size());
    return at;
  }
  // An array of words; its position (nothing is written for none).
  size_t Words(const std::vector<uint32_t>& words) {
    const size_t at = Reserve(4 * words.size());
    for (size_t k = 0; k < words.size(); ++k) Put(at + 4 * k, words[k]);
    return at;
  }

 private:
  ContentBytes* b_;
};

}  // namespace

uint32_t ContentEffectWord(const ContentBytes& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

void ContentEffectPut(ContentBytes* bytes, size_t at, uint32_t value) { std::memcpy(bytes->data() + at, &value, 4); }

size_t ContentEffectFollow(const ContentBytes& bytes, size_t field) {
  return size_t(int64_t(field) + int32_t(ContentEffectWord(bytes, field)));
}

ContentBytes ContentEffectTableBytes(const ContentEffectTable& t, ContentEffectLayout* layout) {
  ContentBytes bytes;
  EffectsWriter w(&bytes);
  w.Reserve(kEffectsHeaderBytes);
  w.Put(0, 0x54454D41);
  w.Put(4, t.version);
  w.Put(12, t.byId ? 1 : 0);

  // Material keys in their order, each remembering its place in the given list.
  const size_t materials = t.byId ? t.materialIds.size() : t.materialPaths.size();
  std::vector<std::u16string> paths;
  for (const std::u16string& p : t.materialPaths) paths.push_back(EffectsLower(p));
  std::vector<size_t> order(materials);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return t.byId ? t.materialIds[a] < t.materialIds[b] : paths[a] < paths[b];
  });
  std::vector<size_t> effects(t.effects.size());
  std::iota(effects.begin(), effects.end(), 0);
  std::stable_sort(effects.begin(), effects.end(),
                   [&](size_t a, size_t b) { return t.effects[a].key < t.effects[b].key; });

  const uint32_t E = uint32_t(effects.size()), M = uint32_t(materials);
  w.Put(16, E);
  w.Put(32, M);
  w.Put(52, uint32_t(t.byId ? t.textureIds.size() : t.texturePaths.size()));
  w.Put(60, uint32_t(t.colours.size()));

  std::vector<uint32_t> keys;
  for (size_t e : effects) keys.push_back(t.effects[e].key);
  w.Link(20, w.Words(keys));
  const size_t records = w.Reserve(4 * E);
  w.Link(28, records);
  const size_t materialKeys = w.Reserve(4 * M);
  w.Link(36, materialKeys);
  const size_t entryArrays = w.Reserve(4 * E);
  w.Link(40, entryArrays);
  const size_t textures = w.Reserve(4 * (t.byId ? t.textureIds.size() : t.texturePaths.size()));
  w.Link(56, textures);
  w.Link(64, w.Words(t.colours));

  // Constant names (each written once) and values, in the order the entries name them.
  std::vector<std::string> names;
  std::vector<std::array<float, 4>> values;
  auto nameIndex = [&names](const std::string& n) {
    auto it = std::find(names.begin(), names.end(), n);
    if (it != names.end()) return uint32_t(it - names.begin());
    names.push_back(n);
    return uint32_t(names.size() - 1);
  };

  if (layout) *layout = {};
  for (uint32_t e = 0; e < E; ++e) {
    const ContentEffect& effect = t.effects[effects[e]];
    const size_t rec = w.Reserve(28);
    w.Link(records + 4 * e, rec);
    if (layout) layout->records.push_back(rec);
    w.Put(rec, effect.flags);
    w.Put(rec + 4, uint32_t(effect.stages.size()));
    std::vector<uint32_t> ops, kinds, indices, flags, coords;
    for (const ContentEffectStage& s : effect.stages) {
      ops.push_back(s.operation);
      kinds.push_back(s.kind);
      indices.push_back(s.index);
      flags.push_back(s.flags);
      coords.push_back(uint32_t(s.coord));
    }
    w.Link(rec + 8, w.Words(ops));
    w.Link(rec + 12, w.Words(kinds));
    w.Link(rec + 16, w.Words(indices));
    w.Link(rec + 20, w.Words(flags));
    w.Link(rec + 24, w.Words(coords));
  }
  for (uint32_t e = 0; e < E; ++e) {
    const ContentEffect& effect = t.effects[effects[e]];
    const size_t array = w.Reserve(32 * size_t(M));
    w.Link(entryArrays + 4 * e, array);
    if (layout) layout->entries.emplace_back();
    for (uint32_t m = 0; m < M; ++m) {
      const size_t at = array + 32 * size_t(m);
      if (layout) layout->entries.back().push_back(at);
      const size_t given = order[m];
      if (given >= effect.entries.size()) continue;  // no replacement: id 0, or an empty path (offset 0)
      const ContentEffectEntry& entry = effect.entries[given];
      if (t.byId)
        w.Put(at, entry.replacementId);
      else if (!entry.replacementPath.empty())
        w.Link(at, w.Wide(entry.replacementPath));
      std::vector<uint32_t> kinds, indices, constantNames, constantKinds, constantValues;
      for (const ContentEffectTexture& x : entry.textures) {
        kinds.push_back(x.kind);
        indices.push_back(x.index);
      }
      for (const ContentEffectConstant& c : entry.constants) {
        constantKinds.push_back(c.kind);
        if (c.kind == 3) {
          constantNames.push_back(nameIndex(c.name));
          values.push_back(c.value);
          constantValues.push_back(uint32_t(values.size() - 1));
        } else {
          constantNames.push_back(0);
          constantValues.push_back(c.modelIndex);
        }
      }
      w.Put(at + 4, uint32_t(kinds.size()));
      w.Link(at + 8, w.Words(kinds));
      w.Link(at + 12, w.Words(indices));
      w.Put(at + 16, uint32_t(constantKinds.size()));
      w.Link(at + 20, w.Words(constantNames));
      w.Link(at + 24, w.Words(constantKinds));
      w.Link(at + 28, w.Words(constantValues));
    }
  }

  const size_t nameTable = w.Reserve(4 * names.size());
  w.Link(48, nameTable);
  for (size_t k = 0; k < names.size(); ++k) w.Link(nameTable + 4 * k, w.Narrow(names[k]));
  const size_t valueTable = w.Reserve(16 * values.size());
  w.Link(72, valueTable);
  for (size_t k = 0; k < values.size(); ++k) std::memcpy(bytes.data() + valueTable + 16 * k, values[k].data(), 16);

  for (uint32_t m = 0; m < M; ++m) {
    if (t.byId)
      w.Put(materialKeys + 4 * m, t.materialIds[order[m]]);
    else
      w.Link(materialKeys + 4 * m, w.Wide(paths[order[m]]));
  }
  if (t.byId) {
    for (size_t k = 0; k < t.textureIds.size(); ++k) w.Put(textures + 4 * k, t.textureIds[k]);
  } else {
    for (size_t k = 0; k < t.texturePaths.size(); ++k) w.Link(textures + 4 * k, w.Wide(t.texturePaths[k]));
  }
  w.Reserve(0);
  w.Put(8, t.word8 ? *t.word8 : 12);
  return bytes;
}

ContentBytes ContentDemoEffectTable() {
  // The effect ids the program adds, each with the colour its stage adds (0:
  // none): the impostors' second pass, the glow, the select screen's
  // highlight, the hover, the hit flash, the team and notice glow.
  struct Look {
    uint32_t id, colour;
  };
  static constexpr Look kLooks[] = {{10, 0xFF182838u}, {8, 0xFF602020u}, {5, 0xFF303030u},
                                    {4, 0xFF303030u},  {3, 0xFF383018u}, {2, 0}};
  constexpr uint32_t kFileOperationAdd = 1;  // the renderer's combine code 3
  ContentEffectTable t;
  for (const Look& l : kLooks)
    if (l.colour) t.colours.push_back(l.colour);
  // A key holds up to four ids, largest first, in its bytes from the lowest:
  // every such choice of the ids above gets its record.
  const uint32_t n = uint32_t(std::size(kLooks));
  for (uint32_t pick = 1; pick < (1u << n); ++pick) {
    if (std::popcount(pick) > 4) continue;
    ContentEffect e;
    uint32_t shift = 0, colour = 0;
    for (uint32_t k = 0; k < n; ++k) {
      if (kLooks[k].colour) ++colour;
      if (!(pick >> k & 1)) continue;
      e.key |= kLooks[k].id << shift;
      shift += 8;
      if (kLooks[k].colour) e.stages.push_back({kFileOperationAdd, 0, colour - 1, 0, 0});
    }
    t.effects.push_back(std::move(e));
  }
  return ContentEffectTableBytes(t);
}
