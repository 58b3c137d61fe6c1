// The chat filter over a word-list file and a line from arbitrary bytes: two
// bytes (little-endian) give the length of the file's bytes that follow; the
// rest is the line as 16-bit units. The file serves as the player's and the
// built-in word list; the line is filtered at every level. No input may fail
// an assertion; the filtered line keeps its units or is emptied, and every
// unit that changed became '-' (the first may become the terminator).
#include "Client/Chat/CtFilterApi.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

static const std::u16string& ScratchPath() {
  static const std::u16string path = [] {
    const std::string p = "/tmp/xq-fuzz-chatfilter-" + std::to_string(getpid()) + ".ini";
    return std::u16string(p.begin(), p.end());
  }();
  return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t fileBytes = size_t(data[0] | data[1] << 8);
  if (fileBytes > size - 2) fileBytes = size - 2;
  const std::string narrow(ScratchPath().begin(), ScratchPath().end());
  FILE* f = fopen(narrow.c_str(), "wb");
  if (!f) abort();
  if (fileBytes) fwrite(data + 2, 1, fileBytes, f);
  fclose(f);

  std::u16string line;
  for (size_t i = 2 + fileBytes; i + 1 < size; i += 2) {
    const char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (!c) break;
    line.push_back(c);
  }

  CtFilterTestSetSources(ScratchPath().c_str(), ScratchPath().c_str(), [] { return 0; });
  CtFilterTestReset();
  constexpr size_t kGuard = 4;
  for (uint32_t level = 0; level <= 4; ++level) {
    std::vector<char16_t> text(line.begin(), line.end());
    text.resize(line.size() + 1 + kGuard, u'\xFFFF');
    text[line.size()] = 0;
    CtFilterText(text.data(), level);
    for (size_t i = 0; i < line.size(); ++i)
      Check(text[i] == line[i] || text[i] == u'-' || (i == 0 && text[i] == 0));
    Check(text[line.size()] == 0);
    for (size_t i = line.size() + 1; i < text.size(); ++i) Check(text[i] == u'\xFFFF');
  }
  CtFilterTestReset();
  CtFilterTestSetSources(nullptr, nullptr, nullptr);
  unlink(narrow.c_str());
  return 0;
}
