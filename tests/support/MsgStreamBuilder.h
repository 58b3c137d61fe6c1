#pragma once
// Messages of a format with every count, text and repeat chosen at its low
// end, its high end or at random, in both record layouts: the sender's (a
// group reserves its maximum) and the receiver's (only the repeats sent).
// No test framework here: benchmarks and fuzz targets use it too.
#include "Net/Msg/MsgApi.h"

#include <algorithm>
#include <cstring>
#include <vector>

enum class MsgPick { kLow, kHigh, kRandom };

struct MsgBuiltRecord {
  std::vector<uint8_t> sent;      // for MsgConnSendPacked
  std::vector<uint8_t> received;  // what the handler sees
};

// `next` returns 32 random bits.
template <typename Next>
MsgBuiltRecord MsgBuildRecord(const uint32_t* format, uint32_t words, MsgPick pick, Next&& next) {
  MsgBuiltRecord out;
  std::vector<uint8_t>& rec = out.received;
  auto put = [&rec](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    rec.insert(rec.end(), b, b + n);
  };
  // 0 .. top inclusive.
  auto choose = [&](uint32_t top) -> uint32_t {
    if (pick == MsgPick::kLow) return 0;
    if (pick == MsgPick::kHigh) return top;
    return next() % (top + 1);
  };
  put(&format[0], 4);
  uint32_t countShift = 0, count = 0, countMax = 0;
  size_t groupData = 0;
  uint32_t repeats = 0, groupMax = 0;
  bool grouped = false;
  for (uint32_t i = 1; i < words; ++i) {
    const uint32_t code = format[i], param = MsgFieldParam(code), type = MsgFieldType(code);
    switch (type) {
      case MSG_FIELD_DWORD:
      case MSG_FIELD_FLOAT:
      case MSG_FIELD_VEC2:
      case MSG_FIELD_VEC3: {
        const uint32_t n = type <= MSG_FIELD_FLOAT ? 1 : type;
        for (uint32_t k = 0; k < n; ++k) {
          const uint32_t v = next();
          put(&v, 4);
        }
        break;
      }
      case MSG_FIELD_INT:
      case MSG_FIELD_INT_ALT: {
        const uint32_t v = param >= 4 ? next() : next() & ((1u << (8 * param)) - 1);
        put(&v, 4);
        break;
      }
      case MSG_FIELD_BYTES:
      case MSG_FIELD_BYTES_ALT:
        for (uint32_t k = 0; k < param; ++k) rec.push_back(uint8_t(next()));
        break;
      case MSG_FIELD_STRING: {
        const uint32_t len = choose(param - 1);  // at most m - 1 characters
        for (uint32_t k = 0; k < param; ++k) {
          const char16_t c = k < len ? char16_t(0x20 + next() % 0xD000) : 0;
          put(&c, 2);
        }
        break;
      }
      case MSG_FIELD_COUNT:
        countShift = MsgFieldNibble(code);
        countMax = param;
        count = choose(param);
        put(&count, 4);
        break;
      case MSG_FIELD_ARRAY:
      case MSG_FIELD_ARRAY_ALT: {
        const size_t used = size_t{count} << countShift, slot = size_t{countMax} << countShift;
        for (size_t k = 0; k < slot; ++k) rec.push_back(k < used ? uint8_t(next()) : 0);
        break;
      }
      case MSG_FIELD_GROUP:
        repeats = choose(param);
        groupMax = param;
        put(&repeats, 4);
        if (repeats == 0) {
          out.sent = rec;
          return out;
        }
        grouped = true;
        groupData = rec.size();
        break;
      default:
        break;
    }
    // The group's fields run once per repeat.
    if (grouped && i == words - 1 && repeats > 1) {
      --repeats;
      i = uint32_t(std::find_if(format + 1, format + words,
                                [](uint32_t c) { return MsgFieldType(c) == MSG_FIELD_GROUP; }) -
                   format);
    }
  }
  out.sent = rec;
  if (grouped) {
    // The sender's record reserves every repeat the group allows.
    uint32_t got = 0;
    std::memcpy(&got, rec.data() + groupData - 4, 4);
    const size_t element = (rec.size() - groupData) / got;
    out.sent.resize(groupData + element * groupMax, 0);
  }
  return out;
}

// A copy of the record the parser wrote, with the slot bytes past a text's
// terminator and past an array's count zeroed: the parser leaves those as
// they were, and no handler reads them.
inline std::vector<uint8_t> MsgReceivedCopy(const uint32_t* format, uint32_t words, const uint8_t* record) {
  std::vector<uint8_t> out;
  auto copy = [&](size_t n, size_t used) {
    const size_t at = out.size();
    out.insert(out.end(), record + at, record + at + n);
    std::fill(out.begin() + long(at + used), out.end(), 0);
  };
  copy(4, 4);
  uint32_t countShift = 0, countMax = 0, count = 0;
  uint32_t repeats = 0;
  uint32_t groupAt = 0;
  for (uint32_t i = 1; i < words; ++i) {
    const uint32_t code = format[i], param = MsgFieldParam(code), type = MsgFieldType(code);
    switch (type) {
      case MSG_FIELD_DWORD:
      case MSG_FIELD_FLOAT:
      case MSG_FIELD_INT:
      case MSG_FIELD_INT_ALT: copy(4, 4); break;
      case MSG_FIELD_VEC2: copy(8, 8); break;
      case MSG_FIELD_VEC3: copy(12, 12); break;
      case MSG_FIELD_BYTES:
      case MSG_FIELD_BYTES_ALT: copy(param, param); break;
      case MSG_FIELD_STRING: {
        size_t len = 0;
        const uint8_t* p = record + out.size();
        while (len < param && (p[2 * len] | p[2 * len + 1])) ++len;
        copy(2 * size_t{param}, 2 * len);
        break;
      }
      case MSG_FIELD_COUNT:
        countShift = MsgFieldNibble(code);
        countMax = param;
        std::memcpy(&count, record + out.size(), 4);
        copy(4, 4);
        break;
      case MSG_FIELD_ARRAY:
      case MSG_FIELD_ARRAY_ALT: copy(size_t{countMax} << countShift, size_t{count} << countShift); break;
      case MSG_FIELD_GROUP:
        std::memcpy(&repeats, record + out.size(), 4);
        copy(4, 4);
        if (repeats == 0) return out;
        groupAt = i;
        break;
      default: break;
    }
    if (groupAt && i == words - 1 && repeats > 1) {
      --repeats;
      i = groupAt;
    }
  }
  return out;
}
