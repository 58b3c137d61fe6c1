// Expansion of a delivered model file (20 geosets of 3,000 vertices, two
// texture sets, both vector streams, one group) against a plain scalar
// decoder written here from the format: a bound check per value read, one
// vector per stream, a run search per texture coordinate and one copy per
// vertex component. Both write the same bytes, checked before timing. In MB/s
// of expanded output. The pair with reduced levels (geo-reduced-vs-unreduced)
// shows the reduction's share: ours also builds each geoset's reduced index
// lists, which the plain decoder does not. The reduction's own comparison is
// mdl/reduce against meshoptimizer, whose triangles differ from ours (our
// collapse order and output are pinned), so no baseline writes the same bytes.
// mdl/expand/anim does the same for the animation chunk (60 bones, each with
// translation, rotation and scale tracks of 200 keys): the plain decoder reads
// each key time and rotation word through a checked reader into vectors and
// copies them out, with the rotation words turned into quaternions by the
// same function as ours.
#include "support/BenchCompare.h"

#include "Base/rtl/RiffApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "support/content/Content.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Synthetic models are packed into delivered chunks, then each chunk is expanded by the engine and
// by a decoder built on a bounds-checked Reader and appending Put calls. Each registered pair owns
// one shared Input, which an ensure closure fills on the first run of either side and before that
// side's timing loop, so packing and checking are never timed. The plain decoders consume a chunk
// strictly front to back and throw on short input or leftover bytes. A new field must therefore be
// read in its exact place, or everything after it decodes wrongly.
ContentModel BenchModel(float reduction) {
  ContentModel m = ContentModelTriangle();
  m.geosets.clear();
  m.reduction1 = reduction;
  // A geoset has 49 * 59 cells of two triangles, so 17,346 indices. The highest vertex number is
  // 2,999, well within the 16 bits of an index.
  const uint32_t columns = 50, rows = 60;  // 3,000 vertices
  for (uint32_t k = 0; k < 20; ++k) {
    ContentModelGeoset g;
    g.texSets.resize(2);
    for (uint32_t y = 0; y < rows; ++y) {
      for (uint32_t x = 0; x < columns; ++x) {
        const float fx = float(x), fy = float(y), h = 0.3f * std::sin(0.2f * fx + float(k)) * std::cos(0.3f * fy);
        g.positions.push_back({fx, fy, h});
        // The z part of 1 keeps the length above zero, so the division below is defined for every
        // vertex.
        const float n[3] = {-0.06f * std::cos(0.2f * fx), 0.09f * std::sin(0.3f * fy), 1.0f};
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        g.normals.push_back({n[0] / l, n[1] / l, n[2] / l});
        g.tangents.push_back({1, 0, 0});
        g.binormals.push_back({0, 0.8f, -0.6f});
        // This set stays below 1 in both directions, so its whole-number part does not change. The
        // second set climbs by one every four columns, which gives the run lists something to
        // hold.
        g.texSets[0].push_back({fx / float(columns), fy / float(rows)});
        g.texSets[1].push_back({fx * 0.25f, fy * 0.25f});  // repeating: offsets change along the runs
      }
    }
    for (uint32_t y = 0; y + 1 < rows; ++y) {
      for (uint32_t x = 0; x + 1 < columns; ++x) {
        const uint16_t a = uint16_t(y * columns + x), b = uint16_t(a + 1), c = uint16_t(a + columns),
                       d = uint16_t(c + 1);
        g.levels[0].insert(g.levels[0].end(), {a, b, d, a, d, c});
      }
    }
    m.geosets.push_back(g);
  }
  return m;
}

// ---- The plain decoder ------------------------------------------------------------------

struct Reader {
  const uint8_t* p;
  size_t left;
  template <typename T>
  T Get() {
    // Checked before anything is copied or moved, so a short read throws with the reader still at
    // the same place.
    if (left < sizeof(T)) throw std::runtime_error("short");
    T v;
    // Fields follow each other without padding, so a float may start at an odd address. Copying
    // the bytes is valid there, where a cast pointer would not be.
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    left -= sizeof(T);
    return v;
  }
};

