// The agreement dialog: the file by territory and language, one line item
// per laid-out line, accept only while a text shows, the reload on a
// language change, the answers to the login frame.
#include "Ui/ActDlgEulaApi.h"

#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiLoginKit.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t kEulaTestChild = 10;

class ActDlgEulaTest : public UiLoginKit {
 protected:
  FrId Open(uint32_t territory, float width = 500) {
    const FrId dlg = FrCreate(host, 0, kEulaTestChild, ActDlgEulaProc,
                              reinterpret_cast<uintptr_t>(ConstGetEula(territory)), u"Eula");
    FrSetRect(dlg, {0, 0}, {width, 400});
    Frame();
    return dlg;
  }
  static std::vector<FrId> Items(FrId dlg) {
    std::vector<FrId> out;
    const FrId list = CtlViewGetContent(FrGetChild(dlg, ACT_EULA_VIEW));
    for (int32_t i = 0; list && CtlFrameListGetItem(list, i); ++i) out.push_back(CtlFrameListGetItem(list, i));
    return out;
  }
  static std::u16string FirstLine(FrId dlg) {
    const std::vector<FrId> items = Items(dlg);
    return items.empty() ? std::u16string() : UiKitControlText(items[0]);
  }
  std::vector<UiKitNote> Heard() const {
    std::vector<UiKitNote> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == kEulaTestChild && n.code >= 6)
        out.push_back(n);
    return out;
  }
};

// The kit's archive holds the agreements of languages 0 and 2.
TEST_F(ActDlgEulaTest, TheTextOfTheTerritoryInTheTextLanguage) {
  const struct {
    uint32_t territory, language;
    std::u16string first;  // empty: no text, accept disabled
  } cases[] = {
      // Files are named after the first (territory, language) that reads them.
      {0, 2, u"Agreement of territory 0, language 2."},  // a file of its own
      {0, 0, u"Agreement of territory 0, language 0."},  // territory 0's common file
      {3, 2, u"Agreement of territory 3, language 0."},  // one file for every language
      {2, 0, u"Agreement of territory 2, language 0."},
      {2, 2, u"Agreement of territory 2, language 2."},
      {0, 11, u"Agreement of territory 0, language 0."},  // beyond the table: language 0's
      {1, 12, u"Agreement of territory 1, language 0."},
      {4, 2, u"Agreement of territory 0, language 0."},  // territory 0's common file
      {0, 5, u""},  // the file is not in the archive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.territory << ", " << c.language);
    hooks->textLanguage = c.language;
    const FrId dlg = Open(c.territory);
    EXPECT_EQ(FirstLine(dlg), c.first);
    EXPECT_EQ(bool(FrIsEnabled(FrGetChild(dlg, ACT_EULA_ACCEPT))), !c.first.empty());
    EXPECT_TRUE(FrIsEnabled(FrGetChild(dlg, ACT_EULA_DECLINE)));
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgEulaTest, OneItemPerLineWithinTheWidthAndTwoTaller) {
  for (float width : {500.0f, 120.0f}) {
    SCOPED_TRACE(width);
    const FrId dlg = Open(0, width);
    const std::vector<FrId> items = Items(dlg);
    // Two lines at 500; more once wrapped at 100.
    if (width > 200) {
      ASSERT_EQ(items.size(), 2u);
      EXPECT_EQ(UiKitControlText(items[1]), u"Play fair.");
    } else {
      EXPECT_GT(items.size(), 2u);
    }
    std::u16string joined;
    for (FrId item : items) {
      const std::u16string line = UiKitControlText(item);
      EXPECT_EQ(line.find(char16_t(0xFEFF)), std::u16string::npos) << "the byte-order mark is skipped";
      joined += line;
      const Vec2 size = FrGetPreferredSize(item, {0, 0});
      EXPECT_LE(size.x, width - ACT_EULA_MARGIN);
      EXPECT_FLOAT_EQ(size.y, FrGetLineHeight(dlg) + 2);
    }
    EXPECT_NE(joined.find(u"Play fair."), std::u16string::npos);
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgEulaTest, ALanguageChangeReloadsTheText) {
  const FrId dlg = Open(0);
  ASSERT_EQ(FirstLine(dlg), u"Agreement of territory 0, language 0.");
  hooks->textLanguage = 2;
  FrSetFontSet(0, 0);
  Frame();
  EXPECT_EQ(FirstLine(dlg), u"Agreement of territory 0, language 2.");
  // To a language without its file: the old lines go and accept with them.
  hooks->textLanguage = 5;
  FrSetFontSet(0, 0);
  Frame();
  EXPECT_TRUE(Items(dlg).empty());
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, ACT_EULA_ACCEPT)));
}

TEST_F(ActDlgEulaTest, AcceptTellsTheVersionAndDeclineGoesBack) {
  const struct {
    uint32_t territory;
    int32_t button;
    uint32_t code;
    uintptr_t value;
  } cases[] = {{0, ACT_EULA_ACCEPT, ACT_EULA_ACCEPTED, 17},
               {3, ACT_EULA_ACCEPT, ACT_EULA_ACCEPTED, 10},
               {0, ACT_EULA_DECLINE, ACT_EULA_DECLINED, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.territory);
    UiKitNotes().clear();
    const FrId dlg = Open(c.territory);
    ASSERT_EQ(Click(FrGetChild(dlg, c.button)), 1u);
    const std::vector<UiKitNote> heard = Heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].code, c.code);
    EXPECT_EQ(heard[0].p1, c.value);
    EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, ACT_EULA_ACCEPT)));
    EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, ACT_EULA_DECLINE)));
    FrDestroy(dlg);
  }
}

// A throw out of a creation would leave the frames half made: the real fatal path, in a child process.
TEST_F(ActDlgEulaTest, ALineWithoutItsTextIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FrId dlg = Open(0);
  const FrTextLine empty{};
  EXPECT_DEATH(
      {
        XQ_REAL_ASSERTS();
        FrCreate(dlg, 0, 20, ActDlgEulaLineProc, reinterpret_cast<uintptr_t>(&empty), nullptr);
      },
      "a line without its text");
}

}  // namespace
