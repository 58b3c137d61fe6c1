#pragma once
// Calls recorded by the fakes made from protocol tables: each argument by
// value (texts as text, arrays and records by their contents), never an
// address. No test framework here: benchmarks and fuzz targets use it too.
#include "Base/rtl/BaseTypesApi.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct MsgRecordedArg {
  enum Kind { kU32, kFloat, kText, kBytes, kWords, kFloats, kNull } kind = kU32;
  uint32_t u32 = 0;
  float f = 0;
  std::u16string text;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> words;
  std::vector<float> floats;
};

// The next number of a process-wide count of recorded calls: tests that
// watch several recorders merge their logs in call order by it.
// Atomic: fakes may record on other threads than the test's.
inline uint64_t MsgRecordedNextOrder() {
  static std::atomic<uint64_t> next{0};
  return ++next;
}

struct MsgRecordedCall {
  std::string op;
  std::vector<MsgRecordedArg> args;
  uint64_t order = MsgRecordedNextOrder();

  MsgRecordedArg& Push(MsgRecordedArg::Kind kind) {
    args.emplace_back();
    args.back().kind = kind;
    return args.back();
  }
  void AddU32(uint32_t v) { Push(MsgRecordedArg::kU32).u32 = v; }
  void AddFloat(float v) { Push(MsgRecordedArg::kFloat).f = v; }
  void AddNull(const void* p) { Push(MsgRecordedArg::kNull).u32 = p ? 1u : 0u; }
  // A text of at most `max` characters with its terminator. Record slots
  // have no alignment: characters are copied, not dereferenced. A null text
  // is recorded as null, not as an empty one.
  void AddText(const wchar* s, size_t max) {
    if (!s) return AddNull(s);
    MsgRecordedArg& arg = Push(MsgRecordedArg::kText);
    for (size_t n = 0; s && n < max; ++n) {
      wchar c;
      std::memcpy(&c, reinterpret_cast<const uint8_t*>(s) + 2 * n, 2);
      if (!c) break;
      arg.text.push_back(c);
    }
  }
  // An 8-bit text, recorded as text (each byte one character).
  void AddTextA(const char* s, size_t max) {
    if (!s) return AddNull(s);
    MsgRecordedArg& arg = Push(MsgRecordedArg::kText);
    for (size_t n = 0; n < max && s[n]; ++n) arg.text.push_back(char16_t(uint8_t(s[n])));
  }
  void AddBytes(const void* p, size_t n) {
    Push(MsgRecordedArg::kBytes);
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (b) args.back().bytes.assign(b, b + n);
  }
  void AddWords(const uint32_t* p, size_t n) {
    Push(MsgRecordedArg::kWords);
    for (size_t i = 0; p && i < n; ++i) {
      uint32_t w;
      std::memcpy(&w, p + i, 4);
      args.back().words.push_back(w);
    }
  }
  void AddFloats(const float* p, size_t n) {
    Push(MsgRecordedArg::kFloats);
    for (size_t i = 0; p && i < n; ++i) {
      float v;
      std::memcpy(&v, p + i, 4);
      args.back().floats.push_back(v);
    }
  }
};

struct MsgCallLog {
  std::vector<MsgRecordedCall> list;
  MsgRecordedCall& Add(const char* op) {
    list.push_back({op, {}});
    return list.back();
  }
};

// A call as one line: the operation, then each argument after a space
// (numbers, floats by %g, "ptr" or "null" for a recorded pointer).
inline std::string MsgRecordedText(const MsgRecordedCall& c) {
  std::string s = c.op;
  char buf[32];
  for (const MsgRecordedArg& a : c.args) {
    buf[0] = 0;
    if (a.kind == MsgRecordedArg::kU32) snprintf(buf, sizeof buf, " %u", a.u32);
    if (a.kind == MsgRecordedArg::kNull) snprintf(buf, sizeof buf, a.u32 ? " ptr" : " null");
    if (a.kind == MsgRecordedArg::kFloat) snprintf(buf, sizeof buf, " %g", double(a.f));
    if (a.kind == MsgRecordedArg::kFloats) {
      for (float f : a.floats) {
        snprintf(buf, sizeof buf, " %g", double(f));
        s += buf;
      }
      continue;
    }
    s += buf;
  }
  return s;
}