// Appends the object's raw bytes, so the argument's type decides the width written. The casts at
// the calls matter: Put(out, uint32_t(g)) widens a one-byte value to four bytes of output.
template <typename T>
void Put(std::vector<uint8_t>& out, const T& v) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &v, sizeof(T));
}

// Unpacks V unit vectors from two 16-bit words each. The first word is x, the low 15 bits of the
// second are y, and its top bit is the sign of z, whose size follows from the unit length.
std::vector<float> Vectors(Reader& r, uint32_t V) {
  std::vector<float> out(3 * size_t(V));
  for (uint32_t v = 0; v < V; ++v) {
    // Separate declarators are evaluated left to right, so the two reads keep the stream's order.
    // As arguments of one call they would have no fixed order.
    const uint16_t a = r.Get<uint16_t>(), b = r.Get<uint16_t>();
    const float x = float(a) * (2.0f / 65535.0f) - 1.0f;
    const float y = float(b & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
    float s = x * x + y * y;
    // Rounding can push x and y just outside the unit circle. With both words at their largest, x
    // and y are about 1 and s about 2; the clamp makes z zero instead of the root of a negative
    // number.
    if (s > 1.0f) s = 1.0f;
    const float z = std::sqrt(1.0f - s);
    out[3 * v] = x;
    out[3 * v + 1] = y;
    out[3 * v + 2] = (b & 0x8000) ? -z : z;
  }
  return out;
}

// The offset of the run that covers entry i, searched from the first run.
float RunOffset(const std::vector<uint16_t>& lengths, const std::vector<int16_t>& offsets, uint64_t i) {
  // The end of the runs seen so far. With lengths {3, 2} and offsets {0, 1}, entry 2 is below 3
  // and gets 0, while entry 3 passes the first run and gets 1. A run of length zero never matches,
  // and an entry past the last run throws.
  uint64_t end = 0;
  for (size_t k = 0; k < lengths.size(); ++k) {
    end += lengths[k];
    if (i < end) return float(offsets[k]);
  }
  throw std::runtime_error("runs");
}

// Chunk 3000 of the bench file (stage materials and geosets) into chunk 4000.
std::vector<uint8_t> PlainExpand(const uint8_t* chunk, size_t size) {
  Reader r{chunk, size};
  std::vector<uint8_t> out;
  for (int i = 0; i < 48; ++i) Put(out, r.Get<uint8_t>());
  // The expanded header is 84 bytes against 48 delivered. The added bytes must be zero, since the
  // comparison covers them too, and only the word at 68 is filled in afterwards.
  out.resize(84, 0);
  // One byte is taken for each count, so this holds for up to 255 entries. With one of each, the
  // tables copied next take 8 + 9 = 17 bytes.
  const uint32_t M = out[24], S = out[28];
  for (uint32_t i = 0; i < 8 * M + 9 * S; ++i) Put(out, r.Get<uint8_t>());
  const uint32_t n = r.Get<uint32_t>();
  std::memcpy(out.data() + 68, &n, 4);
  for (uint32_t k = 0; k < n; ++k) {
    // These eight words size every array below, so they are read in full before the first array.
    const uint32_t flags = r.Get<uint32_t>(), material = r.Get<uint32_t>(), I = r.Get<uint32_t>();
    const uint32_t V = r.Get<uint32_t>(), t = r.Get<uint32_t>(), G = r.Get<uint32_t>(), E = r.Get<uint32_t>();
    const uint32_t K = r.Get<uint32_t>();
    std::vector<uint16_t> indices(I);
    for (auto& i : indices) i = r.Get<uint16_t>();
    std::vector<float> positions(3 * size_t(V));
    for (auto& p : positions) p = r.Get<float>();
    const std::vector<float> normals = Vectors(r, V);
    // A vector stream is present only when its flag is set. An empty vector stands for a missing
    // stream, and the vertex writer below tests for that instead of the flag.
    const std::vector<float> tangents = (flags & 0x08) ? Vectors(r, V) : std::vector<float>();
    const std::vector<float> binormals = (flags & 0x10) ? Vectors(r, V) : std::vector<float>();
    const uint16_t A = r.Get<uint16_t>(), B = r.Get<uint16_t>();
    // U and v have separate run lists. All lengths come first, then all offsets, so the four loops
    // cannot be merged in pairs.
    std::vector<uint16_t> uLengths(A), vLengths(B);
    std::vector<int16_t> uOffsets(A), vOffsets(B);
    for (auto& x : uLengths) x = r.Get<uint16_t>();
    for (auto& x : vLengths) x = r.Get<uint16_t>();
    for (auto& x : uOffsets) x = r.Get<int16_t>();
    for (auto& x : vOffsets) x = r.Get<int16_t>();
    std::vector<float> uv(2 * size_t(t) * V);
    // Coordinates are stored one whole set after another, and the runs count through all t * V of
    // them, so a run may cross from one set into the next. A stored 32768 in a run with offset 2
    // becomes about 2.5.
    for (uint64_t i = 0; i < uint64_t(t) * V; ++i) {
      uv[2 * i] = float(r.Get<uint16_t>()) * (1.0f / 65535.0f) + RunOffset(uLengths, uOffsets, i);
      uv[2 * i + 1] = float(r.Get<uint16_t>()) * (1.0f / 65535.0f) + RunOffset(vLengths, vOffsets, i);
    }
    // The counts are read to bring the reader to the bytes behind them. Nothing of them is
    // written, as the vertices here carry no group index.
    std::vector<uint16_t> groupCounts(G);
    for (auto& x : groupCounts) x = r.Get<uint16_t>();
    std::vector<uint8_t> groupValues(G), bones(E), items(12 * size_t(K));
    for (auto& x : groupValues) x = r.Get<uint8_t>();
    for (auto& x : bones) x = r.Get<uint8_t>();
    for (auto& x : items) x = r.Get<uint8_t>();
    // One group, no group index: position, normal, the two vectors, the sets.
    const uint32_t compact = (((1u << t) * 16 - 15) | 0x4) | ((flags & 0x08) ? 0x1000 : 0) |
                             ((flags & 0x10) ? 0x2000 : 0);
    Put(out, uint16_t(material));
    Put(out, uint16_t((flags & 0x20) ? 1 : 0));
    // The index count goes out three times although a single list follows. In the compact word, t
    // texture sets fill t bits from bit 4 up, beside bit 0: two sets give 4 * 16 - 15 = 0x31, then
    // 0x35 with the normal and 0x3035 with both vector streams.
    for (uint32_t w : {I, I, I, V, compact, G, E, K}) Put(out, w);
    for (uint16_t i : indices) Put(out, i);
    for (uint32_t v = 0; v < V; ++v) {
      const size_t at = out.size();
      // Streams become interleaved vertices here. With both vectors and two sets, a vertex takes
      // 12 + 12 + 12 + 12 + 16 = 64 bytes.
      const size_t vertex = 12 + 12 + (tangents.empty() ? 0 : 12) + (binormals.empty() ? 0 : 12) + 8 * t;
      out.resize(at + vertex);
      uint8_t* p = out.data() + at;
      std::memcpy(p, &positions[3 * v], 12);
      p += 12;
      std::memcpy(p, &normals[3 * v], 12);
      p += 12;
      // The comma keeps the advance under the same condition as the copy, so a missing stream
      // leaves no gap in the vertex.
      if (!tangents.empty()) std::memcpy(p, &tangents[3 * v], 12), p += 12;
      if (!binormals.empty()) std::memcpy(p, &binormals[3 * v], 12), p += 12;
      // Set s of vertex v lies at pair s * V + v. With 3,000 vertices, set 1 of vertex 5 is pair
      // 3,005, at floats 6,010 and 6,011.
      for (uint32_t s = 0; s < t; ++s, p += 8) std::memcpy(p, &uv[2 * (size_t(s) * V + v)], 8);
    }
    for (uint8_t g : groupValues) Put(out, uint32_t(g));
    for (uint8_t b : bones) Put(out, uint32_t(b));
    out.insert(out.end(), items.begin(), items.end());
  }
  if (r.left) throw std::runtime_error("trailing");
  return out;
}

// The animation chunk: bones only besides the points and sequences.
ContentModel AnimBenchModel() {
  ContentModel m = ContentModelArm();
  // The fixed seed gives the same keys in every run, so results stay comparable between runs.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::uniform_int_distribution<uint32_t> step(1, 40);
  m.bones.resize(60);
  for (uint32_t b = 0; b < m.bones.size(); ++b) {
    ContentModelBone& bone = m.bones[b];
    bone.pivot = {unit(random), unit(random), unit(random)};
    bone.flags = b;  // the parent's 1-based number
    bone.translations.clear();
    bone.rotations.clear();
    bone.scales.clear();
    // Each step is at least 1, so key times rise strictly from 0 and stay within 199 * 40 = 7,960.
    // The three tracks share them.
    for (uint32_t k = 0, t = 0; k < 200; ++k, t += step(random)) {
      bone.translations.push_back({t, {unit(random), unit(random), unit(random)}});
      ContentVec4 q{unit(random), unit(random), unit(random), unit(random)};
      const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      for (float& c : q) c /= l;
      bone.rotations.push_back({t, q});
      bone.scales.push_back({t, {1 + unit(random) / 4, 1 + unit(random) / 4, 1 + unit(random) / 4}});
    }
  }
  return m;
}

// Rebuilds key times from differences against a prediction that the last step repeats. Times 0,
// 10, 25 are stored as 0, +10 against a predicted 0, and +5 against a predicted 20. Falling times
// throw; equal ones pass.
std::vector<uint32_t> PlainKeyTimes(Reader& r, uint32_t n) {
  std::vector<uint32_t> times;
  uint32_t p1 = 0, p2 = 0;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t byte = r.Get<uint8_t>();
    // Bit 0x40 set means the difference is added. The rotation words below use the same bit for
    // the opposite sign.
    const bool plus = byte & 0x40;
    uint32_t magnitude = byte & 0x3F;
    const uint32_t shifts[4] = {6, 13, 20, 27};
    for (int level = 0; level < 4 && (byte & 0x80); ++level) {
      byte = r.Get<uint8_t>();
      // The first byte holds six bits, the next three hold seven each, and a fifth holds eight, as
      // it needs no continuation bit. A difference of +100 is 0xE4, 0x01: 36 in the low six bits
      // plus 1 << 6.
      magnitude |= (level == 3 ? byte : byte & 0x7F) << shifts[level];
    }
    const uint32_t predicted = p1 + (p1 - p2);
    const uint32_t t = plus ? predicted + magnitude : predicted - magnitude;
    if (t < p1) throw std::runtime_error("times");
    times.push_back(t);
    p2 = p1;
    p1 = t;
  }
  return times;
}

