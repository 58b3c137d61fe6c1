// The UI's content set: every file the art table names is there in its
// kind's form, and every form the screens apply loads from the form file.
#include "Base/rtl/StrApi.h"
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
  ASSERT_EQ(files.size(), size_t(kUiArtCount));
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

}  // namespace
