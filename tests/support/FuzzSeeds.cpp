/*
 * Compares each seed with its file under the target's corpus folder, a path relative to the
 * working directory, and reports every mismatch through the test framework.
 */
#include "support/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

void ExpectFuzzSeedsCurrent(const std::string& target, const std::vector<FuzzSeed>& seeds) {
  const char* env = getenv("XQ_UPDATE_GOLDEN");
  const bool update = env && std::string(env) == "1";
  const std::string folder = "fuzz/corpus/" + target;
  if (update) std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : seeds) {
    const std::string path = folder + "/" + name;
    // The stream is a temporary, so the file is flushed and closed before it is opened again for
    // reading.
    if (update)
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << path;
  }
}
