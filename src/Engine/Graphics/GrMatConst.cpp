// The registry of named shader constants: one small id per name for the whole
// program, so models, materials and the back end agree on them. Entries live
// until the program ends.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Graphics/GrMatApi.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

struct ConstEntry {
  HashLink link;
  std::string name;
  uint32_t id;
  uint32_t registers;
};

struct Registry {
  Hash<ConstEntry> byName{HASH_LINK_OFFSET(ConstEntry, link)};
  uint32_t nextId = 0;
  ~Registry() {
    while (ConstEntry* e = byName.First()) {
      byName.Remove(e);
      delete e;
    }
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

uint32_t GrMatConstRegister(const char* name, uint32_t registers) {
  EDASSERTMSG(name, "GrMatConst: null name");
  Registry& reg = TheRegistry();
  const uint32_t hash = StrHashA(name);
  ConstEntry* found = reg.byName.Find(hash, [name](const ConstEntry& e) { return e.name == name; });
  if (found) {
    if (found->registers != registers) {
      LogMsg(2, "Constant %s already specified as %u registers not %u.", name, found->registers, registers);
      if (registers < found->registers) found->registers = registers;
    }
    return found->id;
  }
  auto* entry = new ConstEntry{{}, name, reg.nextId++, registers};
  reg.byName.Add(entry, hash);
  return entry->id;
}

const char* GrMatConstLookup(uint32_t constantId) {
  // The table's list keeps the order of registration.
  for (const ConstEntry* e = TheRegistry().byName.First(); e; e = TheRegistry().byName.Next(e))
    if (e->id == constantId) return e->name.c_str();
  return "";
}

uint32_t GrMatConstGetId(const char* name) { return GrMatConstRegister(name, 1); }
