// Runs a fuzz target over every file of its seed corpus, so the seeds are
// regression tests in the ordinary build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  size_t count = 0;
  for (int i = 1; i < argc; ++i) {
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
      LLVMFuzzerTestOneInput(data.data(), data.size());
      ++count;
    }
  }
  // An empty input always runs too, so a target without seeds is still exercised.
  LLVMFuzzerTestOneInput(nullptr, 0);
  if (argc > 1 && count == 0) {
    fprintf(stderr, "the seed corpus holds no files\n");
    return 1;
  }
  printf("%zu passed, 0 failed\n", count + 1);
  return 0;
}
