#pragma once
// What the code made from protocol tables (tools/msg_proto.py) builds on:
// readers of message record slots and the row descriptions.
#include "Net/Msg/MsgApi.h"

#include <cstring>

// A point built by a handler from a VEC2 field and the integer after it.
struct MsgPoint {
  float x;
  float y;
  uint32_t layer;
  uint32_t zero;
};
static_assert(sizeof(MsgPoint) == 16);

// Record slots sit at any byte offset: read them by copy.
inline const uint8_t* MsgRecAt(const uint8_t* rec, uint32_t offset) { return rec + offset; }
inline uint32_t MsgRecU32(const uint8_t* rec, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, rec + offset, 4);
  return v;
}
inline float MsgRecFloat(const uint8_t* rec, uint32_t offset) {
  float v;
  std::memcpy(&v, rec + offset, 4);
  return v;
}
// Built for the duration of one call.
struct MsgRecPoint {
  MsgRecPoint(const uint8_t* rec, uint32_t vec2Offset, uint32_t layerOffset)
      : p{MsgRecFloat(rec, vec2Offset), MsgRecFloat(rec, vec2Offset + 4), MsgRecU32(rec, layerOffset), 0} {}
  const MsgPoint* Ptr() const { return &p; }
  MsgPoint p;
};
// A slot that the client reads as N values of T, copied for the duration of
// one call into storage aligned for T.
template <typename T, uint32_t N>
struct MsgRecCopy {
  MsgRecCopy(const uint8_t* rec, uint32_t offset) { std::memcpy(v, rec + offset, sizeof(v)); }
  const T* Ptr() const { return v; }
  T v[N];
};
// A group passed whole, copied so: its repeat count and the repeats the
// record holds (at most Max of Words words each).
template <uint32_t Max, uint32_t Words>
struct MsgRecGroupCopy {
  MsgRecGroupCopy(const uint8_t* rec, uint32_t offset) {
    uint32_t repeats;
    std::memcpy(&repeats, rec + offset, 4);
    std::memcpy(v, rec + offset, 4 * (1 + size_t(repeats < Max ? repeats : Max) * Words));
  }
  const uint32_t* Ptr() const { return v; }
  uint32_t v[1 + Max * Words];
};
template <uint32_t N>
struct MsgRecWords {
  uint32_t w[N];
  const uint32_t* Ptr() const { return w; }
};

// One table row: its format (the field codes give each field's kind and
// bounds) and where it is written.
struct MsgRowDesc {
  uint32_t id;
  uint32_t incoming;  // 1: server to client
  const uint32_t* format;
  uint32_t words;
  const char* target;  // handler or sender
  uint32_t line;       // in the table
};
