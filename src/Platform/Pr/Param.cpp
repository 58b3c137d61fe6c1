// Command-line parameters.
#include "Platform/Pr/ParamApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CmdApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsApi.h"

#include <atomic>

namespace {

constexpr uint32_t F = CMD_TYPE_BOOL;
constexpr uint32_t S = CMD_TYPE_STRING;
constexpr uint32_t N = CMD_TYPE_UINT;

// "dx8", "map", "newauth", "oldauth", "port" and "portaldll" are accepted so
// that old shortcuts keep working; nothing reads them.
const CmdOption kSwitches[] = {
    {S, u"authsrv", PARAM_AUTHSRV},     {F, u"bmp", PARAM_BMP},
    {S, u"character", PARAM_CHARACTER}, {F, u"diag", PARAM_DIAG},
    {F, u"dsound", PARAM_DSOUND},       {F, u"dx8", PARAM_DX8},
    {S, u"email", PARAM_EMAIL},         {F, u"exit", PARAM_EXIT},
    {N, u"fps", PARAM_FPS},             {F, u"fqdn", PARAM_FQDN},
    {F, u"lodfull", PARAM_LODFULL},     {F, u"image", PARAM_IMAGE},
    {S, u"map", PARAM_MAP},             {F, u"mce", PARAM_MCE},
    {F, u"mute", PARAM_MUTE},           {F, u"newauth", PARAM_NEWAUTH},
    {F, u"oldauth", PARAM_OLDAUTH},     {F, u"oldfov", PARAM_OLDFOV},
    {S | CMD_FLAG_SECRET, u"password", PARAM_PASSWORD}, {F, u"perf", PARAM_PERF},
    {N, u"port", PARAM_PORT},           {S, u"portal", PARAM_PORTAL},
    {S, u"portaldll", PARAM_PORTALDLL}, {F, u"repair", PARAM_REPAIR},
    {F, u"resetmap", PARAM_RESETMAP},   {F, u"nofqdn", PARAM_NOFQDN},
    {F, u"noshaders", PARAM_NOSHADERS}, {F, u"nosound", PARAM_NOSOUND},
    {F, u"noui", PARAM_NOUI},           {F, u"sndasio", PARAM_SNDASIO},
    {F, u"sndfastbuf", PARAM_SNDFASTBUF}, {F, u"sndwinmm", PARAM_SNDWINMM},
    {F, u"uninstall", PARAM_UNINSTALL}, {F, u"update", PARAM_UPDATE},
    {F, u"windowed", PARAM_WINDOWED},   {F, u"prefresetlocal", PARAM_PREFRESETLOCAL},
};
// Adding or removing a switch means changing this count as well.
static_assert(sizeof kSwitches / sizeof kSwitches[0] == 36);

// Both ends of a range are included: strings 39 to 50 make 12 slots, numbers 51 to 54 make 4.
constexpr uint32_t kStringCount = PARAM_STRING_LAST - PARAM_STRING_FIRST + 1;
constexpr uint32_t kNumberCount = PARAM_NUMBER_LAST - PARAM_NUMBER_FIRST + 1;

// Read from any thread without a lock; later writes are single 32-bit stores.
std::atomic<uint32_t> s_paramFlags[PARAM_FLAG_LAST + 1];
// Plain memory, unlike the flags. ParamGetString hands out pointers into it, so a later
// ParamSetString for the same id changes the text under a caller that kept the pointer.
wchar s_strings[kStringCount][PARAM_STRING_CHARS];
uint32_t s_numbers[kNumberCount];
bool s_parsed;

// The id is unsigned and flags start at 0, so the upper bound is enough.
bool IsFlag(uint32_t id) { return id <= PARAM_FLAG_LAST; }
bool IsString(uint32_t id) { return id >= PARAM_STRING_FIRST && id <= PARAM_STRING_LAST; }
bool IsNumber(uint32_t id) { return id >= PARAM_NUMBER_FIRST && id <= PARAM_NUMBER_LAST; }

}  // namespace

