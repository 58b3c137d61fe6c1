#pragma once
// The bytes of an input-method event as the input layer posts it: header
// words, then 16-bit text, then trailing words (clause runs).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline std::vector<uint8_t> FrImeEventBytes(const std::vector<uint32_t>& head, const std::u16string& text,
                                            const std::vector<uint32_t>& tail = {}) {
  std::vector<uint8_t> out(head.size() * 4 + text.size() * 2 + tail.size() * 4);
  std::memcpy(out.data(), head.data(), head.size() * 4);
  if (!text.empty()) std::memcpy(out.data() + head.size() * 4, text.data(), text.size() * 2);
  if (!tail.empty()) std::memcpy(out.data() + head.size() * 4 + text.size() * 2, tail.data(), tail.size() * 4);
  return out;
}
