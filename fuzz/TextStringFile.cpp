// A string file from outside: the input is file 0 of language 0 (1,024
// records) on disk. A fixed set of encoded strings (plain, with parameters,
// nested, keyed, past the files) is decoded against it in a fresh text
// context. Nothing may fail or read past the file, and every decode must
// call back exactly once, with a zero-terminated text free of control
// characters other than line feeds.
#include "Base/rtl/PropApi.h"
#include "Engine/Text/TextInternal.h"
#include "Platform/Os/OsPathApi.h"
#include "support/fakes/TextStringFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

namespace {

constexpr uint64_t kKey = 0x0000123456789ABCull;
constexpr uint32_t kDecodes = 9;
uint32_t s_calls[kDecodes];

void Decoded(uintptr_t user, const wchar* text) {
  Check(user < kDecodes);
  ++s_calls[user];
  for (const wchar* p = text; *p; ++p) Check(*p >= 0x20 || *p == 0x0A);
}

void NoArchiveFiles(uint32_t) { abort(); }

// A scratch folder for the file, removed at exit.
struct Folder {
  Folder() {
    char pattern[] = "/tmp/xq-fuzz-text-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    posix = pattern;
    wchar dir[OS_MAX_PATH];
    Check(OsPathFromPosix(pattern, dir, OS_MAX_PATH));
    name = std::u16string(dir) + u"\\0.str";
  }
  ~Folder() { std::filesystem::remove_all(posix); }
  std::string posix;
  std::u16string name;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  std::ofstream(folder.posix + "/0.str", std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  PropSet* previous = ExeGetContext();
  PropSet* block = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(block);
  TextSetCacheCallback(&NoArchiveFiles, TEXT_STRINGS_PER_FILE);
  const wchar* name = folder.name.c_str();
  TextLoadLanguageFiles(0, 1, &name);

  const std::vector<wchar> keyed = TextFiles::KeyedReference(10, kKey);
  const wchar* texts[kDecodes] = {
      TextFromId(0),
      TextFromId(1023),
      TextFormatId(5, 1, 1234567, 2, 1, 7, u"lit[eral]", 0),
      TextFormatId(7, 10, TextFormatId(8, 11, TextFromId(9), 1, 3, 0), 8, u"x", 0),
      keyed.data(),
      TextFormatId(6, 10, keyed.data(), 0),
      TextAppendId(TextFromId(3), 1024),  // past the language's one file
      TextAppendId(TextFromId(4), TextIdNone),
      TextAppendId(TextAppendId(TextFromId(11), 11), 12),
  };
  for (uint32_t i = 0; i < kDecodes; ++i) {
    s_calls[i] = 0;
    TextDecodeForDisplay(texts[i], &Decoded, i);
  }
  // A disk file is read at its first poll.
  TextCacheUpdate(16);
  for (uint32_t i = 0; i < kDecodes; ++i) Check(s_calls[i] == 1);
  Check(TextGetContext()->decodes.active.IsEmpty());
  TextCacheUpdate(TEXT_PURGE_AFTER_MS + 1);

  ExeSetContext(previous);
  PropDestroy(block);
  return 0;
}
