// Cross-check against the independent model in tests/support/cmp_model.py:
// the model decodes our streams, and we decode the model's.
#include "Base/compress/CmpApi.h"
#include "CmpCorpus.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void WriteFile(const fs::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char*)data.data(), (std::streamsize)data.size());
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Each item is packed here and written as .data, .cmp and, if it has one, .ref; one script run
// checks them all, and the .model.cmp files read afterwards are decoded here.
TEST(CmpModel, BothDirectionsAgreeOnTheCorpus) {
  // The process id keeps concurrent runs apart; clearing the directory removes leftovers under a
  // reused id.
  fs::path dir = fs::temp_directory_path() / ("xq-cmp-model-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto corpus = CmpCorpus(false);
  // The small corpus stops at 40000 bytes, so this adds a longer input.
  corpus.push_back({"multi-block-text", CmpText(70000, 31), {}});
  for (const CmpCorpusItem& item : corpus) {
    Bytes packed(item.data.size() + 1);
    uint32_t size = 0;
    const bool hasRef = !item.reference.empty();
    CmpCompress(packed.data(), &size, item.data.data(), (uint32_t)item.data.size(),
                hasRef ? item.reference.data() : nullptr, (uint32_t)item.reference.size(), 0);
    // A size equal to the data's means stored raw, so a .cmp file need not hold a coded stream.
    packed.resize(size);
    WriteFile(dir / (item.name + ".data"), item.data);
    WriteFile(dir / (item.name + ".cmp"), packed);
    if (hasRef) WriteFile(dir / (item.name + ".ref"), item.reference);
  }
  // The script's path is relative, so the test must run from the directory that contains tests/.
  std::string cmd = "python3 tests/support/cmp_model.py check '" + dir.string() + "'";
  // A failure returns here, leaving the directory in place for inspection.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "the model disagrees with our streams";

  size_t decoded = 0;
  for (const CmpCorpusItem& item : corpus) {
    Bytes stream = ReadFile(dir / (item.name + ".model.cmp"));
    // The model always writes a coded stream; one that is not shorter than
    // the data could not travel as a coded stream.
    if (stream.size() >= item.data.size()) continue;
    Bytes out(item.data.size());
    const bool hasRef = !item.reference.empty();
    ASSERT_TRUE(CmpDecompress(out.data(), (uint32_t)out.size(), stream.data(), (uint32_t)stream.size(),
                              hasRef ? item.reference.data() : nullptr, (uint32_t)item.reference.size()))
        << item.name;
    EXPECT_EQ(out, item.data) << item.name;
    ++decoded;
  }
  // Guards against passing by skipping: of 15 items, at least 7 must have been decoded.
  EXPECT_GE(decoded, corpus.size() / 2);
  fs::remove_all(dir);
}