// Adds a difference of one to three bytes to the previous word, with bit 0x40 meaning minus. The
// result is cut to 16 bits and so wraps: from 10, the byte 0x54 subtracts 20 and gives 65526.
uint16_t PlainSignedDelta(Reader& r, uint16_t previous) {
  const uint32_t b0 = r.Get<uint8_t>();
  uint32_t c = b0 & 0x3F;
  if (b0 & 0x80) {
    const uint32_t b1 = r.Get<uint8_t>();
    c |= (b1 & 0x7F) << 6;
    if (b1 & 0x80) c |= uint32_t(r.Get<uint8_t>()) << 13;
  }
  return uint16_t((b0 & 0x40) ? previous - c : previous + c);
}

// Chunk 3001 of the bench file into chunk 4001.
std::vector<uint8_t> PlainExpandAnim(const uint8_t* chunk, size_t size) {
  Reader r{chunk, size};
  std::vector<uint8_t> out;
  for (int i = 0; i < 44; ++i) Put(out, r.Get<uint8_t>());
  out.resize(88, 0);
  uint32_t flags = 0, points = 0, sequences = 0;
  std::memcpy(&flags, out.data() + 8, 4);
  std::memcpy(&points, out.data() + 20, 4);
  std::memcpy(&sequences, out.data() + 24, 4);
  // Throws on any of bits 3 to 15 other than bit 4, since the reads below have no step for further
  // sections.
  if (flags & 0xFFF8 & ~0x10u) throw std::runtime_error("sections");
  for (uint32_t i = 0; i < 16 * points; ++i) Put(out, r.Get<uint8_t>());
  // Input alternates each bone's head with its tracks, but the output wants all heads before all
  // tracks. Two buffers collect them and are joined after the loop.
  std::vector<uint8_t> heads, blocks;
  const uint32_t bones = r.Get<uint32_t>(), word = r.Get<uint32_t>();
  std::memcpy(out.data() + 44, &bones, 4);
  std::memcpy(out.data() + 48, &word, 4);
  for (uint32_t b = 0; b < bones; ++b) {
    for (int i = 0; i < 16; ++i) Put(heads, r.Get<uint8_t>());
    const uint16_t nT = r.Get<uint16_t>(), nR = r.Get<uint16_t>(), nS = r.Get<uint16_t>();
    for (uint16_t n : {nT, nR, nS}) Put(blocks, n);
    auto vectors = [&](uint16_t n) {
      // All times of a track precede its values, in the input as in the output.
      for (uint32_t t : PlainKeyTimes(r, n)) Put(blocks, t);
      for (uint32_t i = 0; i < 3u * n; ++i) Put(blocks, r.Get<float>());
    };
    vectors(nT);
    for (uint32_t t : PlainKeyTimes(r, nR)) Put(blocks, t);
    // Both restart for each bone: the first key's words are differences from zero, and no sign
    // carries over from the bone before.
    uint16_t words[3] = {0, 0, 0};
    float before[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < nR; ++k) {
      for (uint16_t& w : words) w = PlainSignedDelta(r, w);
      float q[4];
      MdlRotationFromWords(words, q);
      // A quaternion and its negation are the same rotation, so a sign has to be chosen to match
      // byte for byte. The first key gets a fourth component that is not negative; each later key
      // gets the sign nearer to the key just written, already flipped or not.
      const float side = k ? q[0] * before[0] + q[1] * before[1] + q[2] * before[2] + q[3] * before[3] : q[3];
      for (int i = 0; i < 4; ++i) {
        before[i] = side < 0 ? -q[i] : q[i];
        Put(blocks, before[i]);
      }
    }
    vectors(nS);
  }
  out.insert(out.end(), heads.begin(), heads.end());
  out.insert(out.end(), blocks.begin(), blocks.end());
  for (uint32_t s = 0; s < sequences; ++s) {
    uint8_t p[22];
    for (uint8_t& x : p) x = r.Get<uint8_t>();
    // A sequence grows from 22 to 23 bytes by this leading zero. The last two groups of four bytes
    // also change places, so 18 to 21 come before 14 to 17.
    Put(out, uint8_t(0));
    out.insert(out.end(), p, p + 12);
    out.insert(out.end(), p + 12, p + 14);
    out.insert(out.end(), p + 18, p + 22);
    out.insert(out.end(), p + 14, p + 18);
  }
  if (r.left) throw std::runtime_error("trailing");
  return out;
}