void ParamParse() {
  // Each row of kSwitches is stored below whether or not its switch was given, so a value set for
  // such an id before this call is overwritten. Ids without a row, such as PARAM_RECORD_FILE, keep
  // what they have.
  if (s_parsed) return;
  s_parsed = true;
  HCmdParser parser = CmdParserCreate(kSwitches, sizeof kSwitches / sizeof kSwitches[0]);
  EDASSERT(parser);
  // Malformed command lines are the parser's to report; without an error
  // procedure it stays silent and keeps what it could read.
  CmdParse(parser, nullptr, nullptr, nullptr, nullptr);
  // Every local user may read the process's arguments: a password given
  // there is overwritten once it is read.
  if (CmdGetOption(parser, PARAM_PASSWORD)->given) OsHideArguments(ParamFindSecrets);
  for (const CmdOption& row : kSwitches) {
    // The mask leaves only the kind of value: "password" carries CMD_FLAG_SECRET beside its string
    // type and must still reach the string case.
    switch (row.flags & CMD_TYPE_MASK) {
      case CMD_TYPE_BOOL:
        EDASSERTMSG(IsFlag(row.id), "Param: flag id out of range");
        s_paramFlags[row.id].store(CmdGetValue(parser, row.id), std::memory_order_relaxed);
        break;
      case CMD_TYPE_STRING:
        EDASSERTMSG(IsString(row.id), "Param: string id out of range");
        // Slots count from the first string id: PARAM_AUTHSRV is 40, so it goes to slot 40 - 39 =
        // 1.
        StrCopyW(s_strings[row.id - PARAM_STRING_FIRST], CmdGetString(parser, row.id), PARAM_STRING_CHARS);
        break;
      case CMD_TYPE_UINT:
        EDASSERTMSG(IsNumber(row.id), "Param: number id out of range");
        s_numbers[row.id - PARAM_NUMBER_FIRST] = CmdGetValue(parser, row.id);
        break;
      default:
        EDASSERTMSG(false, "Param: switch of another kind");
    }
  }
  // Only after the loop, which still reads the values and strings out of the parser.
  HandleClose(parser);
}

// ParamParse passes this to OsHideArguments as a callback, so its signature must fit there. It
// works from the constant switch table alone and doesn't depend on how far parsing has come.
void ParamFindSecrets(const wchar* arguments, Array<CmdTextRange>* out) {
  CmdFindSecrets(kSwitches, sizeof kSwitches / sizeof kSwitches[0], arguments, out);
}

void ParamMaskSecrets(const wchar* arguments, StrCharArrayW* out) {
  CmdMaskSecrets(kSwitches, sizeof kSwitches / sizeof kSwitches[0], arguments, out);
}

// The range is tested again after the assertion, so that a bad id gives 0 and never indexes the
// table, even if the assertion returns.
uint32_t ParamGetFlag(uint32_t id) {
  EDASSERTMSG(IsFlag(id), "ParamGetFlag: id out of range");
  return IsFlag(id) ? s_paramFlags[id].load(std::memory_order_relaxed) : 0;
}

// The value is kept as given, not reduced to 0 or 1.
int ParamSetFlag(uint32_t id, uint32_t value) {
  EDASSERTMSG(IsFlag(id), "ParamSetFlag: id out of range");
  if (!IsFlag(id)) return 0;
  s_paramFlags[id].store(value, std::memory_order_relaxed);
  return 1;
}

const wchar* ParamGetString(uint32_t id) {
  EDASSERTMSG(IsString(id), "ParamGetString: id out of range");
  return IsString(id) ? s_strings[id - PARAM_STRING_FIRST] : nullptr;
}

// The text must not point into the slot being set: the slot is wiped before the copy, so passing
// back the result of ParamGetString for the same id would leave it empty.
int ParamSetString(uint32_t id, const wchar* text) {
  EDASSERTMSG(IsString(id) && text, "ParamSetString: id out of range");
  if (!IsString(id) || !text) return 0;
  // The whole slot: nothing of a longer earlier value (a password) stays.
  MemZero(s_strings[id - PARAM_STRING_FIRST], sizeof s_strings[0]);
  StrCopyW(s_strings[id - PARAM_STRING_FIRST], text, PARAM_STRING_CHARS);
  return 1;
}

uint32_t ParamGetNumber(uint32_t id) {
  EDASSERTMSG(IsNumber(id), "ParamGetNumber: id out of range");
  return IsNumber(id) ? s_numbers[id - PARAM_NUMBER_FIRST] : 0;
}

void ParamTestReset() {
  for (auto& flag : s_paramFlags) flag.store(0, std::memory_order_relaxed);
  for (auto& s : s_strings) MemZero(s, sizeof s);
  for (auto& n : s_numbers) n = 0;
  // Lets the next ParamParse read the command line again.
  s_parsed = false;
}
