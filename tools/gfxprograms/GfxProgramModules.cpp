// The module table: one row per owning module whose programs this tool writes.
#include "gfxprograms/GfxPrograms.h"

const std::vector<GfxProgramModule>& GfxProgramModules() {
  static const std::vector<GfxProgramModule> modules = {
      {"model", "src/Engine/Model/MdlTexPrograms.cpp", "Engine/Model/MdlTexInternal.h", "GfxProgramsModel.cpp",
       GfxProgramsModel},
      {"postproc", "src/Engine/Environment/PostProcPrograms.cpp", "Engine/Environment/PostProcInternal.h", "GfxProgramsPostProc.cpp", GfxProgramsPostProc},
  };
  return modules;
}

const GfxProgramModule* GfxProgramFindModule(const std::string& name) {
  for (const GfxProgramModule& m : GfxProgramModules())
    if (name == m.name) return &m;
  return nullptr;
}
