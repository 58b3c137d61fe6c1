// Writes the checked-in shader program files of the engine's modules:
//
//   XqGfxProgramTool [--check] <source root> [module ...]
//
// Without module names every module of the table is written. A program the
// validator refuses is reported and nothing of its module is written. With
// --check nothing is written: a stale or refused module fails the run.
#include <cstdio>
#include <string>
#include <vector>

#include "gfxprograms/GfxPrograms.h"

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::string(argv[1]) == "--check";
  const int first = check ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--check] <source root> [module ...]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[first];
  std::vector<const GfxProgramModule*> chosen;
  for (int i = first + 1; i < argc; ++i) {
    const GfxProgramModule* m = GfxProgramFindModule(argv[i]);
    if (!m) {
      std::fprintf(stderr, "no module named %s\n", argv[i]);
      return 2;
    }
    chosen.push_back(m);
  }
  if (chosen.empty())
    for (const GfxProgramModule& m : GfxProgramModules()) chosen.push_back(&m);
  int result = 0;
  for (const GfxProgramModule* m : chosen) {
    if (check) {
      const std::string problem = GfxProgramStale(m->name, root);
      if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", m->name, problem.c_str());
        result = 1;
      }
      continue;
    }
    const std::string refused = GfxProgramCheck(*m);
    if (!refused.empty()) {
      std::fprintf(stderr, "%s: refused by the validator:\n%s", m->name, refused.c_str());
      result = 1;
      continue;
    }
    const std::string text = GfxProgramSource(*m);
    const std::string path = root + "/" + m->output;
    FILE* f = std::fopen(path.c_str(), "w");
    const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (!f || std::fclose(f) != 0 || !ok) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      result = 1;
      continue;
    }
    std::printf("%s: %s\n", m->name, m->output);
  }
  return result;
}
