#pragma once
// The shader program tool: each owning module of the engine lists its
// programs in a source file of its own here (GfxPrograms<Module>.cpp), built
// from the shader model 1.1 encoders of Host/Gfx, and one row of the module
// table (GfxProgramModules.cpp) names that list and the checked-in file the
// tool writes from it. The module's regeneration test compares that file
// with GfxProgramSource, so the checked-in arrays cannot drift from here.
#include <cstdint>
#include <string>
#include <vector>

#include "Host/Gfx/HostGfxShaderApi.h"

struct GfxProgram {
  std::string symbol;  // the array's name; <symbol>Words, <symbol>Names and <symbol>NameCount come with it
  std::string what;    // one line on what it computes
  bool pixel;          // a pixel program (else a vertex program)
  std::vector<uint32_t> tokens;
  std::vector<std::string> names;  // its named constants, in register order
  std::vector<uint8_t> image = {};  // a material image carrying the program, written as <symbol>Image[Bytes] when given
};

struct GfxProgramModule {
  const char* name;     // on the tool's command line
  const char* output;   // the checked-in file, relative to the source root
  const char* include;  // the header that declares the arrays
  const char* source;   // the program list's file in tools/gfxprograms
  std::vector<GfxProgram> (*programs)();
};

const std::vector<GfxProgramModule>& GfxProgramModules();
// Null for a name no row has.
const GfxProgramModule* GfxProgramFindModule(const std::string& name);
// The text of the module's checked-in file.
std::string GfxProgramSource(const GfxProgramModule& module);
// Empty when every program passes the validator with its version's limits,
// else one line per refusal.
std::string GfxProgramCheck(const GfxProgramModule& module);
// Empty when the module's checked-in file under `root` is what the tool
// writes and its programs pass the validator; else what is wrong. Each
// module's regeneration test expects it empty.
std::string GfxProgramStale(const std::string& module, const std::string& root);

// Encoding helpers the program lists share.
// Destination modifier: clamp the result to 0..1.
constexpr uint32_t GfxSat(uint32_t dst) { return dst | 1u << 20; }
// Source modifier: 2x - 1.
constexpr uint32_t GfxBx2(uint32_t src) { return (src & ~(15u << 24)) | 4u << 24; }
constexpr uint32_t GFX_PS_1_1 = 0xFFFF0101;
constexpr uint32_t GFX_VS_1_1 = 0xFFFE0101;
constexpr uint32_t GFX_END = 0x0000FFFF;

// The program lists, one per owning module.
std::vector<GfxProgram> GfxProgramsModel();
std::vector<GfxProgram> GfxProgramsPostProc();
std::vector<GfxProgram> GfxProgramsMap();
std::vector<GfxProgram> GfxProgramsEnv();
std::vector<GfxProgram> GfxProgramsWater();
std::vector<GfxProgram> GfxProgramsZones();
