// The UI's content set: the font table's faces load from the kit's archive
// as the renderer reads them, for the ranges the set has files for.
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "support/content/ContentUi.h"
#include "support/ui/UiKit.h"

#include <set>

namespace {

class UiContentFontTest : public UiKit {};

TEST_F(UiContentFontTest, EveryFaceOfTheTableLoadsItsGlyphs) {
  uint32_t count = 0;
  const ConstUnicodeRange* ranges = ConstGetUnicodeRanges(&count);
  std::set<uint32_t> faces;
  for (uint32_t entry = 0; entry < CONST_FONT_COUNT; ++entry) {
    const ConstFontRec* rec = ConstGetFont(entry);
    for (uint32_t range = 0; range < kContentUiFontRanges; ++range) {
      const wchar* name = rec->files[range];
      if (!name) continue;
      SCOPED_TRACE(::testing::Message() << "row " << entry << ", face " << std::hex << FileNameToId(name));
      faces.insert(FileNameToId(name));
      const int metrics[2] = {int(rec->sizes[0]), int(rec->sizes[1])};
      HGrFont font = GrFontCreate(1, metrics);
      GrFontAddRange(font, ranges[range].first, ranges[range].last, name);
      CIGrFont* f = GrFontFromHandle(font);
      // The range's first, a middle and its last character.
      const uint32_t last = ranges[range].last - 1;
      for (uint32_t c : {ranges[range].first, (ranges[range].first + last) / 2, last})
        EXPECT_NE(GrFontFindGlyph(f, c), nullptr) << c;
      EXPECT_EQ(f->ranges[0].state, uint32_t(GR_RANGE_LOADED));
      HandleClose(font);
    }
  }
  EXPECT_GT(faces.size(), 0u);
  EXPECT_EQ(faces.size(), ContentUiFontFiles().size()) << "every face file of the set is one the table names";
  for (const std::string& line : TakeLog()) ADD_FAILURE() << line;
}

}  // namespace
