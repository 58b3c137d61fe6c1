#pragma once
// The program's command-line switches, read once at start-up into parameters
// addressed by id: flags 0 to 38, strings 39 to 50 (259 characters), numbers
// 51 to 54. Ids that no switch sets stay 0 or empty unless code sets them.
// A bad id is a programming error.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/CmdApi.h"
#include "Base/rtl/StrApi.h"

constexpr uint32_t PARAM_FLAG_LAST = 38;
constexpr uint32_t PARAM_STRING_FIRST = 39;
constexpr uint32_t PARAM_STRING_LAST = 50;
constexpr uint32_t PARAM_NUMBER_FIRST = 51;
constexpr uint32_t PARAM_NUMBER_LAST = 54;
constexpr uint32_t PARAM_STRING_CHARS = 260;  // terminator included

// Ids of the switches.
enum ParamId : uint32_t {
  PARAM_BMP = 1,
  PARAM_DIAG = 3,
  PARAM_DSOUND = 4,
  PARAM_IMAGE = 5,
  PARAM_DX8 = 6,
  PARAM_NOFQDN = 8,
  PARAM_FQDN = 9,
  PARAM_LODFULL = 12,
  PARAM_MUTE = 15,
  PARAM_NOSHADERS = 18,
  PARAM_NOSOUND = 19,
  PARAM_NOUI = 20,
  PARAM_OLDFOV = 21,
  PARAM_PERF = 22,
  PARAM_OLDAUTH = 23,
  PARAM_MCE = 25,
  PARAM_REPAIR = 26,
  PARAM_RESETMAP = 27,
  PARAM_SNDASIO = 28,
  PARAM_SNDFASTBUF = 29,
  PARAM_SNDWINMM = 30,
  PARAM_UNINSTALL = 33,
  PARAM_UPDATE = 34,
  PARAM_NEWAUTH = 35,
  PARAM_WINDOWED = 36,
  PARAM_PREFRESETLOCAL = 37,
  PARAM_EXIT = 38,
  PARAM_AUTHSRV = 40,
  PARAM_CHARACTER = 41,
  PARAM_EMAIL = 42,
  PARAM_MAP = 43,
  PARAM_PASSWORD = 45,
  PARAM_RECORD_FILE = 46,
  PARAM_PORTALDLL = 48,
  PARAM_PORTAL = 49,
  PARAM_PLAYBACK_FILE = 50,
  PARAM_PORT = 51,
  PARAM_FPS = 53,
};

// Parses the process's command line into the parameters; later calls do nothing.
void ParamParse();
// Arguments for showing or logging: the values of the switches that carry a
// secret ("password") replaced by "***", the rest as written.
void ParamMaskSecrets(const wchar* arguments, StrCharArrayW* out);
// Where those values lie in `arguments`.
void ParamFindSecrets(const wchar* arguments, Array<CmdTextRange>* out);

uint32_t ParamGetFlag(uint32_t id);
int ParamSetFlag(uint32_t id, uint32_t value);  // 1, or 0 for a bad id
const wchar* ParamGetString(uint32_t id);       // points into the table
int ParamSetString(uint32_t id, const wchar* text);  // copies up to 259 characters; the old value is wiped
uint32_t ParamGetNumber(uint32_t id);

// Test seam: forgets every parameter and that the command line was parsed.
void ParamTestReset();
