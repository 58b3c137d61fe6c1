#pragma once
// Command-line parser. A table of option rows declares named switches and
// positional arguments; CmdParse reads a command line (switches after '-' or
// '/', values after '=' or ':', glued to the name or in the next token, '+'
// and '-' after boolean switches, several boolean switches in one token,
// quoted arguments, response files after '@') into a parser object, from
// which the caller reads each value by its id.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"

using HCmdParser = HandleRec*;
constexpr uint32_t CMD_HANDLE_KEY = HandleKey("cmd");

// Option flags: bits 0-7 the kind, bits 8-15 the value type.
constexpr uint32_t CMD_KIND_MASK = 0xFF;
constexpr uint32_t CMD_KIND_SWITCH = 0x00;    // named switch
constexpr uint32_t CMD_KIND_REQUIRED = 0x02;  // required positional argument
constexpr uint32_t CMD_KIND_OPTIONAL = 0x01;  // (any other kind) optional positional argument
constexpr uint32_t CMD_TYPE_MASK = 0xFF00;
constexpr uint32_t CMD_TYPE_BOOL = 0x000;
constexpr uint32_t CMD_TYPE_FLOAT = 0x100;
constexpr uint32_t CMD_TYPE_INT = 0x200;
constexpr uint32_t CMD_TYPE_STRING = 0x300;
constexpr uint32_t CMD_TYPE_UINT = 0x400;
constexpr uint32_t CMD_FLAG_DEFAULT_ON = 0x20000;    // boolean that is on until given
constexpr uint32_t CMD_FLAG_CASE_EXACT = 0x1000000;  // name matched with case
constexpr uint32_t CMD_FLAG_SECRET = 0x2000000;      // a value never shown: a password or token

// Response files may name further response files down to this depth.
constexpr uint32_t CMD_RESPONSE_DEPTH_MAX = 8;

struct CmdOption {
  uint32_t flags;
  const wchar* name;  // switches only (without '-' or '/'); null for positional rows
  uint32_t id;
};

// A parsed option. Defaults: a boolean is on when CMD_FLAG_DEFAULT_ON is
// set, numbers 0, a string empty.
struct CmdEntry {
  uint32_t flags;
  const wchar* name;
  uint32_t id;
  uint32_t value;  // 0 or 1, an integer, or the bits of a float
  wchar* string;   // the entry's own copy of a string value, null while empty
  uint32_t nameLength;
  uint32_t given;  // 1 once the command line set it
};

// Error kinds handed to the error procedure with their messages.
constexpr int CMD_ERROR_ARGUMENT = 0;   // "Invalid argument: %s"
constexpr int CMD_ERROR_FILE = 1;       // "Invalid file: %s"
constexpr int CMD_ERROR_VALUE = 2;      // "Argument %s invalid value: %s"
constexpr int CMD_ERROR_TOO_FEW = 3;    // "Too few arguments"
constexpr int CMD_ERROR_TOO_MANY = 4;   // "Too many arguments: %s"

using CmdErrorProc = void (*)(const wchar* message, int kind, const wchar* arg, const wchar* arg2, void* user);
// Nonzero when it takes an argument for which no positional slot is left.
using CmdExtraArgProc = int (*)(const wchar* arg, void* user);

// A parser with every entry at its default. A named positional row or a value
// type outside the list above is a programming error.
HCmdParser CmdParserCreate(const CmdOption* rows, uint32_t count);
// 1 on success, 0 after an error that ends the parse (an unknown switch
// left as an unwanted argument, an unreadable response file, too few or too
// many arguments); a bad value is reported but the parse goes on. A null text
// parses the process's own command line after the program path.
int CmdParse(HCmdParser parser, CmdExtraArgProc extraProc, CmdErrorProc errorProc, const wchar* text,
             void* user);
// The entry of an id; an id not in the table is a programming error.
const CmdEntry* CmdGetOption(HCmdParser parser, uint32_t id);
uint32_t CmdGetValue(HCmdParser parser, uint32_t id);      // booleans and integers
float CmdGetFloat(HCmdParser parser, uint32_t id);
const wchar* CmdGetString(HCmdParser parser, uint32_t id);  // never null
// Closing is HandleClose.

// Where the secret values of `text` lie, as CmdMaskSecrets finds them:
// [begin, end) character offsets, in order.
struct CmdTextRange {
  size_t begin, end;
};
void CmdFindSecrets(const CmdOption* rows, uint32_t count, const wchar* text, Array<CmdTextRange>* out);

// The command line `text` for showing: the value of every switch flagged
// CMD_FLAG_SECRET replaced by "***", found as CmdParse finds it (after '=' or
// ':', glued to the name, or the next token, quoted or not), and the rest as
// written. It reads on past anything a parse would refuse, and opens no
// response file (what they hold is not in the text).
void CmdMaskSecrets(const CmdOption* rows, uint32_t count, const wchar* text, StrCharArrayW* out);
