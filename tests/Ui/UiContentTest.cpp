// The UI's content set: every file the art table names is there in its
// kind's form, and every form the screens apply loads from the form file.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "support/fakes/MemArchive.h"
#include "Ui/UiArtApi.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentUi.h"
#include "support/frame/FrKit.h"

#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

uint32_t UiContentWord(const ContentBytes& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
                            : 0;
}

TEST(UiContentSet, EveryArtFileIsThereInItsKindsForm) {
  std::map<uint32_t, ContentBytes> files;
  for (ContentUiFile& f : ContentUiFiles()) EXPECT_TRUE(files.emplace(f.id, std::move(f.bytes)).second) << f.id;
  const ContentBytes cube = ContentModelDelivered(ContentModelCube()).Bytes();
  for (const UiArtRow& row : kUiArtRows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(files.count(row.fileId));
    const ContentBytes& b = files[row.fileId];
    EXPECT_GE(row.fileId, kUiArtFirst);
    EXPECT_LT(row.fileId, kUiArtFirst + kUiArtCount);
    switch (row.kind) {
      case UI_ART_KIND_FORM: EXPECT_EQ(b, ContentUiFormFile()); break;
      case UI_ART_KIND_TEXTURE:
      case UI_ART_KIND_CURSOR:
        ASSERT_GE(b.size(), 16u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "ATEX");
        EXPECT_EQ(UiContentWord(b, 8), row.width | row.height << 16);  // 16-bit width and height
        break;
      case UI_ART_KIND_MODEL: EXPECT_EQ(b, cube); break;
      case UI_ART_KIND_SOUND:
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
        EXPECT_EQ(UiContentWord(b, 40) + 44, b.size());
        break;
    }
  }
  // The cursors are the six in order.
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(kUiArtRows[2 + i].fileId, UiArtCursor(i));
}

class UiContentFormTest : public FrKit {};

TEST_F(UiContentFormTest, EveryFormOfTheListLoads) {
  char dir[] = "/tmp/xq-uiforms-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string path = std::string(dir) + "/UiForms.ini";
  const ContentBytes bytes = ContentUiFormFile();
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  FrLoadFormFile(std::u16string(path.begin(), path.end()).c_str());
  std::remove(path.c_str());
  rmdir(dir);
  for (size_t i = 0; i < kContentUiFormCount; ++i) {
    const std::string name = kContentUiForms[i];
    SCOPED_TRACE(name);
    const FrId screen = FrCreate(0, 0, 0, Proc(0), 0, u"screen");
    FrCreate(screen, 0, 0, Proc(0), 0, u"Body");
    EXPECT_NE(FrApplyForm(screen, std::u16string(name.begin(), name.end()).c_str()), 0u);
    FrDestroy(screen);
  }
  for (const std::string& line : TakeLog()) ADD_FAILURE() << line;
}

// The set's string files in an archive, registered as the start-up
// registers a language's files; texts decoded for display.
class UiContentStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default archive is chosen outside any event context.
    m_archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_TRUE(m_archiveHandle);
    FileSetDefaultArchive(m_archiveHandle);
    m_previous = ExeGetContext();
    m_block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(m_block);
    const ConstStringSourceRec* source = ConstStringTable();
    TextSetStringSource(source->count, source->securedBits);
    TextSetCacheCallback(UiContentFileRequested, TEXT_STRINGS_PER_FILE);
    for (uint32_t language : kContentUiLanguages) {
      for (ContentUiFile& f : ContentUiStringFiles(language)) m_archive.Add(f.id, 0, std::move(f.bytes));
      TextLoadLanguageFiles(language, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(language));
    }
    s_uiContentRequests = 0;
  }
  void TearDown() override {
    ExeSetContext(m_previous);
    PropDestroy(m_block);
    HandleClose(m_archiveHandle);
  }

  // The display text of an encoded string in the current language.
  static std::u16string Display(const wchar* encoded) {
    std::u16string out = u"(none)";
    TextDecodeForDisplay(encoded, UiContentDecoded, reinterpret_cast<uintptr_t>(&out));
    for (int i = 0; i < 4 && out == u"(none)"; ++i) TextCacheUpdate(16);
    return out;
  }
  static void UiContentDecoded(uintptr_t user, const wchar* text) {
    *reinterpret_cast<std::u16string*>(user) = text ? std::u16string(text) : u"(null)";
  }
  static void UiContentFileRequested(uint32_t) { ++s_uiContentRequests; }
  static inline uint32_t s_uiContentRequests = 0;

 private:
  MemArchive m_archive;
  HArchive m_archiveHandle = nullptr;
  PropSet* m_block = nullptr;
  PropSet* m_previous = nullptr;
};

TEST_F(UiContentStringTest, EveryListedTextDecodesInBothLanguages) {
  for (uint32_t language : kContentUiLanguages) {
    SCOPED_TRACE(language);
    TextSetLanguage(language);
    for (size_t i = 0; i < kContentUiStringIdCount; ++i) {
      const uint32_t id = kContentUiStringIds[i];
      if (id == TextIdEmpty || id == TextIdNumber || id == TextIdLiteral) continue;
      const std::u16string text = Display(TextFromId(id));
      EXPECT_FALSE(text.empty()) << id;
      EXPECT_NE(text, u"(none)") << id;
    }
    EXPECT_EQ(Display(TextFromId(TextIdEmpty)), u"");
    EXPECT_EQ(Display(TextFormatId(TextIdNumber, 1, 7, 0)), u"7");
    EXPECT_EQ(Display(TextFormatId(TextIdLiteral, 7, u"Tamsin", 0)), u"Tamsin");
  }
  // No text decodes to the empty text without asking for a file.
  const uint32_t requests = s_uiContentRequests;
  EXPECT_EQ(Display(TextFromId(TextIdNone)), u"");
  EXPECT_EQ(s_uiContentRequests, requests);
}

TEST(UiContentSet, NewsAndAgreementsAreThere) {
  const ContentBytes news = ContentUiNewsFile();
  ASSERT_GE(news.size(), 2u);
  EXPECT_EQ(news[0], 0xFF);
  EXPECT_EQ(news[1], 0xFE);
  std::u16string text;
  for (size_t i = 2; i + 1 < news.size(); i += 2) text += char16_t(news[i] | news[i + 1] << 8);
  EXPECT_NE(text.find(u"[ChatFilter]"), std::u16string::npos);
  EXPECT_NE(text.find(u"exact=LangEnglish"), std::u16string::npos);
  // Every territory whose table names an agreement file has one in each language of the set.
  std::map<uint32_t, size_t> agreements;
  for (const ContentUiFile& f : ContentUiAgreementFiles()) agreements[f.id] = f.bytes.size();
  size_t named = 0;
  for (uint32_t territory = 0; territory < 7; ++territory)
    for (uint32_t language : kContentUiLanguages)
      if (const wchar* name = ConstGetEula(territory)->files[language]) {
        ++named;
        EXPECT_GT(agreements[FileNameToId(name)], 0u) << territory << " " << language;
      }
  EXPECT_GT(named, 0u);
  EXPECT_EQ(agreements.size(), named);
}

}  // namespace
