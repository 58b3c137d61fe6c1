// The names of every environment, interned once: settings records hold
// pointers into this table, so equal names share one pointer and a change of
// name is found by comparing pointers.
#include "Engine/Environment/EnvApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"

#include <atomic>
#include <memory>
#include <string>

namespace {
struct NameEntry {
  std::u16string text;
  std::atomic<uint32_t> count{0};
};
struct HashIW {
  size_t operator()(const std::u16string& s) const { return StrHashIW(s.c_str()); }
};
struct EqualIW {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return StrCmpIW(a.c_str(), b.c_str()) == 0;
  }
};
using NameTable = std::unordered_map<std::u16string, std::unique_ptr<NameEntry>, HashIW, EqualIW>;

NameTable& Table() {
  static NameTable table(8);
  return table;
}

const wchar** NameSlot(EnvSettings* s, int i) {
  switch (i) {
    case 0: return &s->waterTextureA;
    case 1: return &s->waterTextureB;
    case 2: return &s->cloudTexture;
    case 3: return &s->extraName;
    case 4: return &s->sunTexture;
    default: return &s->skyTexture[i - 5];
  }
}
constexpr int kNameSlots = 8;
}  // namespace

const wchar* EnvNameIntern(const wchar* name) {
  if (!name) return nullptr;
  NameTable& table = Table();
  auto it = table.find(std::u16string(name));
  if (it == table.end()) {
    auto entry = std::make_unique<NameEntry>();
    entry->text = name;
    it = table.emplace(entry->text, std::move(entry)).first;
  }
  it->second->count.fetch_add(1);
  return it->second->text.c_str();
}

void EnvNameRelease(const wchar* name) {
  if (!name) return;
  NameTable& table = Table();
  auto it = table.find(std::u16string(name));
  EDASSERTMSG(it != table.end(), "EnvApi: released a name never interned");
  const uint32_t before = it->second->count.fetch_sub(1);
  EDASSERTMSG(before != 0, "EnvApi: released a name at count 0");
  if (before == 1) table.erase(it);
}

uint32_t EnvNameCount(const wchar* name) {
  if (!name) return 0;
  NameTable& table = Table();
  auto it = table.find(std::u16string(name));
  return it == table.end() ? 0 : it->second->count.load();
}

void EnvSettingsIntern(EnvSettings* s) {
  for (int i = 0; i < kNameSlots; ++i) {
    const wchar** slot = NameSlot(s, i);
    *slot = EnvNameIntern(*slot);
  }
}

void EnvSettingsRelease(EnvSettings* s) {
  for (int i = 0; i < kNameSlots; ++i) EnvNameRelease(*NameSlot(s, i));
}
