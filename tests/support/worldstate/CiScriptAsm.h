#pragma once
// A small assembler of cinematic scripts for tests and fuzz seeds: the flag
// byte, then commands written as a header (id, group byte when the flag is
// set, scene, time in milliseconds) and operands in stream order.
//
//   CiScriptAsm s;                       // flag 0: no group bytes
//   s.Cmd(10, /*scene*/ 0, /*ms*/ 500).U16(250);
//   s.Token3d(4, 10, 20, 30);            // command 8, no header
//   CiCliScriptValidate(&cin, s.Data(), s.Size());
#include <cstdint>
#include <string>
#include <vector>

class CiScriptAsm {
 public:
  explicit CiScriptAsm(uint8_t flag = 0) : flag_(flag) { bytes_.push_back(flag); }

  CiScriptAsm& Cmd(uint8_t id, uint8_t scene, uint32_t ms, uint8_t group = 0) {
    U8(id);
    if (flag_) U8(group);
    U8(scene);
    return U32(ms);
  }
  CiScriptAsm& U8(uint32_t v) {
    bytes_.push_back(uint8_t(v));
    return *this;
  }
  CiScriptAsm& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  CiScriptAsm& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  // A string with its terminator (`terminate` false leaves it off).
  CiScriptAsm& Str(const std::u16string& s, bool terminate = true) {
    for (char16_t c : s) U16(c);
    if (terminate) U16(0);
    return *this;
  }
  // Commands 8 and 9: position tokens.
  CiScriptAsm& Token3d(uint8_t token, int32_t x, int32_t y, int32_t z) {
    return U8(8).U8(token).U32(uint32_t(x)).U32(uint32_t(y)).U32(uint32_t(z));
  }
  CiScriptAsm& Token2d(uint8_t token, int32_t x, int32_t y) { return U8(9).U8(token).U32(uint32_t(x)).U32(uint32_t(y)); }

  const uint8_t* Data() const { return bytes_.data(); }
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  uint8_t flag_;
  std::vector<uint8_t> bytes_;
};
