#include "CmpCorpus.h"

#include <cstring>

namespace {

struct Rng {
  uint64_t s;
  explicit Rng(uint32_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (uint32_t)(s >> 16);
  }
};

const char* const kWords[] = {
    "the", "of", "and", "a", "to", "in", "is", "you", "that", "it", "he", "was", "for", "on",
    "are", "as", "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had",
    "by", "word", "but", "not", "what", "all", "were", "we", "when", "your", "can", "said",
    "there", "use", "an", "each", "which", "she", "do", "how", "their", "if", "will", "up",
    "other", "about", "out", "many", "then", "them", "these", "so", "some", "her", "would",
    "make", "like", "him", "into", "time", "has", "look", "two", "more", "write", "go", "see",
    "number", "no", "way", "could", "people", "my", "than", "first", "water", "been", "call",
    "who", "oil", "its", "now", "find", "long", "down", "day", "did", "get", "come", "made",
    "may", "part", "harbour", "lantern", "quarry", "meadow", "obsidian", "wanderer", "citadel"};

// Geometric byte values and match distances: most symbols are common, a few
// are rare enough to get codes far longer than a decoder's first-level table.
std::vector<uint8_t> Skewed(size_t size, uint32_t seed) {
  Rng r(seed);
  std::vector<uint8_t> v;
  while (v.size() < size) {
    if (v.size() >= 16384 && r.Next() % 3 == 0) {
      const unsigned k = (unsigned)__builtin_ctz(r.Next() | 1u << 14);
      const size_t from = v.size() - ((1u << k) + (r.Next() & ((1u << k) - 1)));
      for (unsigned i = 0, n = 3 + r.Next() % 30; i < n; ++i) v.push_back(v[from + i]);
    } else {
      v.push_back((uint8_t)(__builtin_ctz(r.Next() | 1u << 30) * 5));
    }
  }
  v.resize(size);
  return v;
}

}  // namespace

std::vector<uint8_t> CmpRandomBytes(size_t size, uint32_t seed) {
  Rng r(seed);
  std::vector<uint8_t> v(size);
  for (auto& b : v) b = (uint8_t)r.Next();
  return v;
}

std::vector<uint8_t> CmpText(size_t size, uint32_t seed) {
  Rng r(seed);
  std::vector<uint8_t> v;
  v.reserve(size + 16);
  size_t sentence = 0;
  while (v.size() < size) {
    // Skewed word choice, like real text.
    const uint32_t words = (uint32_t)(sizeof kWords / sizeof *kWords);
    uint32_t a = r.Next() % words, b = r.Next() % words;
    const char* w = kWords[a < b ? a : b];
    if (sentence == 0 && !v.empty()) v.push_back(' ');
    for (size_t i = 0; w[i]; ++i)
      v.push_back(sentence == 0 && i == 0 ? (uint8_t)(w[i] - 'a' + 'A') : (uint8_t)w[i]);
    if (++sentence > 6 + r.Next() % 10) {
      v.push_back(r.Next() % 5 ? '.' : ',');
      if (r.Next() % 7 == 0) v.push_back('\n');
      sentence = 0;
    } else {
      v.push_back(' ');
    }
  }
  v.resize(size);
  return v;
}

std::vector<uint8_t> CmpBinary(size_t size, uint32_t seed) {
  Rng r(seed);
  std::vector<uint8_t> v;
  v.reserve(size + 32);
  uint32_t id = 1000;
  float x = 0;
  while (v.size() < size) {
    uint8_t rec[24] = {};
    id += 1 + r.Next() % 3;
    x += (float)(r.Next() % 100) * 0.25f;
    uint16_t kind = (uint16_t)(r.Next() % 6);
    uint32_t flags = r.Next() % 4 == 0 ? r.Next() : 0x10;
    memcpy(rec, &id, 4);
    memcpy(rec + 4, &x, 4);
    memcpy(rec + 8, &kind, 2);
    memcpy(rec + 12, &flags, 4);
    rec[20] = (uint8_t)(r.Next() % 3);
    v.insert(v.end(), rec, rec + sizeof rec);
  }
  v.resize(size);
  return v;
}

std::vector<uint8_t> CmpEdited(const std::vector<uint8_t>& original, uint32_t seed) {
  Rng r(seed);
  std::vector<uint8_t> v;
  v.reserve(original.size() + original.size() / 16);
  size_t i = 0;
  while (i < original.size()) {
    size_t keep = 200 + r.Next() % 3000;
    for (size_t k = 0; k < keep && i < original.size(); ++k) v.push_back(original[i++]);
    switch (r.Next() % 3) {
      case 0:  // overwrite
        for (unsigned k = 0; k < 1 + r.Next() % 20 && i < original.size(); ++k, ++i)
          v.push_back((uint8_t)r.Next());
        break;
      case 1:  // insert
        for (unsigned k = 0; k < 1 + r.Next() % 40; ++k) v.push_back((uint8_t)r.Next());
        break;
      default:  // delete
        i += 1 + r.Next() % 40;
        break;
    }
  }
  return v;
}

