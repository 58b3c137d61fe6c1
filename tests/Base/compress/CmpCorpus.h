#pragma once
// Inputs for the compressor's tests: each shows a different kind of data.
#include <cstdint>
#include <string>
#include <vector>

struct CmpCorpusItem {
  std::string name;
  std::vector<uint8_t> data;
  std::vector<uint8_t> reference;  // empty: none
};

// Deterministic pseudo-random bytes.
std::vector<uint8_t> CmpRandomBytes(size_t size, uint32_t seed);
// English-like text built from a word list.
std::vector<uint8_t> CmpText(size_t size, uint32_t seed);
// Structured binary: records with counters, floats and small fields.
std::vector<uint8_t> CmpBinary(size_t size, uint32_t seed);
// A copy with scattered edits, insertions and deletions.
std::vector<uint8_t> CmpEdited(const std::vector<uint8_t>& original, uint32_t seed);

// The round-trip corpus; `large` adds the inputs around and beyond one block.
std::vector<CmpCorpusItem> CmpCorpus(bool large);
