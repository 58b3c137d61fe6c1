#pragma once
// The connection layer's notices (event type 35) as the layer posts them:
// the sub-code and size head, then the record's bytes. The chat kit and the
// friends list's kit post the authentication server's friend notices with it.
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Evt/EvtApi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline std::vector<uint8_t> WsConnEventBytes(uint32_t code, const void* record, size_t size) {
  std::vector<uint8_t> data(sizeof(EvtPostBody) + size);
  const EvtPostBody body{code, 0, uint32_t(size)};
  memcpy(data.data(), &body, sizeof body);
  if (size) memcpy(data.data() + sizeof body, record, size);
  return data;
}

// A text field of a record: cut to fit, terminated, the rest zeroed.
template <size_t N>
void WsConnEventUnits(wchar (&dst)[N], const std::u16string& src) {
  memset(dst, 0, sizeof dst);
  memcpy(dst, src.data(), std::min(src.size(), N - 1) * sizeof(wchar));
}
