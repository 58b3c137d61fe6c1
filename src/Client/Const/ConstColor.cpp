// Team colours and the colour records of packed colour pairs.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

namespace {

// Teams above 7 share team 7's row; team 0 is no team.
uint32_t TeamRow(uint32_t team) {
  EDASSERT(team != 0);
  // Team 3 reads row 2; team 9 reads row 6, the last of the seven.
  return team > 7 ? 6 : team - 1;
}

}  // namespace

uint32_t ConstGetTeamColor(uint32_t team) { return kConstTeamColors[TeamRow(team)][0]; }

uint32_t ConstGetTeamColor2(uint32_t team) { return kConstTeamColors[TeamRow(team)][1]; }

uint32_t ConstGetTeamNameId(uint32_t team) {
  EDASSERT(team != 0);
  // Names have an eighth entry where colours do not, so team 7 reads entry 6 and team 8 or above
  // reads entry 7.
  return kConstTeamNames[team > 7 ? 7 : team - 1];
}

const ConstColorRecord* ConstGetColor(uint32_t team) {
  return &kConstTeamColorRecords[TeamRow(team)];
}

// The first value takes the high four bits: 3 and 5 pack to 53, which ConstUnpackColorPair splits
// back into 3 and 5.
uint32_t ConstPackColorPair(uint32_t a, uint32_t b) {
  EDASSERT(a < 16 && b < 16);
  return a * 16 + b;
}

void ConstUnpackColorPair(uint32_t code, uint32_t* a, uint32_t* b) {
  EDASSERT(code < 256);
  *a = code / 16;
  *b = code % 16;
}

ConstColorRecord ConstColorRecordOfPair(uint32_t a, uint32_t b) {
  EDASSERT(a < 16 && b < 16);
  const float low = kConstPairBounds[a][0];
  const float high = kConstPairBounds[a][1];
  ConstColorRecord rec;
  // b slides this value from low at 0 to high at 15; the other four depend on a alone.
  rec.v[0] = low + (high - low) * float(b) / 15.0f;
  for (int i = 0; i < 4; ++i) rec.v[1 + i] = kConstPairWords[a][i];
  return rec;
}

ConstColorRecord ConstGetColorRecord(uint32_t code) {
  uint32_t a, b;
  ConstUnpackColorPair(code, &a, &b);
  return ConstColorRecordOfPair(a, b);
}

void ConstColorBytesToAdjust(uint8_t hue, uint8_t saturation, uint8_t value, float out[3]) {
  const int32_t h = static_cast<int8_t>(hue);
  // Hue counts hundredths of a turn, and a negative one is moved up by a whole turn: byte 231 is
  // -25, becomes 75 and gives about 4.71 radians.
  out[0] = static_cast<float>(h < 0 ? h + 100 : h) * 0.06283186f;
  // A signed percentage becomes a factor around 1: byte 206 is -50 and gives 0.5.
  out[1] = static_cast<float>(static_cast<int8_t>(saturation)) * 0.01f + 1.0f;
  out[2] = static_cast<float>(static_cast<int8_t>(value)) * 0.01f + 1.0f;
}
