// The per-device shader cache: generated vertex shaders by key (a key the
// device refuses is lowered step by step, and the simpler shader kept under
// the key asked for), precompiled binaries registered once by content, and
// the shaders made from them.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Engine/Graphics/GrMatApi.h"

#include <algorithm>
#include <cstring>

// Finds or makes device shaders and keeps them until the cache is deleted or their binary is
// released. A vertex shader request becomes a key looked up in a chained hash table; a miss runs
// the generator or takes a registered binary's tokens, and the entry stays even when no shader
// could be made. Binaries are parsed with bounds checks, merged by content and reference counted,
// so an index must come from Register before shaders are asked of it. Entries hold vertex shaders,
// binaries hold their pixel shader, and dropping the last reference removes both.
uint32_t Dx9ShaderKey::Hash() const {
  uint32_t h = uint32_t(binary) ^ key ^ vertexCode;
  for (uint32_t i = 0; i < count && i < DX9_MAX_DESCRIPTORS; ++i) h ^= descriptors[i];
  return h;
}

// Only descriptors within the count are compared, matching what Hash reads. Hash is a plain XOR,
// so the lists {a, b} and {b, a} collide; the comparison in order tells them apart.
bool Dx9ShaderKey::operator==(const Dx9ShaderKey& o) const {
  return binary == o.binary && key == o.key && vertexCode == o.vertexCode && count == o.count &&
         std::equal(descriptors, descriptors + std::min(count, DX9_MAX_DESCRIPTORS), o.descriptors);
}

