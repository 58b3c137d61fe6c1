#pragma once
// A ps_1_1 interpreter in single-precision floats for numeric tests of pixel
// program token streams: tex (the sample comes from the caller), texbem
// (through the caller's sampler), def, the
// arithmetic instructions mov, add, sub, mul, mad, lrp, dp3, dp4 and cnd,
// source modifiers, result shifts and _sat, and the -1..1 range every
// register write keeps. The stream must have passed the validator.
#include <array>
#include <cstdint>
#include <functional>

struct Ps11Vec {
  float v[4] = {0, 0, 0, 0};
  float& operator[](int i) { return v[i]; }
  float operator[](int i) const { return v[i]; }
};

struct Ps11Io {
  std::array<Ps11Vec, 4> samples{};    // what tex t0..t3 read
  std::array<Ps11Vec, 2> colours{};    // v0, v1
  std::array<Ps11Vec, 8> constants{};  // before the program's defs
  Ps11Vec result;                      // r0 at the end
  // texbem t(d), t(s) reads sample(d, u, v) at the stage's coordinates
  // (already divided, for a projected stage) moved by its 2 x 2 bump matrix
  // (m00, m01, m10, m11) times t(s).xy; without a sampler it fails the run.
  std::array<Ps11Vec, 4> coords{};
  std::array<Ps11Vec, 4> bump{};
  std::function<Ps11Vec(uint32_t stage, float u, float v)> sample;
};

// Runs the stream once; false on an instruction it does not know.
bool Ps11Run(const uint32_t* tokens, uint32_t count, Ps11Io& io);
