#pragma once
// String files of language 0 in an in-memory archive, for the control test
// fixtures (CtlKit keeps one; fixtures on other kits hold their own): Open
// before the framework starts, Close after it stops. Encoded(id) names string `id`; its display text arrives
// when the file does (Arrive), and at once afterwards.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Text/TextApi.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/TextStringFiles.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

class CtlStringFiles {
 public:
  // The default archive is chosen outside any event context.
  void Open() {
    m_handle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_TRUE(m_handle);
    FileSetDefaultArchive(m_handle);
  }
  void Close() { HandleClose(m_handle), m_handle = nullptr; }

  // The strings of ids 0, 1, ...; their file is not there until Arrive. Call
  // inside the framework's context (after it started).
  void Use(const std::vector<std::u16string>& texts) {
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextFiles::RegisterArchiveLanguage(&m_archive, 0, kFile, {File(texts)}, false);
  }
  // The strings of a further language, there at once (TextSetLanguage makes it current).
  void UseLanguage(uint32_t language, const std::vector<std::u16string>& texts) {
    TextFiles::RegisterArchiveLanguage(&m_archive, language, kFile + language, {File(texts)}, true);
  }
  const wchar* Encoded(uint32_t id) {
    const wchar* text = TextFormatId(id, 0);
    m_texts.emplace_back(text, TextTermOf(text));
    return m_texts.back().data();
  }
  void Arrive() {
    m_archive.SetReady(kFile, 0, true);
    TextCacheUpdate(16);
  }
  // The archive itself, for controls that read other files from it.
  MemArchive& Archive() { return m_archive; }

 private:
  static TextFiles::Bytes File(const std::vector<std::u16string>& texts) {
    std::vector<TextFiles::Bytes> records;
    for (const std::u16string& s : texts) records.push_back(TextFiles::PlainRecord(s));
    for (size_t i = texts.size(); i < TEXT_STRINGS_PER_FILE; ++i) records.push_back(TextFiles::PlainRecord(u""));
    return TextFiles::Join(records);
  }
  static constexpr uint32_t kFile = 1000;
  MemArchive m_archive;
  HArchive m_handle = nullptr;
  std::deque<std::vector<wchar>> m_texts;
};