namespace {

// The cache's keys have zero descriptors past the count, so equal keys are
// equal bytes: one fixed-size compare the compiler does in registers.
static_assert(sizeof(Dx9ShaderKey) == 11 * sizeof(uint32_t), "Dx9ShaderKey: no padding");
// Stricter than operator==, since bytes past the count take part: both keys must be built with
// zeroed descriptors, as Dx9ShaderCacheCreate does.
bool SameKey(const Dx9ShaderKey& a, const Dx9ShaderKey& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Dx9ShaderKey::Hash of such a key: the zero descriptors change nothing.
uint32_t HashOfZeroed(const Dx9ShaderKey& k) {
  uint32_t h = uint32_t(k.binary) ^ k.key ^ k.vertexCode;
  for (uint32_t d : k.descriptors) h ^= d;
  return h;
}

Dx9VertexShaderEntry** Bucket(Dx9ShaderCache* cache, uint32_t hash) {
  // The mask works only while the table size is a power of two: with 64 buckets, hash 0x145 lands
  // in 0x145 & 63 = 5. Doubling keeps this true.
  return &cache->buckets[hash & uint32_t(cache->buckets.size() - 1)];
}

void Rehash(Dx9ShaderCache* cache, size_t count) {
  // Drops the old chains and relinks from the stored hashes; a bucket pointer fetched earlier is
  // stale afterwards.
  cache->buckets.assign(count, nullptr);
  for (auto& e : cache->entries) {
    Dx9VertexShaderEntry** b = Bucket(cache, e->hash);
    e->nextInBucket = *b;
    *b = e.get();
  }
}

void Unlink(Dx9ShaderCache* cache, Dx9VertexShaderEntry* entry) {
  // p is the link leading to the current entry, either the bucket head or a nextInBucket, so the
  // first entry needs no special case.
  for (Dx9VertexShaderEntry** p = Bucket(cache, entry->hash); *p; p = &(*p)->nextInBucket) {
    if (*p == entry) {
      *p = entry->nextInBucket;
      return;
    }
  }
}

// The (id, register word) pairs of a binary's constants, sorted by id; names
// that are not built in become material constants.
std::vector<uint32_t> BinaryConstants(const Dx9ShaderBinaryEntry& b) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (size_t i = 0; i < b.names.size(); ++i) {
    uint32_t id = DdiNamedConstantLookup(b.names[i].c_str());
    if (id == DDI_NAMED_CONSTANT_COUNT) id += GrMatConstRegister(b.names[i].c_str(), b.registers[i] >> 16);
    pairs.emplace_back(id, b.registers[i]);
  }
  // Stable, so constants that share an id keep the record's order.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<uint32_t> list;
  for (auto [id, word] : pairs) {
    list.push_back(id);
    list.push_back(word);
  }
  return list;
}

uint32_t Rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The position a relative offset field at `field` points to, when within [0, size).
bool Follow(const uint8_t* base, uint32_t size, uint32_t field, uint32_t* at) {
  // Testing field first keeps size - field from wrapping below zero.
  if (field > size || size - field < 4) return false;
  // The offset counts from the field itself and may be negative: 16 stored at position 12 leads to
  // 28. The 64-bit sum cannot overflow before the range test.
  int64_t target = int64_t(field) + int32_t(Rd32(base + field));
  if (target < 0 || target >= int64_t(size)) return false;
  *at = uint32_t(target);
  return true;
}

// Splits a shader record into tokens (through the end token), register words
// and names; false when any part lies outside the record.
bool ParseRecord(const uint8_t* rec, uint32_t size, Dx9ShaderBinaryEntry* b) {
  uint32_t code;
  // 28 bytes cover the fixed fields read here: code offset at 12, constant count at 16, register
  // offset at 20, name table offset at 24.
  if (size < 28 || !Follow(rec, size, 12, &code)) return false;
  // The stream runs to its end token; comments and definitions are stepped
  // over whole so that their words are not taken for it.
  uint32_t words = (size - code) / 4;
  const uint8_t* t = rec + code;
  uint32_t i = 1;
  if (words < 2) return false;
  for (;;) {
    if (i >= words) return false;
    uint32_t w = Rd32(t + 4 * i);
    if (w == HOST_GFX_SHADER_END) break;
    // A comment's length sits in bits 16 to 30: 0x0003FFFE adds 3 here and 1 below, passing the
    // token and its three words. A length running past the record is caught at the top of the
    // loop.
    if ((w & 0x8000FFFFu) == 0xFFFE) i += w >> 16 & 0x7FFF;
    else if ((w & 0x8000FFFFu) == 0x51) i += 5;
    ++i;
  }
  b->tokens.resize(i + 1);
  std::memcpy(b->tokens.data(), t, (i + 1) * 4);
  uint32_t count = Rd32(rec + 16);
  if (count == 0) return true;
  uint32_t regs, names;
  if (!Follow(rec, size, 20, &regs) || !Follow(rec, size, 24, &names)) return false;
  // Dividing the room left, rather than multiplying count, avoids overflow and keeps each 4 * c
  // below inside the record.
  if (count > (size - regs) / 4 || count > (size - names) / 4) return false;
  for (uint32_t c = 0; c < count; ++c) {
    b->registers.push_back(Rd32(rec + regs + 4 * c));
    uint32_t name;
    if (!Follow(rec, size, names + 4 * c, &name)) return false;
    // The terminator must lie inside the record, so the search is limited to the bytes that
    // remain.
    const void* end = std::memchr(rec + name, 0, size - name);
    if (!end) return false;
    b->names.emplace_back(reinterpret_cast<const char*>(rec + name), static_cast<const uint8_t*>(end) - (rec + name));
  }
  return true;
}

uint32_t BinaryHash(const Dx9ShaderBinaryEntry& b) {
  // Each part is seeded with the hash before it. The result only narrows the search; SameBinary
  // decides.
  uint32_t h = HashCalc(b.tokens.data(), b.tokens.size() * 4);
  h = HashCalc(b.registers.data(), b.registers.size() * 4, h);
  for (const std::string& n : b.names) h = HashCalc(n.data(), n.size(), h);
  return h;
}

bool SameBinary(const Dx9ShaderBinaryEntry& a, const Dx9ShaderBinaryEntry& b) {
  return a.tokens == b.tokens && a.registers == b.registers && a.names == b.names;
}

Dx9ShaderBinaryEntry* BinaryAt(Dx9ShaderCache* cache, uint32_t index) {
  // Null both for an index out of range and for a slot emptied by release.
  return index < cache->binaries.size() ? cache->binaries[index].get() : nullptr;
}

void DestroyEntry(Dx9VertexShaderEntry* e) {
  // Gives back the device shader only; the memory belongs to cache->entries and the chain link is
  // Unlink's work.
  if (e->shader) HostGfxRelease(e->shader);
  e->shader = nullptr;
}

void DestroyBinary(std::unique_ptr<Dx9ShaderBinaryEntry>& b) {
  EDASSERTMSG(b->refs.load() == 0, "Dx9ShaderCache: destroying a binary still referenced");
  if (b->pixelShader) HostGfxRelease(b->pixelShader);
  b.reset();
}

}  // namespace

Dx9ShaderCache* Dx9ShaderCacheNew(HostGfxDevice* device) {
  auto* cache = new Dx9ShaderCache;
  cache->device = device;
  cache->tokens.reserve(64);
  cache->buckets.assign(DX9_SHADER_BUCKETS_INITIAL, nullptr);
  return cache;
}

