#pragma once
// A small assembler for sound scripts: instructions are appended in order
// (labels patch forward jumps), names go into the UTF-16 name table, and
// File() wraps both into a chunked file of type 8 with the content builder.
// No GoogleTest: the fuzz target's seed tool may use it too.
#include "Engine/Sound/SndScriptApi.h"
#include "support/content/Content.h"

#include <cstdint>
#include <string>
#include <vector>

class SndScriptAsm {
 public:
  SndScriptAsm& Op(SndScriptOp op) {
    code.push_back(op);
    return *this;
  }
  SndScriptAsm& Push(int32_t value) {
    Op(OpPushInt);
    for (int i = 0; i < 4; ++i) code.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    return *this;
  }
  SndScriptAsm& Load(uint8_t var) { return Op(OpLoadVar).Byte(var); }
  SndScriptAsm& Store(uint8_t var) { return Op(OpStoreVar).Byte(var); }
  // A jump (OpJump, OpJumpIfZero, OpJumpIfNonZero) to a byte offset.
  SndScriptAsm& Jump(SndScriptOp op, uint16_t target) {
    return Op(op).Byte(uint8_t(target)).Byte(uint8_t(target >> 8));
  }
  // Pushes the values in order (the last one ends on top), then the opcode.
  SndScriptAsm& Call(SndScriptOp op, std::vector<int32_t> values) {
    for (int32_t v : values) Push(v);
    return Op(op);
  }
  SndScriptAsm& Wait(int32_t ms) { return Call(OpWait, {ms}); }
  SndScriptAsm& Byte(uint8_t b) {
    code.push_back(b);
    return *this;
  }
  uint16_t Here() const { return uint16_t(code.size()); }

  // The name's index in the table.
  int32_t Name(const std::u16string& name) {
    names.push_back(name);
    return int32_t(names.size() - 1);
  }
  // The name table: every name with its terminator.
  ContentBytes NameChunk() const {
    ContentBytes out;
    for (const std::u16string& n : names) {
      for (char16_t ch : n) AddChar(&out, ch);
      AddChar(&out, 0);
    }
    return out;
  }
  ContentBytes File() const { return FileOf(NameChunk(), code); }
  static ContentBytes FileOf(const ContentBytes& nameChunk, const ContentBytes& codeChunk) {
    return ContentRiffChunks(SND_SCRIPT_FILE_TYPE, {{SND_SCRIPT_CHUNK_NAMES, nameChunk},
                                                    {SND_SCRIPT_CHUNK_CODE, codeChunk}});
  }
  static void AddChar(ContentBytes* out, char16_t ch) {
    out->push_back(uint8_t(ch));
    out->push_back(uint8_t(ch >> 8));
  }

  ContentBytes code;
  std::vector<std::u16string> names;
};
