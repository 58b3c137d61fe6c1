// Template files and their names as found on disk: the file's bytes become
// a code (bounded, stopping at the first character outside the alphabet)
// and are decoded as either kind; the bytes as a 16-bit name are cleaned.
// No input may fail an assertion; a cleaned name never holds a dot, a slash,
// a leading or doubled backslash, and fits its buffer.
#include "Client/Account/AcctTemplateApi.h"

#include <cstdlib>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wchar code[64];
  AcctTemplateFileText(data, size, code, 64);
  uint32_t n = 0;
  while (code[n]) ++n;
  Check(n < 64 && n <= size);
  TemplateSkill skill{};
  TemplateEquip equip{};
  uint32_t result = 0;
  AcctSkillTemplateDecode(code, &skill, &result);
  AcctEquipTemplateDecode(code, &equip, nullptr);
  Check(AcctTemplateCodeKind(code) <= 2);

  std::vector<wchar> name;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const wchar c = wchar(data[i] | data[i + 1] << 8);
    if (!c) break;
    name.push_back(c);
  }
  name.push_back(0);
  for (uint32_t cap : {1u, 5u, 260u}) {
    std::vector<wchar> out(cap, 0xFFFF);
    const int ok = AcctTemplateCleanName(name.data(), out.data(), cap);
    uint32_t len = 0;
    while (len < cap && out[len]) ++len;
    Check(len < cap && ok == (len != 0));
    for (uint32_t i = 0; i < len; ++i) {
      Check(out[i] >= 32 && out[i] != u'.' && out[i] != u'/' && out[i] != u':');
      Check(out[i] != u'\\' || (i > 0 && out[i - 1] != u'\\' && i + 1 < len));
    }
  }
  return 0;
}
