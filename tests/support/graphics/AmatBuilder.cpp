// Material image builder: chunks laid out back to back, records behind their
// fixed fields, relative offsets counted from each offset field.
#include "support/graphics/AmatBuilder.h"

#include <bit>
#include <cstring>

namespace {

// An image under construction. Its methods hand out byte offsets instead of pointers, because each
// append may move the vector's storage.
struct Out {
  std::vector<uint8_t> b;

  size_t Put(uint32_t v) {
    const size_t at = b.size();
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return at;
  }
  // The reserved bytes are zero, so a record field that is not set later reads as 0.
  size_t Reserve(size_t n) {
    const size_t at = b.size();
    b.resize(at + n, 0);
    return at;
  }
  void Set(size_t at, uint32_t v) { AmatPut32(b, at, v); }
  // The distance counts from the field itself: a field at 12 that refers to byte 40 holds 28. A
  // target before its field would give the two's complement of a negative distance.
  void Rel(size_t field, size_t target) { Set(field, uint32_t(int64_t(target) - int64_t(field))); }
  size_t Words(const std::vector<uint32_t>& w) {
    const size_t at = b.size();
    for (uint32_t v : w) Put(v);
    return at;
  }
  size_t Text(const std::string& s) {
    const size_t at = b.size();
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return at;
  }
};

// Copies the four characters in memory order, so on a little-endian host Put writes them to the
// image in reading order.
uint32_t Tag(const char id[5]) {
  uint32_t v;
  std::memcpy(&v, id, 4);
  return v;
}

// A table of relative offsets to `count` records of `bytes` fixed bytes each,
// filled by `fill` (record offset, index); returns the table's offset.
template <typename Fill>
size_t Table(Out& o, size_t count, size_t bytes, Fill&& fill) {
  // The whole table is reserved before the first record, which keeps its entries contiguous. A
  // record's variable data goes behind its fixed bytes, so `fill` may append freely, even a nested
  // table, and the next record starts after all of it.
  const size_t table = o.Reserve(4 * count);
  for (size_t i = 0; i < count; ++i) {
    const size_t rec = o.Reserve(bytes);
    o.Rel(table + 4 * i, rec);
    fill(rec, i);
  }
  return table;
}

}  // namespace

void AmatPut32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}
uint32_t AmatGet32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[at + i]) << (8 * i);
  return v;
}

AmatBuilder& AmatBuilder::Chunk(const char id[5], const std::vector<uint8_t>& data) {
  // Taken before the append, so it marks the new chunk's id. It counts within m_chunks, which
  // lacks the 8-byte image header; LastChunkOffset adds that.
  m_lastChunk = m_chunks.size();
  // The bytes are moved into the writer and back, so adding a chunk does not copy the earlier
  // ones.
  Out o{std::move(m_chunks)};
  o.Put(Tag(id));
  o.Put(uint32_t(data.size()));
  o.b.insert(o.b.end(), data.begin(), data.end());
  m_chunks = std::move(o.b);
  return *this;
}

AmatBuilder& AmatBuilder::Settings(const AmatSettings& s) {
  std::vector<uint8_t> d = {s.texArrayRange, s.textureCount, s.texTransformRange, s.sortCode,
                            uint8_t(s.flags), uint8_t(s.flags >> 8), uint8_t(s.textureTypes),
                            uint8_t(s.textureTypes >> 8)};
  // Eight bytes of small fields, then four 32-bit masks from offset 8, make 24.
  d.resize(24);
  for (int i = 0; i < 4; ++i) AmatPut32(d, 8 + 4 * i, s.masks[i]);
  return Chunk("GRMT", d);
}

AmatBuilder& AmatBuilder::Stages(const std::vector<AmatStage>& stages) {
  // Offsets are counted within the chunk, whose data starts 8 bytes in.
  Out o;
  o.Reserve(8);
  o.Put(uint32_t(stages.size()));
  const size_t fields = o.Reserve(20);
  // The stages are stored by attribute: all ops, then all coordinate sets, and so on. With two
  // stages the offset fields start at 12 and the ops at 32, so the first field holds 20; the
  // coordinate sets start at 40, so the field at 16 holds 24. Dropping the 8 reserved bytes at the
  // end changes none of these distances.
  for (int a = 0; a < 5; ++a) {
    o.Rel(fields + 4 * a, o.b.size());
    for (const AmatStage& s : stages) {
      const uint32_t v[5] = {s.op, uint32_t(s.coordSet), uint32_t(s.transform), s.flags, uint32_t(s.texture)};
      o.Put(v[a]);
    }
  }
  return Chunk("GRSN", std::vector<uint8_t>(o.b.begin() + 8, o.b.end()));
}

