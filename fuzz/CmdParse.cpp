// The command parser over arbitrary 16-bit text with the program's kind of
// table plus positional rows. Response files are left out (an '@' becomes
// 'a'): they would read files named by the input.
#include "Base/rtl/CmdApi.h"

#include "Base/rtl/StrApi.h"

#include <cstdlib>
#include <vector>

// Turns the input bytes into one command line, parses it against this table, then reads each row's
// option back by id. A callback result, error kind, parse result, given count or boolean value
// outside its expected range aborts the run.
static const CmdOption kRows[] = {
    {CMD_TYPE_STRING, u"character", 41}, {CMD_TYPE_UINT, u"fps", 53},       {CMD_TYPE_STRING, u"map", 43},
    {CMD_TYPE_BOOL, u"mute", 15},        {CMD_TYPE_INT, u"x", 2},           {CMD_TYPE_FLOAT, u"scale", 3},
    {CMD_TYPE_BOOL, u"sndasio", 28},     {CMD_TYPE_BOOL, u"sndwinmm", 30},  {CMD_TYPE_BOOL, u"snd", 31},
    {CMD_TYPE_BOOL | CMD_FLAG_DEFAULT_ON, u"sound", 1000},
    {CMD_TYPE_BOOL | CMD_FLAG_CASE_EXACT, u"Q", 4},
    {CMD_KIND_REQUIRED | CMD_TYPE_UINT, nullptr, 5},
    {CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, 7},
};

static void OnError(const wchar* message, int kind, const wchar*, const wchar*, void* user) {
  // Adding up the length reads each message through to its terminator; the total itself is not
  // checked.
  if (!message || kind < 0 || kind > 4) abort();
  *static_cast<size_t*>(user) += StrLenW(message);
}

static int OnExtra(const wchar* arg, void*) { return arg[0] == 'x'; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The extra unit holds the terminator. With 5 bytes, units 0 and 1 come from bytes 0 to 3,
  // text[2] is zero and byte 4 is dropped.
  std::vector<wchar> text(size / 2 + 1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    wchar c = wchar(data[i] | data[i + 1] << 8);
    text[i / 2] = c == '@' ? wchar('a') : c;
  }
  text[size / 2] = 0;
  HCmdParser parser = CmdParserCreate(kRows, sizeof kRows / sizeof kRows[0]);
  size_t messages = 0;
  // An odd input size passes OnExtra, an even one passes null, so both setups get exercised.
  int result = CmdParse(parser, size & 1 ? OnExtra : nullptr, OnError, text.data(), &messages);
  if (result != 0 && result != 1) abort();
  for (const CmdOption& row : kRows) {
    const CmdEntry* e = CmdGetOption(parser, row.id);
    if (e->given > 1) abort();
    if ((row.flags & CMD_TYPE_MASK) == CMD_TYPE_STRING) messages += StrLenW(CmdGetString(parser, row.id));
    if ((row.flags & CMD_TYPE_MASK) == CMD_TYPE_BOOL && e->value > 1) abort();
  }
  HandleClose(parser);
  return 0;
}