// ---- Ours ---------------------------------------------------------------------------------

// Chunk 4000 as MdlExpandChunks writes it.
std::vector<uint8_t> OurExpand(const ContentBytes& file) {
  HRiff delivered = RiffOpen(RIFF_MODE_CALLER_BLOCK, uint32_t(file.size()), file.data());
  HRiff bloated = RiffCreate(2), collision = RiffCreate(2);
  if (!MdlExpandChunks(u"bench.mdl", delivered, bloated, collision)) throw std::runtime_error("expansion failed");
  uint32_t length = 0;
  const auto* data = static_cast<const uint8_t*>(RiffFindChunk(bloated, MDL_CHUNK_GEOMETRY, &length));
  // Copied out before the chunk is released and the files are closed, as the pointer belongs to
  // the container.
  std::vector<uint8_t> out(data, data + length);
  RiffReleaseChunk(bloated, MDL_CHUNK_GEOMETRY);
  HandleClose(delivered);
  HandleClose(bloated);
  HandleClose(collision);
  return out;
}

// What one pair's two sides share. An empty member marks it as not built yet: Pair tests the file,
// while AnimPair leaves the file empty and tests the chunk.
struct Input {
  ContentBytes file, chunk;
  size_t expanded = 0;
};

void Pair(const std::string& name, float reduction, double target) {
  // The closures hold copies of this pointer, so the input lives on after Pair returns and until
  // the benchmarks run.
  auto shared = std::make_shared<Input>();
  auto ensure = [shared, reduction] {
    if (!shared->file.empty()) return;
    const ContentModelFile delivered = ContentModelDelivered(BenchModel(reduction));
    shared->file = delivered.Bytes();
    shared->chunk = *delivered.Chunk(3000);
    const std::vector<uint8_t> ours = OurExpand(shared->file);
    // Without reduced levels both write the same bytes; with them only ours has the lists.
    if (reduction == 0 && ours != PlainExpand(shared->chunk.data(), shared->chunk.size()))
      throw std::runtime_error("the decoders disagree");
    // Both sides report this one size, so the ratio of their rates is the ratio of their times.
    shared->expanded = ours.size();
  };
  BenchComparePair(
      "mdl/expand/" + name, target,
      [shared, ensure](benchmark::State& state) {
        ensure();
        // Each turn builds and frees its result, so the allocation of the output counts on both
        // sides.
        for (auto _ : state) benchmark::DoNotOptimize(OurExpand(shared->file).data());
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shared->expanded));
      },
      [shared, ensure](benchmark::State& state) {
        ensure();
        for (auto _ : state) benchmark::DoNotOptimize(PlainExpand(shared->chunk.data(), shared->chunk.size()).data());
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shared->expanded));
      });
}