void Dx9ShaderCacheDelete(Dx9ShaderCache* cache) {
  if (!cache) return;
  for (auto& e : cache->entries) DestroyEntry(e.get());
  for (auto& b : cache->binaries) {
    if (!b) continue;
    // References still held do not stop deletion; the count is cleared so that DestroyBinary's
    // assertion holds.
    b->refs.store(0);
    DestroyBinary(b);
  }
  delete cache;
}

HostGfxShader* Dx9ShaderCacheCreate(Dx9ShaderCache* cache, int32_t binary, uint32_t key, uint32_t vertexCode,
                                    uint32_t descriptorCount, const uint32_t* descriptors, uint32_t boneLimit,
                                    const std::vector<uint32_t>** constants) {
  // A binary is keyed by its index alone, the other fields staying zero, so all requests for it
  // meet in one entry. Generated shaders use -1 instead.
  Dx9ShaderKey k{binary, 0, 0, 0, {}};
  if (binary < 0) {
    EDASSERTMSG(descriptorCount <= DX9_MAX_DESCRIPTORS, "Dx9ShaderCache: more than 7 texture descriptors");
    k = {-1, key, vertexCode, descriptorCount, {}};
    std::copy(descriptors, descriptors + descriptorCount, k.descriptors);
  }
  const uint32_t hash = HashOfZeroed(k);
  Dx9VertexShaderEntry** bucket = Bucket(cache, hash);
  uint32_t depth = 0;
  for (Dx9VertexShaderEntry* e = *bucket; e; e = e->nextInBucket, ++depth) {
    // A hit may return null, because a failed creation is remembered and not tried again.
    // boneLimit is not part of the key, so a hit gives the shader built with the first request's
    // limit.
    if (e->hash == hash && SameKey(e->key, k)) {
      if (constants) *constants = &e->constants;
      return e->shader;
    }
  }
  if (depth >= 4 && cache->buckets.size() * 2 <= DX9_SHADER_BUCKETS_MAX) Rehash(cache, cache->buckets.size() * 2);
  auto owned = std::make_unique<Dx9VertexShaderEntry>();
  Dx9VertexShaderEntry* e = owned.get();
  e->key = k;
  e->hash = hash;
  // Growing the vector moves the pointers, not the entries, so chain links and constant lists
  // already handed out stay valid.
  cache->entries.push_back(std::move(owned));
  // Fetched again because Rehash may have replaced the bucket array.
  bucket = Bucket(cache, hash);
  e->nextInBucket = *bucket;
  *bucket = e;
  if (constants) *constants = &e->constants;

  if (binary >= 0) {
    Dx9ShaderBinaryEntry* b = BinaryAt(cache, uint32_t(binary));
    EDASSERTMSG(b, "Dx9ShaderCache: vertex shader of an unregistered binary");
    EDASSERTMSG(!b->pixel, "Dx9ShaderCache: vertex shader of a pixel-shader binary");
    b->vertexShaders.push_back(e);
    e->constants = BinaryConstants(*b);
    // Content, not code: a refused binary leaves the entry without a shader
    // for the caller to fall back from.
    HostGfxResult r = cache->device->CreateVertexShader(b->tokens.data(), uint32_t(b->tokens.size()), &e->shader);
    if (HostGfxFailed(r)) e->shader = nullptr;
    return e->shader;
  }

  for (uint32_t attempt = key;;) {
    bool fits = Dx9ShaderGenEntry(cache->tokens, e->constants, attempt, vertexCode, descriptorCount, descriptors,
                                  boneLimit);
    if (fits && !HostGfxFailed(cache->device->CreateVertexShader(cache->tokens.data(),
                                                                 uint32_t(cache->tokens.size()), &e->shader)))
      return e->shader;
    e->shader = nullptr;
    LogMsg(1, "Failed to create vertex shader, reducing complexity.\n");
    // Point lights go first, one per round, then directional lights, then fog. Two point lights,
    // one directional light and fog mode 0 allow five attempts: 2+1, 1+1, 0+1, 0+0, and 0+0
    // without fog.
    if (attempt & DX9_KEY_PT_MASK) attempt -= 1u << 3;
    else if (attempt & DX9_KEY_DIR_MASK) attempt -= 1;
    else if ((attempt & DX9_KEY_FOG_MASK) != 2u << DX9_KEY_FOG_SHIFT)
      attempt = (attempt & ~(DX9_KEY_FOG_MASK | DX9_KEY_DIR_MASK | DX9_KEY_PT_MASK)) | 2u << DX9_KEY_FOG_SHIFT;
    else break;
  }
  // The list describes the last refused attempt, so it is emptied; the entry stays with a null
  // shader.
  e->constants.clear();
  return nullptr;
}

