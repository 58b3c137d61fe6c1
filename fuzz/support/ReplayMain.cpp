// Runs one fuzz target over every file of its seed corpus, so the seeds are
// regression tests in the ordinary build. Every target is linked in; the first
// argument names the one to run.
#include "support/ReplayTargets.h"
#include "support/fakes/TestHome.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  const XqFuzzTarget* target = nullptr;
  for (const XqFuzzTarget* t = kXqFuzzTargets; argc > 1 && t->name; ++t) {
    if (strcmp(t->name, argv[1]) == 0) target = t;
  }
  if (!target) {
    fprintf(stderr, "usage: %s <target> [corpus folder...]; targets:", argv[0]);
    for (const XqFuzzTarget* t = kXqFuzzTargets; t->name; ++t) fprintf(stderr, " %s", t->name);
    fprintf(stderr, "\n");
    return 2;
  }
  // Targets that reach the graphics or settings code write below the home
  // folder: a replay keeps to one of its own, as the test suites do.
  XqTestUseOwnHome();
  size_t count = 0;
  for (int i = 2; i < argc; ++i) {
    // A corpus that is named but missing would otherwise pass having checked nothing.
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[i], ec)) {
      fprintf(stderr, "no seed corpus at %s\n", argv[i]);
      return 1;
    }
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      target->run(data.data(), data.size());
      ++count;
    }
  }
  // An empty input always runs too, so a target without seeds is still exercised.
  target->run(nullptr, 0);
  if (argc > 2 && count == 0) {
    fprintf(stderr, "the seed corpus holds no files\n");
    return 1;
  }
  printf("%s: %zu passed, 0 failed\n", target->name, count + 1);
  XqTestEndOwnHome(false);
  return 0;
}
