#pragma once
// A vs_1_1 interpreter in single-precision floats for numeric tests of
// vertex shader token streams: every arithmetic and matrix instruction of
// vs_1_1, def, dcl, and constants read relative to a0.x.
// The stream must have passed the validator.
#include "Base/rtl/BaseTypesApi.h"

#include <array>
#include <vector>

struct Vs11Vec {
  float v[4] = {0, 0, 0, 0};
  float& operator[](int i) { return v[i]; }
  float operator[](int i) const { return v[i]; }
};

struct Vs11Io {
  std::array<Vs11Vec, 16> inputs{};
  std::vector<Vs11Vec> constants = std::vector<Vs11Vec>(256);
  // Outputs.
  Vs11Vec pos, fog;
  std::array<Vs11Vec, 2> colours{};
  std::array<Vs11Vec, 8> texcoords{};
  uint32_t written = 0;   // bit 0 oPos, 1 oFog, 2-3 oD, 4-11 oT
};

// How mov a0.x turns a float into a register offset.
enum class Vs11AddressRounding { Nearest, Floor };

// Runs the stream once; false on an instruction it does not know or an
// address outside the constants.
bool Vs11Run(const uint32_t* tokens, uint32_t count, Vs11Io& io,
             Vs11AddressRounding rounding = Vs11AddressRounding::Nearest);
