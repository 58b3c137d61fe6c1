// The cinematic command descriptors, numbered as the script reader's
// commands; commands that share their values share one descriptor.
#include "Net/Proto/CiCommandApi.h"

namespace {

// A command's own value at position `index` (3 and on).
constexpr CiCommandEntry V(uint32_t index, uint32_t field, uint32_t encoding) { return {index, field, encoding}; }

// Entry order is reading order, so the extra byte is taken straight after the command byte
// although its index is 23. With it the prefix is 1 + 1 + 1 + 4 = 7 bytes, without it 6.
#define CI_PREFIX {0, CI_FIELD_COMMAND, CI_ENC_U8}, {23, CI_FIELD_EXTRA, CI_ENC_U8}, \
                  {1, CI_FIELD_TRACK, CI_ENC_U8}, {2, CI_FIELD_TIME, CI_ENC_U32}
// Must close each list: the table keeps bare pointers without a length, so this entry is the one
// thing that stops a walk over the descriptor.
#define CI_END {24, CI_FIELD_END, CI_ENC_END}

// Position tokens are defined at parse time: the command byte, then the token and its point.
constexpr CiCommandEntry kToken3d[] = {{0, CI_FIELD_COMMAND, CI_ENC_U8}, V(3, 19, CI_ENC_U8), V(4, 20, CI_ENC_U32),
                                       V(5, 21, CI_ENC_U32), V(6, 22, CI_ENC_U32), CI_END};
// Like the 3D list this leaves out CI_PREFIX, so a token command has no extra byte, track or time:
// 1 + 1 + 4 + 4 = 10 bytes here, 14 with the third coordinate.
constexpr CiCommandEntry kToken2d[] = {{0, CI_FIELD_COMMAND, CI_ENC_U8}, V(3, 19, CI_ENC_U8), V(4, 20, CI_ENC_U32),
                                       V(5, 21, CI_ENC_U32), CI_END};

// Prefix only, for a command without values of its own. It is still a descriptor: a null pointer
// would make the command invalid instead.
constexpr CiCommandEntry kCiCommandNone[] = {CI_PREFIX, CI_END};
// Field 16 is a shared slot: these lists fill it with a U32, U16 or U8, so its meaning depends on
// the command number.
constexpr CiCommandEntry kU32[] = {CI_PREFIX, V(3, 16, CI_ENC_U32), CI_END};
constexpr CiCommandEntry kU16[] = {CI_PREFIX, V(3, 16, CI_ENC_U16), CI_END};
constexpr CiCommandEntry kU8[] = {CI_PREFIX, V(3, 16, CI_ENC_U8), CI_END};
constexpr CiCommandEntry kU16U8[] = {CI_PREFIX, V(3, 16, CI_ENC_U16), V(4, 17, CI_ENC_U8), CI_END};
constexpr CiCommandEntry kU8U8U16[] = {CI_PREFIX, V(3, 16, CI_ENC_U8), V(4, 17, CI_ENC_U8), V(5, 18, CI_ENC_U16),
                                       CI_END};
// Sounds: the file alone, or a character or token and the file.
constexpr CiCommandEntry kSound[] = {CI_PREFIX, V(3, 16, CI_ENC_U32B), V(4, 17, CI_ENC_U8), CI_END};
// The leading U32 moves the file from field 16 to 17 and the last byte from 17 to 18, compared
// with kSound.
constexpr CiCommandEntry kSoundAt[] = {CI_PREFIX, V(3, 16, CI_ENC_U32), V(4, 17, CI_ENC_U32B), V(5, 18, CI_ENC_U8),
                                       CI_END};
constexpr CiCommandEntry kU16x3[] = {CI_PREFIX, V(3, 16, CI_ENC_U16), V(4, 17, CI_ENC_U16), V(5, 18, CI_ENC_U16),
                                     CI_END};
constexpr CiCommandEntry kU8U32[] = {CI_PREFIX, V(3, 16, CI_ENC_U8), V(4, 17, CI_ENC_U32), CI_END};
constexpr CiCommandEntry kU8U8U32[] = {CI_PREFIX, V(3, 16, CI_ENC_U8), V(4, 17, CI_ENC_U8), V(5, 18, CI_ENC_U32),
                                       CI_END};
// Camera keyframes: orbit, field of view, targets.
constexpr CiCommandEntry kOrbit[] = {CI_PREFIX, V(3, 7, CI_ENC_U16), V(4, 8, CI_ENC_U16), V(5, 9, CI_ENC_U8),
                                     V(6, 10, CI_ENC_U8), CI_END};
// Position and field are independent: the first own value here goes to field 10, the slot that
// kOrbit fills with its fourth.
constexpr CiCommandEntry kOrbitBack[] = {CI_PREFIX, V(3, 10, CI_ENC_U8), CI_END};
constexpr CiCommandEntry kFov[] = {CI_PREFIX, V(3, 11, CI_ENC_U8), V(4, 12, CI_ENC_U8), CI_END};
// Fills field 12 alone, the second of kFov's two slots; field 11 is not read from the script.
constexpr CiCommandEntry kFovBack[] = {CI_PREFIX, V(3, 12, CI_ENC_U8), CI_END};
// Field 14 comes before 13 because the bytes lie that way in the script; sorting the entries by
// field would swap the two values.
constexpr CiCommandEntry kTarget[] = {CI_PREFIX, V(3, 14, CI_ENC_U8), V(4, 13, CI_ENC_U8), CI_END};
constexpr CiCommandEntry kTargetLowered[] = {CI_PREFIX, V(3, 14, CI_ENC_U8), V(4, 13, CI_ENC_U8), V(5, 15, CI_ENC_U8),
                                             CI_END};
constexpr CiCommandEntry kTargetStart[] = {CI_PREFIX, V(3, 13, CI_ENC_U8), CI_END};
constexpr CiCommandEntry kTargetFollow[] = {CI_PREFIX, V(3, 14, CI_ENC_U8), CI_END};
// Texts.
constexpr CiCommandEntry kTextU8[] = {CI_PREFIX, V(3, 16, CI_ENC_TEXT), V(4, 17, CI_ENC_U8), CI_END};
constexpr CiCommandEntry kU32Text[] = {CI_PREFIX, V(3, 16, CI_ENC_U32), V(4, 17, CI_ENC_TEXT), CI_END};
constexpr CiCommandEntry kU32TextText[] = {CI_PREFIX, V(3, 16, CI_ENC_U32), V(4, 17, CI_ENC_TEXT),
                                           V(5, 18, CI_ENC_TEXT), CI_END};
// Texts have no fixed size, so later offsets depend on them: texts of 2 and 0 characters take 6
// and 2 bytes, and the U16 starts 8 bytes after the first one.
constexpr CiCommandEntry kTextTextU16[] = {CI_PREFIX, V(3, 16, CI_ENC_TEXT), V(4, 17, CI_ENC_TEXT),
                                           V(5, 18, CI_ENC_U16), CI_END};
// Characters.
constexpr CiCommandEntry kU32U8U16[] = {CI_PREFIX, V(3, 16, CI_ENC_U32), V(4, 17, CI_ENC_U8), V(5, 18, CI_ENC_U16),
                                        CI_END};
constexpr CiCommandEntry kU32U8[] = {CI_PREFIX, V(3, 16, CI_ENC_U32), V(4, 17, CI_ENC_U8), CI_END};
constexpr CiCommandEntry kU32U32[] = {CI_PREFIX, V(3, 16, CI_ENC_U32), V(4, 17, CI_ENC_U32), CI_END};
constexpr CiCommandEntry kU32x3[] = {CI_PREFIX, V(3, 16, CI_ENC_U32), V(4, 17, CI_ENC_U32), V(5, 18, CI_ENC_U32),
                                     CI_END};
constexpr CiCommandEntry kU32U32U8[] = {CI_PREFIX, V(3, 16, CI_ENC_U32), V(4, 17, CI_ENC_U32), V(5, 18, CI_ENC_U8),
                                        CI_END};
constexpr CiCommandEntry kU8U8[] = {CI_PREFIX, V(3, 16, CI_ENC_U8), V(4, 17, CI_ENC_U8), CI_END};
constexpr CiCommandEntry kU8x3[] = {CI_PREFIX, V(3, 16, CI_ENC_U8), V(4, 17, CI_ENC_U8), V(5, 18, CI_ENC_U8), CI_END};

#undef CI_PREFIX
#undef CI_END

// Turns the rows below into an array indexed by command number. It runs in constant evaluation,
// where a number past the end of the array fails the build.
constexpr CiCommandTableT CiCommandTableInit() {
  // The braces set each slot to null, so numbers that no row names, such as 2 to 7, stay without a
  // descriptor.
  CiCommandTableT t{};
  // Command 0 has no descriptor: a 0 ends a list.
  struct Use {
    const CiCommandEntry* desc;
    // Unused places are zero-filled; the longest row has five numbers.
    uint32_t commands[6];
  };
  // Row order does not matter while each number appears once; a repeated number would silently
  // take the later row's descriptor.
  const Use uses[] = {
      {kU32, {1, 27, 54}},
      {kToken3d, {8}},
      {kToken2d, {9}},
      {kU16, {10, 11, 82, 85}},
      {kU16U8, {12}},
      {kU8U8U16, {13}},
      {kSound, {14, 16, 18}},
      {kSoundAt, {15, 17, 19}},
      {kU16x3, {20}},
      {kU8U32, {21}},
      {kU8U8U32, {22}},
      {kOrbit, {23}},
      {kOrbitBack, {24}},
      {kFov, {25}},
      {kFovBack, {26}},
      {kCiCommandNone, {28}},
      {kTarget, {29, 30}},
      {kTargetLowered, {31}},
      {kTargetStart, {32}},
      {kTargetFollow, {33}},
      {kTextU8, {34}},
      {kU32U8U16, {37}},
      {kU32Text, {40}},
      {kU32TextText, {41}},
      {kU32U8, {44}},
      {kU32U32, {50, 51, 55, 56, 58}},
      {kU32x3, {52, 53}},
      {kU32U32U8, {57}},
      {kTextTextU16, {76}},
      {kU8, {83, 89, 90}},
      {kU8U8, {84}},
      {kU8x3, {86}},
  };
  // The row {1, 27, 54} sets three slots and stops at the zero in its fourth place; the i < 6 test
  // lets a full row do without a zero.
  for (const Use& u : uses)
    for (uint32_t i = 0; i < 6 && u.commands[i]; ++i) t[u.commands[i]] = u.desc;
  return t;
}

}  // namespace

// constinit rejects the build if the table would need code at startup.
constinit const CiCommandTableT CiCommandTable = CiCommandTableInit();

// Null has two sources: 94 is in range but in no row, while 95 fails the bound before the array is
// touched.
const CiCommandEntry* CiCommandGet(uint32_t n) { return n < CI_COMMAND_COUNT ? CiCommandTable[n] : nullptr; }
