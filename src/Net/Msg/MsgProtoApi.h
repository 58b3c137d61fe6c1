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
