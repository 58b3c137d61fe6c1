#pragma once
// Tables and state shared by the preference values and the block coder.
#include "Platform/Pr/PrApi.h"

constexpr uint8_t PR_DEFAULT_DEVICE = 2;  // a boolean whose default the device decides

enum PrRule : uint8_t {
  PR_RULE_RANGE,           // [low, high]; above high becomes low
  PR_RULE_LANGUAGE,        // 0 to 10 and 17, else the user's language; 7 becomes 0
  PR_RULE_AUDIO_LANGUAGE,  // a supported language, else the supported choice
  PR_RULE_MAPPED,          // any; stored for saving through its pairs
};

enum PrDefaultKind : uint8_t {
  PR_DEFAULT_VALUE,
  PR_DEFAULT_LANGUAGE,  // the user's language
  PR_DEFAULT_MAPPED,    // the first pair's stored value
};
// PR_DEFAULT_DEVICE doubles as a number's default kind.

struct PrBoolRow {
  const wchar* name;  // group 2 only: the profile key
  uint16_t tag;
  uint8_t group;
  uint8_t def;  // 0, 1 or PR_DEFAULT_DEVICE
};

struct PrValueRow {
  const wchar* name;
  uint16_t tag;
  uint8_t group;
  uint8_t checked;
  uint8_t rule;
  uint32_t low, high;
  uint8_t defKind;
  uint32_t def;
};

constexpr uint32_t PR_OPTION_MAX_VALUES = 5;
constexpr uint8_t PR_NO_DEVICE_DEFAULT = 0xFF;
struct PrOptionRow {
  const wchar* name;
  uint16_t tag;
  uint8_t count;
  int32_t values[PR_OPTION_MAX_VALUES];
  uint8_t device;  // the PR_DEVICE_* slot of its default, or PR_NO_DEVICE_DEFAULT
  int32_t def;     // a value of the list, when the device does not decide
};

struct PrStringRow {
  const wchar* name;
  uint16_t tag;
  uint8_t group;
  bool ignoreCase;
};

struct PrWindowRow {
  uint16_t tag;
  uint8_t group;
  uint8_t defFlags;
};

extern const PrBoolRow kPrBools[PR_BOOL_COUNT];
extern const PrValueRow kPrValues[PR_VALUE_COUNT];
extern const PrOptionRow kPrOptions[PR_OPTION_COUNT];
extern const PrStringRow kPrStrings[PR_STRING_COUNT];
extern const PrWindowRow kPrWindows[PR_WINDOW_COUNT];

// Ids by tag within each table, -1 where no row has the tag.
constexpr uint32_t PR_TAG_LIMIT = 104;
int PrBoolByTag(uint32_t tag);
int PrValueByTag(uint32_t tag);
int PrWindowByTag(uint32_t tag);

const PrHost& PrGetHost();

// Stores that notify like the public setters; `save` false while a block or
// the profile is applied.
void PrStoreBool(uint32_t id, uint32_t value, bool save);
void PrStoreValue(uint32_t id, uint32_t value, bool save);
void PrStoreString(uint32_t id, const wchar* text, bool save);
void PrStoreWindow(uint32_t id, const PrWindowPlacement* placement, bool save);
void PrStoreKeyMap(const uint32_t* words, bool save);
void PrStoreDefaultWindow(uint32_t id, bool save);
// The stored value of a mapped number whose mapped value is `mapped` (the
// first pair's stored value when none matches); other numbers as they are.
uint32_t PrUnmapValue(uint32_t id, uint32_t mapped);

// Brings a block of an older version up to the current one (into `out`,
// replacing its contents); false when a step fails or none exists.
bool PrConvertBlock(uint32_t group, uint32_t size, const void* bytes, Array<uint8_t>* out);
