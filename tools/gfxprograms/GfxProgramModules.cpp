// The module table: one row per owning module whose programs this tool writes.
#include "gfxprograms/GfxPrograms.h"

// Builds the module table once, on first use, and hands out references and pointers into that one
// static copy, so callers may keep them; its row order is the order the tool works in when no
// module is named.
const std::vector<GfxProgramModule>& GfxProgramModules() {
  // Rows fill the struct by position and the first four fields are all C strings, so swapped paths
  // would still compile.
  static const std::vector<GfxProgramModule> modules = {
      {"model", "src/Engine/Model/MdlTexPrograms.cpp", "Engine/Model/MdlTexInternal.h", "GfxProgramsModel.cpp",
       GfxProgramsModel},
      {"postproc", "src/Engine/Environment/PostProcPrograms.cpp", "Engine/Environment/PostProcInternal.h", "GfxProgramsPostProc.cpp", GfxProgramsPostProc},
      {"map", "src/Engine/Map/TrnTexPrograms.cpp", "Engine/Map/TrnTexInternal.h", "GfxProgramsMap.cpp", GfxProgramsMap},
      {"env", "src/Engine/Environment/EnvSkyPrograms.cpp", "Engine/Environment/EnvInternal.h", "GfxProgramsEnv.cpp", GfxProgramsEnv},
      {"water", "src/Engine/Map/MapWaterPrograms.cpp", "Engine/Map/MapWaterInternal.h", "GfxProgramsWater.cpp",
       GfxProgramsWater},
      {"zones", "src/Engine/Map/ZnPrograms.cpp", "Engine/Map/ZnInternal.h", "GfxProgramsZones.cpp", GfxProgramsZones},
  };
  return modules;
}

const GfxProgramModule* GfxProgramFindModule(const std::string& name) {
  // Binding by reference keeps the returned address inside the table; the match is exact, and the
  // first of duplicate names wins.
  for (const GfxProgramModule& m : GfxProgramModules())
    if (name == m.name) return &m;
  return nullptr;
}
