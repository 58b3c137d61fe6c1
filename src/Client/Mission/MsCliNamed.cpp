// The server's named values: two tables of numbers and one of texts, set by
// name (messages 393 to 395) and read by name by other modules.
#include "Base/rtl/LogApi.h"
#include "Client/Mission/MsCliInternal.h"

namespace {

enum NamedTable : uint32_t { kNumbers = 0, kTexts = 1, kNumbersB = 2 };

// A table refuses new names once full: said once per table and connection.
void MsCliNamedRefused(MsCliContext* c, NamedTable table, const char* op, const char* name) {
  if (c->namedRefusalsLogged & (1u << table)) return;
  c->namedRefusalsLogged |= 1u << table;
  LogMsg(2, "%s (name %s): the table holds %u names; new names are refused", op, name, MSN_VALUE_MAX_ENTRIES);
}

uint32_t Number(const char* name, uint32_t fallback) {
  const MsCliContext* c = MsCliGetContext();
  return c ? MsnValueGet(&c->named, name, fallback) : fallback;
}

}  // namespace

void MsCliContext::MsCliConfigSetValue(const char* name, uint32_t value) {
  if (!MsnValueSet(&named, name, value)) MsCliNamedRefused(this, kNumbers, "MsCliConfigSetValue", name);
}

void MsCliContext::MsCliConfigSetText(const char* name, const wchar* text) {
  if (!MsnValueSetText(&named, name, text ? text : u"")) MsCliNamedRefused(this, kTexts, "MsCliConfigSetText", name);
}

void MsCliContext::MsCliConfigSetValueB(const char* name, uint32_t value) {
  if (!MsnValueSetB(&named, name, value)) MsCliNamedRefused(this, kNumbersB, "MsCliConfigSetValueB", name);
}

uint32_t MsCliLookupScore(const char* name, uint32_t fallback) {
  const MsCliContext* c = MsCliGetContext();
  return c ? MsnValueGetB(&c->named, name, fallback) : fallback;
}

uint32_t MsCliGetFlushMs() { return Number(MSN_VALUE_FLUSH_MS, MSN_VALUE_FLUSH_MS_DEFAULT); }
uint32_t MsCliGetCostumeRefreshFix() { return Number(MSN_VALUE_COSTUME_FIX, MSN_VALUE_COSTUME_FIX_DEFAULT); }
