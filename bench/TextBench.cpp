// The text cache: finding cached strings by (id, language) against a standard
// hash map holding the same keys, and a display decode of cached strings.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Text/TextInternal.h"
#include "Platform/Os/OsPathApi.h"
#include "support/BenchCompare.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kFiles = 10;
constexpr uint32_t kCachedPerFile = 500;  // 10 files x 500 x 2 languages = 10,000 entries
constexpr uint32_t kLanguages = 2;

void Put16(std::string* out, uint32_t v) {
  out->push_back(char(v));
  out->push_back(char(v >> 8));
}

// A file whose first kCachedPerFile records hold text (plain UTF-16 records);
// the rest are empty and make no entries.
std::string FileBytes(uint32_t file, uint32_t language) {
  std::string out;
  for (uint32_t i = 0; i < TEXT_STRINGS_PER_FILE; ++i) {
    std::u16string text;
    if (i < kCachedPerFile) {
      const std::string s = "String " + std::to_string(file * TEXT_STRINGS_PER_FILE + i) + " of " +
                            std::to_string(language) + (i == 1 ? " (%str1%, %num1%)" : "");
      text.assign(s.begin(), s.end());
    }
    Put16(&out, uint32_t(6 + 2 * text.size()));
    Put16(&out, 0);
    out.push_back(16);
    out.push_back(0);
    for (char16_t c : text) Put16(&out, c);
  }
  return out;
}

void Ignore(uintptr_t, const wchar*) {}
void NoArchive(uint32_t) { abort(); }

// A text context with both languages' files loaded from a scratch folder.
struct CachedStrings {
  CachedStrings() {
    char pattern[] = "/tmp/xq-bench-text-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    posix = pattern;
    wchar dir[OS_MAX_PATH];
    if (!OsPathFromPosix(pattern, dir, OS_MAX_PATH)) abort();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    PropSet* previous = ExeGetContext();
    ExeSetContext(block);
    TextSetCacheCallback(&NoArchive, TEXT_STRINGS_PER_FILE);
    for (uint32_t language = 0; language < kLanguages; ++language) {
      std::vector<std::u16string> names;
      for (uint32_t f = 0; f < kFiles; ++f) {
        const std::string name = std::to_string(language) + "-" + std::to_string(f);
        std::ofstream(posix + "/" + name, std::ios::binary) << FileBytes(f, language);
        names.push_back(std::u16string(dir) + u"\\" + std::u16string(name.begin(), name.end()));
      }
      std::vector<const wchar*> pointers;
      for (const auto& n : names) pointers.push_back(n.c_str());
      TextLoadLanguageFiles(language, kFiles, pointers.data());
      TextSetLanguage(language);
      for (uint32_t f = 0; f < kFiles; ++f) TextDecodeForDisplay(TextFromId(f * TEXT_STRINGS_PER_FILE), &Ignore, 0);
    }
    TextSetLanguage(0);
    TextFlushBuffers();
    cache = &TextGetContext()->cache;
    for (uint32_t language = 0; language < kLanguages; ++language) {
      for (uint32_t f = 0; f < kFiles; ++f) {
        for (uint32_t i = 0; i < kCachedPerFile; ++i) keys.push_back({f * TEXT_STRINGS_PER_FILE + i, language});
      }
    }
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    for (const Key& k : keys) map[uint64_t(k.language) << 32 | k.id] = TextCacheFind(cache, k.id, k.language);
    if (cache->entries.Count() != keys.size()) abort();
    ExeSetContext(previous);
  }
  ~CachedStrings() {
    PropDestroy(block);
    std::filesystem::remove_all(posix);
  }

  struct Key {
    uint32_t id;
    uint32_t language;
  };
  std::string posix;
  PropSet* block = nullptr;
  TextCache* cache = nullptr;
  std::vector<Key> keys;
  std::unordered_map<uint64_t, TextStringEntry*> map;
};

CachedStrings& Strings() {
  static CachedStrings strings;
  return strings;
}

XQ_BENCH_PAIR("text/cache/lookup", 1.0,
    [](benchmark::State& state) {
      CachedStrings& s = Strings();
      for (auto _ : state) {
        for (const auto& k : s.keys) benchmark::DoNotOptimize(TextCacheFind(s.cache, k.id, k.language));
      }
      state.SetItemsProcessed(int64_t(state.iterations() * s.keys.size()));
    },
    [](benchmark::State& state) {
      CachedStrings& s = Strings();
      for (auto _ : state) {
        for (const auto& k : s.keys) benchmark::DoNotOptimize(s.map.find(uint64_t(k.language) << 32 | k.id)->second);
      }
      state.SetItemsProcessed(int64_t(state.iterations() * s.keys.size()));
    },
    3);

// Shown for context: a display decode of a cached string of three references
// with two parameters, against assembling the finished text from the finished
// strings with the standard string's replace (hence -vs-replace). The decode
// checks the encoded words, finds each string in the cache, expands its
// parameters and runs the language's fix-ups; that grammar is this system's
// own, so no other code does the same work. Once warm the decode must not
// allocate. The finished texts are not kept here, or every round after the
// first would be a lookup.
XQ_BENCH_PAIR("text/cache/decode-vs-replace", 0,
    [](benchmark::State& state) {
      CachedStrings& s = Strings();
      PropSet* previous = ExeGetContext();
      ExeSetContext(s.block);
      const wchar* text = TextAppendId(TextAppendId(TextFormatId(1, 7, u"Bob", 1, 42, 0), 2), 1025);
      TextArray kept;
      kept.Append(text, uint32_t(TextTermOf(text) - text));
      auto shown = [](uintptr_t, const wchar* t) { benchmark::DoNotOptimize(t[0]); };
      TextGetContext()->decoded.SetEnabled(false);
      TextDecodeForDisplay(kept.Data(), shown, 0);  // warm
      MemTestCountStart(false);
      for (auto _ : state) TextDecodeForDisplay(kept.Data(), shown, 0);
      const MemTestCounts counts = MemTestCountStop();
      if (counts.allocs + counts.reallocs) state.SkipWithError("a warm decode allocated");
      TextGetContext()->decoded.SetEnabled(true);
      TextFlushBuffers();
      ExeSetContext(previous);
    },
    [](benchmark::State& state) {
      const std::u16string t1 = u"String 1 of 0 (%str1%, %num1%)";
      const std::u16string t2 = u"String 2 of 0";
      const std::u16string t3 = u"String 1025 of 0";
      for (auto _ : state) {
        std::u16string out = t1;
        out.replace(out.find(u"%str1%"), 6, u"Bob");
        out.replace(out.find(u"%num1%"), 6, u"42");
        out += t2;
        out += t3;
        benchmark::DoNotOptimize(out.data());
      }
    });

}  // namespace
