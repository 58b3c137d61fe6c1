// A key's values file as it may be found on disk: anything at all. Reading
// must not fail in any way but by a result, and a change must keep every
// value that could be read before it.
#include "Host/Reg/HostRegApi.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static std::string g_base;
static std::string g_values;
static HostRegKey* g_key;

static void Setup() {
  char tmpl[] = "/tmp/xq-fuzz-reg-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  HostRegSetBase(tmpl);
  if (HostRegOpenKey(HostRegRootKey(HOST_REG_USER), u"K", HOST_REG_READ | HOST_REG_WRITE, true, &g_key)) abort();
  g_base = tmpl;
  g_values = g_base + "/User/k/.values";
  atexit([] {
    int ignored = system(("rm -rf '" + g_base + "'").c_str());
    (void)ignored;
  });
}

static const wchar* const kNames[] = {u"a", u"n", u"", u"A=B", u"\u00e9"};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_key) Setup();
  FILE* file = fopen(g_values.c_str(), "wb");
  if (!file) abort();
  if (size) fwrite(data, 1, size, file);
  fclose(file);
  std::u16string before[5];
  uint32_t numbers[5];
  for (int i = 0; i < 5; ++i) {
    wchar text[64];
    HostRegGetString(g_key, kNames[i], text, 64);
    before[i] = text;
    HostRegGetNumber(g_key, kNames[i], &numbers[i]);
  }
  if (HostRegSetNumber(g_key, u"zz", 7) != HOST_REG_OK) return 0;  // e.g. a file beyond the limit
  for (int i = 0; i < 5; ++i) {
    wchar text[64];
    uint32_t number = 0;
    HostRegGetString(g_key, kNames[i], text, 64);
    HostRegGetNumber(g_key, kNames[i], &number);
    if (before[i] != text || numbers[i] != number) abort();
  }
  return 0;
}