uint32_t Dx9ShaderCacheRegister(Dx9ShaderCache* cache, const void* record, uint32_t bytes) {
  const auto* rec = static_cast<const uint8_t*>(record);
  if (!rec || bytes < 8) return DX9_SHADER_INVALID;
  uint32_t length = Rd32(rec + 4);
  // The word at 4 counts the bytes after the first eight. Comparing it with bytes - 8 avoids
  // wrapping length + 8.
  if (length > bytes - 8) return DX9_SHADER_INVALID;
  auto b = std::make_unique<Dx9ShaderBinaryEntry>();
  if (!ParseRecord(rec, length + 8, b.get())) return DX9_SHADER_INVALID;
  // Direct3D 9 version tokens start with 0xFFFF for pixel shaders and 0xFFFE for vertex shaders.
  b->pixel = b->tokens[0] >= 0xFFFF0000u;
  b->hash = BinaryHash(*b);
  auto& table = b->pixel ? cache->pixelBinaries : cache->vertexBinaries;
  auto [first, last] = table.equal_range(b->hash);
  for (auto it = first; it != last; ++it) {
    Dx9ShaderBinaryEntry* found = BinaryAt(cache, it->second);
    if (found && SameBinary(*found, *b)) {
      found->refs.fetch_add(1);
      return found->index;
    }
  }
  b->blob.assign(rec, rec + length + 8);
  uint32_t index;
  if (!cache->freeIndices.empty()) {
    index = cache->freeIndices.back();
    cache->freeIndices.pop_back();
  } else {
    index = uint32_t(cache->binaries.size());
    cache->binaries.emplace_back();
  }
  b->index = index;
  b->refs.store(1);
  table.emplace(b->hash, index);
  cache->binaries[index] = std::move(b);
  return index;
}

void Dx9ShaderCacheRelease(Dx9ShaderCache* cache, uint32_t index) {
  Dx9ShaderBinaryEntry* b = BinaryAt(cache, index);
  EDASSERTMSG(b, "Dx9ShaderCache: releasing an unregistered binary");
  if (b->refs.load() == 1) {
    auto& table = b->pixel ? cache->pixelBinaries : cache->vertexBinaries;
    auto [first, last] = table.equal_range(b->hash);
    for (auto it = first; it != last; ++it) {
      // Different binaries may share a hash, so the row is matched by index.
      if (it->second == index) {
        table.erase(it);
        break;
      }
    }
    // The index may be reused, and an entry still keyed by it would then answer for the new
    // binary. Unlinking comes first because it reads the entries that are freed below.
    for (Dx9VertexShaderEntry* e : b->vertexShaders) {
      Unlink(cache, e);
      DestroyEntry(e);
    }
    std::erase_if(cache->entries, [b](const auto& e) {
      return std::find(b->vertexShaders.begin(), b->vertexShaders.end(), e.get()) != b->vertexShaders.end();
    });
    b->vertexShaders.clear();
    // Leaves the slot null, so BinaryAt reports the index as gone until it is reused.
    std::unique_ptr<Dx9ShaderBinaryEntry> owned = std::move(cache->binaries[index]);
    cache->freeIndices.push_back(index);
    owned->refs.fetch_sub(1);
    DestroyBinary(owned);
    return;
  }
  b->refs.fetch_sub(1);
}

HostGfxShader* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache, uint32_t index,
                                            const std::vector<uint32_t>** constants) {
  Dx9ShaderBinaryEntry* b = BinaryAt(cache, index);
  EDASSERTMSG(b, "Dx9ShaderCache: pixel shader of an unregistered binary");
  EDASSERTMSG(b->pixel, "Dx9ShaderCache: pixel shader of a vertex-shader binary");
  // One attempt per binary: after a refusal, later calls return null without asking the device
  // again.
  if (!b->pixelTried) {
    b->pixelTried = true;
    b->pixelConstants = BinaryConstants(*b);
    HostGfxResult r = cache->device->CreatePixelShader(b->tokens.data(), uint32_t(b->tokens.size()), &b->pixelShader);
    if (HostGfxFailed(r)) b->pixelShader = nullptr;
  }
  if (constants) *constants = &b->pixelConstants;
  return b->pixelShader;
}
