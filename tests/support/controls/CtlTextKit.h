#pragma once
// The fixture of control tests whose controls show decoded texts: the frame
// text kit with the test font (advance 10, line height 20, one unit a pixel)
// and one string file of language 0 in an in-memory archive. Encoded(id)
// names string `id` of the file; the file arrives when the test says so
// (Arrive), or at once with texts given to Strings(..., true), after which
// decodes answer before FrSetText returns.
//
//   class MyTest : public CtlTextKit {};
//   TEST_F(MyTest, X) {
//     Strings({u"", u"alice", u"bob"}, false);
//     FrId row = FrCreate(0, 0, 0, CtlTextSelectableProc, uintptr_t(Encoded(1)), nullptr);
//     Arrive();  // the row's text arrives
//   }
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Text/TextApi.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/TextStringFiles.h"
#include "support/frame/FrTextKit.h"

#include <string>
#include <vector>

class CtlTextKit : public FrTextKit {
 protected:
  void SetUp() override {
    // The default archive is chosen outside any event context.
    m_archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_TRUE(m_archiveHandle);
    FileSetDefaultArchive(m_archiveHandle);
    FrTextKit::SetUp();
    UseTestFont(0, 0, 0, 20);
    PrepareSlots(1);
    Style(0, 0);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
  }
  void TearDown() override {
    FrTextKit::TearDown();
    HandleClose(m_archiveHandle);
  }

  // The string file: string i is texts[i]; the rest of the file is empty.
  void Strings(const std::vector<std::u16string>& texts, bool ready) {
    std::vector<TextFiles::Bytes> records;
    for (const std::u16string& s : texts) records.push_back(TextFiles::PlainRecord(s));
    for (size_t i = texts.size(); i < TEXT_STRINGS_PER_FILE; ++i) records.push_back(TextFiles::PlainRecord(u""));
    TextFiles::RegisterArchiveLanguage(&m_archive, 0, kFile, {TextFiles::Join(records)}, ready);
    if (ready) TextCacheUpdate(16);
  }
  // The encoded string of string `id`, kept for the test's life.
  const wchar* Encoded(uint32_t id) {
    const wchar* text = TextFormatId(id, 0);
    m_texts.emplace_back(text, TextTermOf(text));
    return m_texts.back().data();
  }
  // The string file arrives: pending decodes answer.
  void Arrive() {
    m_archive.SetReady(kFile, 0, true);
    TextCacheUpdate(16);
  }

 private:
  static constexpr uint32_t kFile = 1000;
  MemArchive m_archive;
  HArchive m_archiveHandle = nullptr;
  std::vector<std::vector<wchar>> m_texts;
};
