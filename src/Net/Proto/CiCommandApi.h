#pragma once
// What follows each command byte of a cinematic script: one descriptor per
// command number, a list of entries {index, field, encoding} ended by the
// entry of field CI_FIELD_END. The script reader reads each entry's value
// with its encoding and stores it in the command record's slot of the field.
#include "Base/rtl/BaseTypesApi.h"

#include <array>

constexpr uint32_t CI_COMMAND_COUNT = 95;  // command numbers 0 to 94

// Encodings of a value in the script; multi-byte values are little-endian.
enum : uint32_t {
  CI_ENC_U8 = 0,
  CI_ENC_U16 = 1,
  CI_ENC_U32 = 2,
  CI_ENC_TEXT = 3,  // zero-terminated 16-bit characters inline in the script
  CI_ENC_U32B = 4,  // read as CI_ENC_U32
  CI_ENC_END = 5,
};

// Fields every command may begin with: the command byte, the extra byte
// (present only when the script's first byte is non-zero), track and time
// (milliseconds). Fields 7 to 22 are the command's own values.
enum : uint32_t {
  CI_FIELD_COMMAND = 0,
  CI_FIELD_TRACK = 1,
  CI_FIELD_TIME = 2,
  CI_FIELD_EXTRA = 23,
  CI_FIELD_END = 24,
};

struct CiCommandEntry {
  uint32_t index;  // position among the command's values; the reader ignores it
  uint32_t field;
  uint32_t encoding;
};

using CiCommandTableT = std::array<const CiCommandEntry*, CI_COMMAND_COUNT>;

// The table (null for a command without a descriptor), filled at compile
// time: static initialisers may read it.
extern const CiCommandTableT CiCommandTable;

// The descriptor of command n, or null when it has none or n is above 94: the
// number comes from a script the server sent, which is then invalid.
const CiCommandEntry* CiCommandGet(uint32_t n);
