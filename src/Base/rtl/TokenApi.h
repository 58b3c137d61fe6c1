#pragma once
// Token tables (case-insensitive names to ids and back), the character
// classes of the name and chat checks, ASCII case mapping, RGB and HSL
// colours, and the step-by-step upgrade of versioned records.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <new>

// ---- Named entries ------------------------------------------------------------

// Base of named entries (profile sections and keys): an own copy of the name,
// compared without regard to A-Z case.
class TokenKey {
 public:
  explicit TokenKey(const wchar* name);
  // No name yet: the key reads as the empty name.
  TokenKey() : m_name(nullptr) {}
  ~TokenKey();
  TokenKey(const TokenKey&) = delete;
  TokenKey& operator=(const TokenKey&) = delete;

  const wchar* Name() const { return m_name ? m_name : u""; }

 private:
  wchar* m_name;
};
// Starts a key without a name in storage that holds no key yet.
inline TokenKey* TokenKeyInit(void* storage) { return ::new (storage) TokenKey(); }
bool TokenKeyEquals(const TokenKey& key, const wchar* name);

// ---- Token tables -------------------------------------------------------------

struct TokenPair {
  const wchar* token;  // not copied: must outlive the table
  int32_t id;
};

struct TokenSlot {
  const wchar* token;  // null: empty slot
  int32_t id;
  uint32_t hash;
  uint32_t length;
};

struct TokenIdSlot {
  const wchar* token;  // null: empty slot
  int32_t id;
};

struct TokenTable {
  uint32_t size = 0;  // 2 x token count, rounded up to a power of two
  uint32_t mask = 0;
  uint32_t shortest = 0;  // length of the shortest token: the hashed prefix
  Array<TokenSlot> tokens;
  Array<TokenIdSlot> ids;
};

// Fills the table from `count` pairs (a count of 0 or an empty token is a
// programming error). Building again replaces the previous contents.
void TokenTableBuild(TokenTable* table, uint32_t count, const TokenPair* pairs);
// 1 and the id when the whole string equals a token (A-Z case ignored);
// else 0 and id -1.
int TokenTableLookup(const TokenTable* table, const wchar* text, int32_t* id);
// 1 and the id when the text at *cursor starts with a token, moving the
// cursor past it; else 0 and id -1. The first token in probe order that
// starts the text answers, so a table should hold no token that begins another.
int TokenTableFind(const TokenTable* table, const wchar** cursor, int32_t* id);
// The token of an id, or null.
const wchar* TokenTableGetToken(const TokenTable* table, int32_t id);

// ---- Character classes ---------------------------------------------------------

constexpr uint32_t CHAR_RANGE_COUNT = 17;
constexpr uint32_t CHAR_CJK_FIRST = 0x4E00;
constexpr uint32_t CHAR_CJK_LAST = 0x9FA5;

// Letters of the accepted scripts: A-Z, a-z, Latin-1 and Latin Extended-A
// (0x00C0-0x017F), Greek and Cyrillic, kana, Bopomofo, Hangul, ideographs,
// full-width A-Z and a-z.
int CharIsLetter(wchar c);
// The number (0 to 16) of the character range holding c, or -1.
int CharRangeIndex(wchar c);
// The class bits of an ideograph U+4E00 to U+9FA5; 0 for any other character.
// Bits: 0x01 Korean KS X 1001 hanja, 0x02 Korean educational hanja, 0x04 and
// 0x08 Japanese JIS X 0208 levels 1 and 2, 0x10 traditional Chinese frequent
// set, 0x40 simplified Chinese GB 2312, 0x80 every other ideograph.
uint8_t CharCjkInfo(wchar c);
wchar CharToUpperAscii(wchar c);
wchar CharToLowerAscii(wchar c);

// ---- Colours ----------------------------------------------------------------------

// Each channel of the n colours (3 bytes each) averaged toward 255: 255 minus
// the floor of the mean of (255 - channel), so the mean rounded up. n must not be 0.
void RgbAverage(uint32_t n, const uint8_t (*colors)[3], uint8_t out[3]);
// Channels 0 to 1. Hue 0 to 1; a grey has hue and saturation 0.
void RgbToHsl(float* hue, float* saturation, float red, float green, float blue, float* lightness);
void HslToRgb(float* red, float* green, float hue, float saturation, float lightness, float* blue);

// ---- Versioned records -------------------------------------------------------------

// Turns a record of version v into one of version v + 1 written to `out`
// (empty on entry); nonzero on success.
using DataUpgradeStep = int (*)(uint32_t size, const void* data, uintptr_t extra, Array<uint8_t>* out);

// Runs steps[from] ... steps[to - 1] in turn, each on the previous result,
// and stops early at a missing or failing step. `steps` holds at least `to`
// entries. The last record made lands in `out`; the version reached is
// returned (callers compare it with `to`). When the first step is missing
// `out` is left as it was; when it fails `out` is left empty.
uint32_t DataUpgrade(uint32_t size, const void* data, uint32_t from, uint32_t to,
                     const DataUpgradeStep* steps, uintptr_t extra, Array<uint8_t>* out);