// Chunk 4001 as MdlExpandAnimation writes it.
std::vector<uint8_t> OurExpandAnim(const ContentBytes& chunk) {
  Array<uint8_t> out, points, files;
  uint32_t word = 0;
  if (!MdlExpandAnimation(chunk.data(), uint32_t(chunk.size()), &out, u"bench.mdl", &word, &points, nullptr, &files))
    throw std::runtime_error("expansion failed");
  // Only the main output is returned and compared; the point and file lists are dropped.
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
}

void AnimPair(double target) {
  auto shared = std::make_shared<Input>();
  auto ensure = [shared] {
    if (!shared->chunk.empty()) return;
    shared->chunk = *ContentModelDelivered(AnimBenchModel()).Chunk(3001);
    const std::vector<uint8_t> ours = OurExpandAnim(shared->chunk);
    if (ours != PlainExpandAnim(shared->chunk.data(), shared->chunk.size()))
      throw std::runtime_error("the decoders disagree");
    shared->expanded = ours.size();
  };
  BenchComparePair(
      "mdl/expand/anim", target,
      [shared, ensure](benchmark::State& state) {
        ensure();
        for (auto _ : state) benchmark::DoNotOptimize(OurExpandAnim(shared->chunk).data());
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shared->expanded));
      },
      [shared, ensure](benchmark::State& state) {
        ensure();
        for (auto _ : state)
          benchmark::DoNotOptimize(PlainExpandAnim(shared->chunk.data(), shared->chunk.size()).data());
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shared->expanded));
      },
      3);  // the sides are close: each taken at its best of three turns
}

// The initializer registers the pairs before main runs. It builds no model, since that waits for
// the first run of a pair. A target of 0 goes with the reduced pair, whose outputs are not
// compared.
[[maybe_unused]] const int kRegistered = [] {
  Pair("geo", 0, 1.2);
  Pair("geo-reduced-vs-unreduced", 0.1f, 0);
  AnimPair(1.2);
  return 0;
}();

}  // namespace
