#pragma once
// A writer of material images in the renderer's own format, for modules that
// build their materials at run time: little-endian words, relative offsets
// that count from their own field, chunks and offset tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct GrMatImageWriter {
  std::vector<uint8_t> b;

  size_t Put(uint32_t v) {
    const size_t at = b.size();
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return at;
  }
  size_t Reserve(size_t n) {
    const size_t at = b.size();
    b.resize(at + n, 0);
    return at;
  }
  void Set(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  }
  // The field at `field` points at `target`, counted from the field itself.
  void Rel(size_t field, size_t target) { Set(field, uint32_t(int64_t(target) - int64_t(field))); }
  size_t Words(const uint32_t* w, size_t n) {
    const size_t at = b.size();
    for (size_t i = 0; i < n; ++i) Put(w[i]);
    return at;
  }
  // A string with its terminating zero.
  size_t Text(const char* s) {
    const size_t at = b.size();
    b.insert(b.end(), s, s + std::strlen(s) + 1);
    return at;
  }
  // A chunk: id, length, then what `fill` writes.
  template <typename Fill>
  void Chunk(uint32_t id, Fill&& fill) {
    Put(id);
    const size_t length = Reserve(4);
    fill();
    Set(length, uint32_t(b.size() - length - 4));
  }
  // A table of relative offsets to `count` records of `bytes` fixed bytes;
  // `fill(record, i)` writes each.
  template <typename Fill>
  size_t Table(size_t count, size_t bytes, Fill&& fill) {
    const size_t table = Reserve(4 * count);
    for (size_t i = 0; i < count; ++i) {
      const size_t rec = Reserve(bytes);
      Rel(table + 4 * i, rec);
      fill(rec, i);
    }
    return table;
  }
};
