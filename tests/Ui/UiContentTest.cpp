// The UI's content set: every file the art table names is there in its
// kind's form, and the news file and the agreement texts are there.
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Ui/UiArtApi.h"
#include "support/content/ContentCompassArt.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentUi.h"
#include "support/fakes/MemArchive.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

uint32_t UiContentWord(const ContentBytes& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
                            : 0;
}

TEST(UiContentSet, EveryArtFileIsThereInItsKindsForm) {
  std::map<uint32_t, ContentBytes> files;
  for (ContentUiFile& f : ContentUiFiles()) EXPECT_TRUE(files.emplace(f.id, std::move(f.bytes)).second) << f.id;
  MemArchive archive;
  ContentUiPutArchive(&archive);
  const ContentBytes cube = ContentModelDelivered(ContentUiStageModel()).Bytes();
  // The compass's art is drawn (DDS files of the plan's sizes).
  std::map<uint32_t, ContentBytes> drawn;
  for (auto& [id, bytes] : ContentCompassArt()) drawn.emplace(id, std::move(bytes));
  for (const UiArtRow& row : kUiArtRows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(files.count(row.fileId));
    EXPECT_TRUE(archive.Has(row.fileId, 0));
    const ContentBytes& b = files[row.fileId];
    EXPECT_GE(row.fileId, kUiArtFirst);
    EXPECT_LT(row.fileId, kUiArtFirst + kUiArtCount);
    if (drawn.count(row.fileId)) {
      EXPECT_EQ(b, drawn[row.fileId]);
      ASSERT_GE(b.size(), 20u);
      EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "DDS ");
      EXPECT_EQ(UiContentWord(b, 12), row.height);
      EXPECT_EQ(UiContentWord(b, 16), row.width);
      continue;
    }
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
  // The stage models name only pictures the set has: a missing one is drawn
  // as the texture cache's placeholder and logged at every sign-in.
  for (const std::u16string& texture : ContentUiStageModel().textureNames) {
    bool found = false;
    for (const UiArtRow& row : kUiArtRows) {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(row.fileId, name);
      found |= row.kind == UI_ART_KIND_TEXTURE && texture == std::u16string(name);
    }
    EXPECT_TRUE(found);
  }
  // The cursors are the six in order.
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(kUiArtRows[2 + i].fileId, UiArtCursor(i));
}

// The plain set (what `make run` shows): every picture a DDS file at its
// row's size, and the looks a person must tell apart differ where they are
// looked at: a button's face by its state, an edit field's border by its
// focus, a check box by its tick.
uint32_t UiContentPlainTexel(const ContentBytes& dds, uint32_t width, uint32_t x, uint32_t y) {
  return UiContentWord(dds, 128 + 4 * (size_t(y) * width + x));  // ARGB 8888 after the 128-byte header
}