std::vector<CmpCorpusItem> CmpCorpus(bool large) {
  std::vector<CmpCorpusItem> c;
  c.push_back({"empty", {}, {}});
  c.push_back({"one-byte", {0x41}, {}});
  c.push_back({"three-bytes", {1, 2, 3}, {}});
  c.push_back({"eight-zeros", std::vector<uint8_t>(8, 0), {}});
  c.push_back({"zeros-4k", std::vector<uint8_t>(4096, 0), {}});
  c.push_back({"run-1000", std::vector<uint8_t>(1000, 0x61), {}});
  std::vector<uint8_t> pattern;
  for (int i = 0; i < 3000; ++i) pattern.push_back((uint8_t)"abcab"[i % 5]);
  c.push_back({"short-period", pattern, {}});
  c.push_back({"random-5000", CmpRandomBytes(5000, 1), {}});
  c.push_back({"text-10k", CmpText(10000, 2), {}});
  c.push_back({"binary-20k", CmpBinary(20000, 3), {}});
  std::vector<uint8_t> mixed = CmpText(6000, 4);
  auto rnd = CmpRandomBytes(3000, 5);
  mixed.insert(mixed.end(), rnd.begin(), rnd.end());
  mixed.insert(mixed.end(), 5000, 0);
  auto bin = CmpBinary(6000, 6);
  mixed.insert(mixed.end(), bin.begin(), bin.end());
  c.push_back({"mixed", mixed, {}});
  c.push_back({"skewed-40k", Skewed(40000, 15), {}});
  auto original = CmpText(30000, 7);
  c.push_back({"edited-text-with-reference", CmpEdited(original, 8), original});
  auto binOriginal = CmpBinary(25000, 9);
  c.push_back({"edited-binary-with-reference", CmpEdited(binOriginal, 10), binOriginal});
  if (large) {
    // Literal-heavy data reaches the 65536-symbol block limit; text goes
    // through several blocks and beyond the 32 KiB window.
    c.push_back({"random-ish-70k", CmpText(70000, 11), {}});
    auto noisy = CmpRandomBytes(140000, 12);
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] &= 0x3F;
    c.push_back({"six-bit-noise-140k", noisy, {}});
    c.push_back({"binary-300k", CmpBinary(300000, 13), {}});
    // Blocks of near-random literals, nearly all with codes of one length,
    // take the decoder's two-literals-at-once path.
    auto noise = CmpRandomBytes(90000, 14);
    noise.insert(noise.end(), 30000, 0);
    c.push_back({"random-then-zeros-120k", noise, {}});
    // Text and noise in turns: blocks are cut where matches stop and start,
    // the noise goes into blocks of the flat code, and the last one ends on
    // a part word.
    std::vector<uint8_t> turns;
    for (uint32_t k = 0; k < 3; ++k) {
      auto text = CmpText(20000 + 3000 * k, 16 + k);
      auto plain = CmpRandomBytes(30001 + 7000 * k, 19 + k);
      turns.insert(turns.end(), text.begin(), text.end());
      turns.insert(turns.end(), plain.begin(), plain.end());
    }
    c.push_back({"text-and-noise-in-turns-140k", turns, {}});
    // Text turning into records, without and with a reference much like
    // both, all full of matches: the block is cut where the statistics
    // change, and the chunk after the cut takes its distances (or deltas)
    // into the next block.
    auto textThenRecords = CmpText(60000, 22);
    auto records = CmpBinary(60000, 23);
    textThenRecords.insert(textThenRecords.end(), records.begin(), records.end());
    c.push_back({"text-then-records-120k", textThenRecords, {}});
    auto textThenRecordsAgain = CmpText(40000, 24);
    auto moreRecords = CmpBinary(40000, 25);
    textThenRecordsAgain.insert(textThenRecordsAgain.end(), moreRecords.begin(), moreRecords.end());
    auto likeIt = CmpText(30000, 26);
    auto recordsToo = CmpBinary(30000, 27);
    likeIt.insert(likeIt.end(), recordsToo.begin(), recordsToo.end());
    c.push_back({"text-then-records-with-a-reference-like-both", textThenRecordsAgain, likeIt});
  }
  return c;
}