// Writes the counts and empty offset fields first, then the three tables, and fills each offset
// once its table's position is known.
std::vector<uint8_t> AmatBuilder::ShaderChunk(const AmatShader& sh) {
  Out o;
  o.Put(Tag("DX9S"));
  // The length is set at the end, when the size is known.
  o.Put(0);
  o.Put(uint32_t(sh.samplers.size()));
  const size_t samplerField = o.Reserve(4);
  o.Put(uint32_t(sh.programs.size()));
  const size_t programField = o.Reserve(4);
  o.Put(uint32_t(sh.techniques.size()));
  const size_t techniqueField = o.Reserve(4);

  o.Rel(samplerField, Table(o, sh.samplers.size(), 12, [&](size_t rec, size_t i) {
    const AmatSampler& s = sh.samplers[i];
    o.Set(rec, uint32_t(s.texture));
    o.Set(rec + 4, uint32_t(s.values.size()));
    // The record's offset leads to the mask, with the values directly behind it.
    const size_t block = o.Put(s.mask);
    o.Words(s.values);
    o.Rel(rec + 8, block);
  }));
  o.Rel(programField, Table(o, sh.programs.size(), 28, [&](size_t rec, size_t i) {
    const AmatProgram& p = sh.programs[i];
    o.Set(rec + 8, 1);
    std::vector<uint32_t> tokens = p.tokens;
    if (!p.noEnd) tokens.push_back(0x0000FFFFu);
    o.Rel(rec + 12, o.Words(tokens));
    o.Set(rec + 16, uint32_t(p.constants.size()));
    // A register word defaults to 0x10000 plus the constant's index, so the third constant gets
    // 0x10002. A shorter `registers` list replaces only the first words.
    std::vector<uint32_t> regs;
    for (size_t k = 0; k < p.constants.size(); ++k)
      regs.push_back(k < p.registers.size() ? p.registers[k] : 0x10000u | uint32_t(k));
    o.Rel(rec + 20, o.Words(regs));
    const size_t names = o.Reserve(4 * p.constants.size());
    o.Rel(rec + 24, names);
    for (size_t k = 0; k < p.constants.size(); ++k) o.Rel(names + 4 * k, o.Text(p.constants[k]));
    // The length covers the record's own data, which follows it.
    o.Set(rec + 4, uint32_t(o.b.size() - rec - 8) + p.extraLength);
  }));
  o.Rel(techniqueField, Table(o, sh.techniques.size(), 28, [&](size_t rec, size_t i) {
    const AmatTechnique& t = sh.techniques[i];
    o.Set(rec, Tag("TECH"));
    o.Rel(rec + 8, o.Text(t.name));
    o.Set(rec + 16, uint32_t(t.passes.size()));
    o.b[rec + 24] = uint8_t(t.vertexVersion);
    o.b[rec + 25] = uint8_t(t.vertexVersion >> 8);
    o.b[rec + 26] = uint8_t(t.pixelVersion);
    o.b[rec + 27] = uint8_t(t.pixelVersion >> 8);
    o.Rel(rec + 20, Table(o, t.passes.size(), 52, [&](size_t p, size_t k) {
      const AmatPass& pass = t.passes[k];
      o.Set(p, Tag("PASS"));
      // The count includes both mask words, so three values give 5. With both masks zero, the
      // count and offset stay 0 and any render values given are left out.
      const bool anyState = pass.renderMasks[0] || pass.renderMasks[1];
      o.Set(p + 8, anyState ? uint32_t(2 + pass.renderValues.size()) : 0);
      if (anyState) {
        const size_t block = o.Put(pass.renderMasks[0]);
        o.Put(pass.renderMasks[1]);
        o.Words(pass.renderValues);
        o.Rel(p + 12, block);
      }
      o.Set(p + 16, uint32_t(pass.samplers.size()));
      o.Rel(p + 20, o.Words(pass.samplers));
      o.Set(p + 24, pass.pixelProgram);
      o.Set(p + 28, pass.vertexProgram);
      o.Set(p + 32, uint32_t(pass.stageKeys.size()));
      o.Rel(p + 36, o.Words(pass.stageKeys));
      std::vector<uint32_t> transforms = pass.transforms;
      // Resizing works both ways: missing transforms become -1, and those beyond the number of
      // stage keys are cut.
      transforms.resize(pass.stageKeys.size(), 0xFFFFFFFFu);
      o.Rel(p + 40, o.Words(transforms));
      o.Set(p + 44, pass.flags);
      o.Set(p + 48, pass.cullFog);
    }));
  }));
  // The length leaves out the id and the length word itself.
  o.Set(4, uint32_t(o.b.size() - 8));
  return o.b;
}

AmatBuilder& AmatBuilder::Shader(const AmatShader& shader) {
  // The chunk's own 8-byte head is cut because Chunk writes another.
  const std::vector<uint8_t> c = ShaderChunk(shader);
  return Chunk("DX9S", std::vector<uint8_t>(c.begin() + 8, c.end()));
}

std::vector<uint8_t> AmatBuilder::Bytes(uint32_t version, const char signature[5]) const {
  Out o;
  o.Put(Tag(signature));
  o.Put(version);
  o.b.insert(o.b.end(), m_chunks.begin(), m_chunks.end());
  return o.b;
}

// `at` counts from the chunk's id, and the four bytes there must lie inside the image. Bytes
// returns a new copy, so the builder itself stays undamaged.
std::vector<uint8_t> AmatBuilder::BytesWithLastChunkWord(size_t at, uint32_t value) const {
  std::vector<uint8_t> image = Bytes();
  AmatPut32(image, LastChunkOffset() + at, value);
  return image;
}