TEST(UiContentSet, ThePlainSetDrawsEveryPictureAtItsSizeAndTellsItsLooksApart) {
  std::map<std::string, ContentBytes> byName;
  for (ContentUiFile& f : ContentUiArtFiles(ContentUiArtStyle::kPlain)) {
    // The tabard's overlay is no art row: the tabard asks for it by its id.
    if (f.id == kContentTabardOverlayFile) continue;
    const UiArtRow* row = UiArtFind(f.id);
    ASSERT_NE(row, nullptr) << f.id;
    if (row->kind != UI_ART_KIND_TEXTURE && row->kind != UI_ART_KIND_CURSOR) continue;
    SCOPED_TRACE(row->name);
    ASSERT_GE(f.bytes.size(), 128u + 4u * row->width * row->height);
    EXPECT_EQ(std::string(f.bytes.begin(), f.bytes.begin() + 4), "DDS ");
    EXPECT_EQ(UiContentWord(f.bytes, 12), row->height);
    EXPECT_EQ(UiContentWord(f.bytes, 16), row->width);
    byName[row->name] = std::move(f.bytes);
  }
  struct Apart {
    const char* a;
    const char* b;
    uint32_t x, y;  // the texel compared (both 32 wide)
  };
  const Apart cases[] = {
      {"btnFace", "btnDown", 16, 16},       {"btnFace", "btnDisabled", 16, 16}, {"btnDown", "btnDisabled", 16, 16},
      {"btnFace", "btnDefault", 0, 16},     {"btnDefault", "btnDefaultDown", 16, 16},
      {"btnToggle", "btnToggleDown", 16, 16}, {"btnToggle", "btnToggleDisabled", 16, 16},
      {"editFace", "editFocused", 0, 8},    {"editFace", "btnFace", 16, 8},
      {"sliderThumb", "sliderThumbDisabled", 16, 16},
  };
  for (const Apart& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_NE(UiContentPlainTexel(byName[c.a], 32, c.x, c.y), UiContentPlainTexel(byName[c.b], 32, c.x, c.y));
  }
  // The check marks (cells of 21 in one row): unchecked (cell 0) and checked (cell 2) differ.
  const ContentBytes& marks = byName["btnCheckMarks"];
  uint32_t differ = 0;
  for (uint32_t y = 0; y < 21; ++y)
    for (uint32_t x = 0; x < 21; ++x)
      differ += UiContentPlainTexel(marks, 128, x, y) != UiContentPlainTexel(marks, 128, 42 + x, y);
  EXPECT_GT(differ, 10u);
  // Windows, panels, menus and dialogs are opaque in every texel: nothing of
  // the world or of a window behind shows through them. The tinted bodies
  // alone let the tint laid under them show.
  struct Body {
    const char* name;
    bool opaque;
  };
  const Body bodies[] = {
      {"panel", true},         {"panelWide", true},       {"panelRaised", true},     {"panelSunken", true},
      {"panelDark", true},     {"panelPlain", true},      {"dlgBody", true},         {"dlgCaption", true},
      {"dlgCaptionBody", true}, {"dlgResizeBody", true},  {"dlgResizeBothBody", true}, {"dlgResizeAltBody", true},
      {"tipBody", true},       {"hintBody", true},        {"hintBodyAlt", true},     {"hintBodyWarn", true},
      {"pageBody", true},      {"pageTab", true},         {"pageTabSelected", true}, {"dropPopup", true},
      {"editAutoPopup", true}, {"scrollTrackV", true},    {"scrollTrackH", true},    {"cardBody", true},
      {"dlgTintBody", false},  {"tipTintBody", false},
  };
  for (const Body& body : bodies) {
    SCOPED_TRACE(body.name);
    const UiArtRow* row = nullptr;
    for (const UiArtRow& r : kUiArtRows)
      if (std::string(r.name) == body.name) row = &r;
    ASSERT_NE(row, nullptr);
    const ContentBytes& dds = byName[body.name];
    uint32_t seeThrough = 0;
    for (uint32_t y = 0; y < row->height; ++y)
      for (uint32_t x = 0; x < row->width; ++x) seeThrough += UiContentPlainTexel(dds, row->width, x, y) >> 24 != 0xFF;
    if (body.opaque) EXPECT_EQ(seeThrough, 0u);
    else EXPECT_GT(seeThrough, 0u);
    // Opaque enough to read white text over in any case.
    EXPECT_GE(UiContentPlainTexel(dds, row->width, row->width / 2, row->height / 2) >> 24, 0xC0u);
  }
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
  std::set<uint32_t> named;
  for (uint32_t territory = 0; territory < 7; ++territory)
    for (uint32_t language : kContentUiLanguages)
      if (const wchar* name = ConstGetEula(territory)->files[language]) {
        named.insert(FileNameToId(name));
        EXPECT_GT(agreements[FileNameToId(name)], 0u) << territory << " " << language;
      }
  EXPECT_GT(named.size(), 0u);
  EXPECT_EQ(agreements.size(), named.size());
}

}  // namespace
