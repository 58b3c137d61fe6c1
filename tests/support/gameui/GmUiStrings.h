#pragma once
// String files of language 0 for the game windows' suites, in an archive in
// memory: ids 1, 3, 4 and 8 (the texts windows fall back on) and every id a
// test names have a text, "Text <id>"; every other id has none
// (TextHasString answers false, a display decode gives the empty text).
// Open before GmUiKit::SetUp (the default archive is chosen outside the
// event context), Use inside the test, Close after GmUiKit::TearDown.
//
//   class BookTest : public GmUiKit {
//     void SetUp() override { strings.Open(); GmUiKit::SetUp(); strings.Use({793}); }
//     void TearDown() override { GmUiKit::TearDown(); strings.Close(); }
//     GmUiStrings strings;
//   };
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/TextStringFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

class GmUiStrings {
 public:
  static constexpr uint32_t kAlwaysDefined[] = {1, 3, 4, 8};

  void Open() {
    handle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(handle_);
    FileSetDefaultArchive(handle_);
  }
  void Close() {
    if (handle_) HandleClose(handle_);
    handle_ = nullptr;
  }
  // The files, as far as the highest id defined; call once a test, inside
  // the framework's context.
  void Use(std::initializer_list<uint32_t> more = {}) {
    std::set<uint32_t> ids(std::begin(kAlwaysDefined), std::end(kAlwaysDefined));
    ids.insert(more.begin(), more.end());
    const ConstStringSourceRec* source = ConstStringTable();
    TextSetStringSource(source->count, source->securedBits);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    const uint32_t files = *ids.rbegin() / TEXT_STRINGS_PER_FILE + 1;
    std::vector<TextFiles::Bytes> bytes;
    for (uint32_t f = 0; f < files; ++f) {
      std::vector<TextFiles::Bytes> records;
      for (uint32_t i = 0; i < TEXT_STRINGS_PER_FILE; ++i) {
        const uint32_t id = f * TEXT_STRINGS_PER_FILE + i;
        records.push_back(TextFiles::PlainRecord(ids.count(id) ? Text(id) : std::u16string()));
      }
      bytes.push_back(TextFiles::Join(records));
    }
    TextFiles::RegisterArchiveLanguage(&archive_, 0, kFirstFile, bytes, true);
  }
  // The text a defined id shows.
  static std::u16string Text(uint32_t id) {
    std::u16string s = u"Text ";
    for (char c : std::to_string(id)) s += char16_t(c);
    return s;
  }
  MemArchive& Archive() { return archive_; }

 private:
  static constexpr uint32_t kFirstFile = 2000;
  MemArchive archive_;
  HArchive handle_ = nullptr;
};
