// The default key bindings and the names of keys.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Pr/PrApi.h"

#include <cstring>

namespace {

constexpr uint32_t kKeyLast = 297;
constexpr uint32_t kEightGroup = 8;  // index of the eight-key groups' text

// Numbered keys: codes first-last show code - base as parameter 1.
struct NumberedRange {
  uint32_t first, last, base, group;
};
constexpr NumberedRange kLow[] = {{32, 43, 31, 0}, {95, 104, 95, 1}, {107, 111, 106, 2}};
constexpr NumberedRange kHigh[] = {{129, 132, 128, 3}, {150, 157, 149, 4}, {198, 201, 189, 5},
                                   {164, 171, 163, 6}, {180, 181, 179, 7}};
// Seven groups of eight keys each.
constexpr uint32_t kEightFirsts[7] = {229, 237, 245, 262, 270, 278, 286};

template <size_t N>
const wchar* Numbered(const NumberedRange (&ranges)[N], uint32_t code) {
  for (const NumberedRange& r : ranges) {
    if (code >= r.first && code <= r.last) return TextFormatId(kConstKeyGroups[r.group], 1, code - r.base, 0);
  }
  return nullptr;
}

const wchar* ExtName(uint32_t code) {
  if (const wchar* text = Numbered(kHigh, code)) return text;
  for (uint32_t g = 0; g < 7; ++g) {
    if (code >= kEightFirsts[g] && code < kEightFirsts[g] + 8) {
      return TextFormatId(kConstKeyGroups[kEightGroup], 1, code - kEightFirsts[g] + 1, 2, g + 1, 0);
    }
  }
  return TextFromId(kConstKeyPlain[code]);
}

// The preferences' key map starts from these bindings, and an account's
// stored map lists only where it differs from them: without them both would
// start from zeros, and applying an account's block would unbind every key.
static_assert(CONST_KEY_ACTION_COUNT == PR_KEYMAP_WORDS);
struct ConstKeyPrInit {
  ConstKeyPrInit() {
    PrSetHostGetDefaultKeyMap(
        [](uint32_t* words) { std::memcpy(words, kConstDefaultKeyMap, sizeof kConstDefaultKeyMap); });
  }
} s_constKeyPrInit;

}  // namespace

const uint32_t* ConstGetDefaultKeyMap() { return kConstDefaultKeyMap; }

const wchar* ConstGetActionDescription(uint32_t action) {
  EDASSERTMSG(action >= 128 && action <= kKeyLast, "ConstGetActionDescription: not a game action");
  return TextFromId(kConstActionDescriptions[action - 128]);
}

const wchar* ConstGetKeyName(uint32_t code) {
  EDASSERT(code <= kKeyLast);
  if (code >= 128) return ExtName(code);
  if (code < 117 && (code < 91 || code > 106)) {
    const uint32_t ch = OsInputKeyChar(code);
    if (ch > 32 && ch != 127 && ch <= 0xFFFF) {
      const wchar text[2] = {wchar(ch), 0};
      return TextFormatId(8, 7, text, 0);
    }
  }
  if (code < 117) {
    if (const wchar* text = Numbered(kLow, code)) return text;
  }
  return TextFromId(kConstKeyPlain[code]);
}

const wchar* ConstGetExtKeyName(uint32_t code) {
  EDASSERT(code >= 128 && code <= kKeyLast);
  return ExtName(code);
}
