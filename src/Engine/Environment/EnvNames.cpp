// The names of every environment, interned once: settings records hold
// pointers into this table, so equal names share one pointer and a change of
// name is found by comparing pointers.
#include "Engine/Environment/EnvApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Environment/SharedNameInternal.h"

// Counts the holders of each name in one table. Acquire finds or makes the entry and raises its
// count; Release lowers it and drops the entry with its last holder. EnvSettingsIntern and
// EnvSettingsRelease do this for the name fields of a whole settings record, so each intern of a
// record needs one matching release.
size_t SharedNameTable::HashIW::operator()(const std::u16string& s) const { return StrHashIW(s.c_str()); }
bool SharedNameTable::EqualIW::operator()(const std::u16string& a, const std::u16string& b) const {
  return StrCmpIW(a.c_str(), b.c_str()) == 0;
}

const wchar* SharedNameTable::Acquire(const wchar* name) {
  if (!name) return nullptr;
  auto it = table_.find(std::u16string(name));
  if (it == table_.end()) {
    auto entry = std::make_unique<Entry>();
    // The text sits in its own heap entry, so the pointer handed out stays valid while the table
    // grows. A later name that compares equal gets this first spelling.
    entry->text = name;
    it = table_.emplace(entry->text, std::move(entry)).first;
  }
  it->second->count.fetch_add(1);
  return it->second->text.c_str();
}

void SharedNameTable::Release(const wchar* name) {
  if (!name) return;
  auto it = table_.find(std::u16string(name));
  EDASSERTMSG(it != table_.end(), unknown_);
  const uint32_t before = it->second->count.fetch_sub(1);
  EDASSERTMSG(before != 0, atZero_);
  // fetch_sub returns the count before the drop, so 1 marks the last holder. Erasing frees the
  // text, and pointers to it dangle from here on.
  if (before == 1) table_.erase(it);
}

uint32_t SharedNameTable::Count(const wchar* name) const {
  if (!name) return 0;
  auto it = table_.find(std::u16string(name));
  return it == table_.end() ? 0 : it->second->count.load();
}

namespace {
SharedNameTable& EnvNamesTable() {
  static SharedNameTable table("EnvApi: released a name never interned", "EnvApi: released a name at count 0");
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
// Five single names and three sky textures: slots 5 to 7 are skyTexture[0] to skyTexture[2].
constexpr int kNameSlots = 8;
}  // namespace

const wchar* EnvNameIntern(const wchar* name) { return EnvNamesTable().Acquire(name); }
void EnvNameRelease(const wchar* name) { EnvNamesTable().Release(name); }
uint32_t EnvNameCount(const wchar* name) { return EnvNamesTable().Count(name); }

void EnvSettingsIntern(EnvSettings* s) {
  for (int i = 0; i < kNameSlots; ++i) {
    const wchar** slot = NameSlot(s, i);
    *slot = EnvNameIntern(*slot);
  }
}

// The pointers stay in the record, so it must be refilled or dropped afterwards.
void EnvSettingsRelease(EnvSettings* s) {
  for (int i = 0; i < kNameSlots; ++i) EnvNameRelease(*NameSlot(s, i));
}
