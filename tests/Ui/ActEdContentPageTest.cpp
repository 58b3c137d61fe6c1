// The content page in the wizard: its lists read the signed-in account, its
// rows carry the chapter names and counts, and an account shown its play
// time asks for it and lists the answer.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcApi.h"
#include "Ui/ActEditApi.h"
#include "Ui/UiApi.h"
#include "support/LogLines.h"
#include "support/ui/ActEditKit.h"

#include <array>
#include <string>
#include <vector>

namespace {

// The text a text control was given to decode.
std::u16string ActEdPageText(FrId control) {
  Array<wchar> text;
  FrSendMsg(control, 70, 0, reinterpret_cast<uintptr_t>(&text));
  return text.IsEmpty() ? u"" : text.Data();
}

class ActEdContentPageTest : public ActEditKit {
 protected:
  FrId Page() const { return Row(ACT_EDIT_CONTENT); }
  // The texts each row of a list was given, in order.
  std::vector<std::u16string> Rows(int32_t list) const {
    std::vector<std::u16string> rows;
    const FrId items = CtlViewGetContent(FrGetChild(Page(), list));
    int32_t id = 0;
    for (FrId f = CtlFrameListStep(items, CTL_FLIST_FIRST, 0, &id); f;
         f = CtlFrameListStep(items, CTL_FLIST_NEXT, id, &id)) {
      rows.push_back(ActEdPageText(f));
      EXPECT_EQ(MarginsOf(f), (std::array<float, 4>{3, 3, 3, 3})) << "row margins";
    }
    return rows;
  }
};

// The rows a line becomes, written out here as the page must show them.
std::u16string ActEdPageExpected(const ActEdLine& line) {
  switch (line.kind) {
    case ACT_ED_LINE_CHAPTER:
      return TextFormatId(line.text, 10, TextFromId(ConstGetChapter(line.value)), 0);
    case ACT_ED_LINE_COUNTED:
      return TextFormatId(120, 1, line.value, 10, TextFromId(line.text), 0);
    default:
      return TextFromId(line.text);
  }
}

TEST_F(ActEdContentPageTest, ListsOfTheSignedInAccount) {
  struct Case {
    const char* what;
    uint32_t type;
    int32_t territory;
    uint64_t content, feature;
    std::vector<uint16_t> upgrades;  // id, count pairs
    uint32_t restrict;
  };
  const Case cases[] = {
      {"every mask bit, counted and plain upgrades", 2, 3, ~ACT_ED_PLAY_TIME, ~0ull, {3, 4, 5, 1}, 123},
      {"no bits: the records for everyone; type 10's restriction", 10, -1, 0, 0, {}, 59770},
      {"upgrade 68 restricts", 2, 1, 0x5, 0x2, {68, 1}, 82857},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignIn(c.type, c.territory, c.content, c.feature, c.upgrades);
    EXPECT_EQ(UiAccountRestrictText(), c.restrict);
    Open(ACT_EDIT_STYLE_CONTENT);
    ASSERT_NE(Page(), 0u);
    EXPECT_TRUE(FrHasHandler(Page(), ActPageDecorProc));
    Array<ActEdLine> major, minor;
    ActEdContentFill(ActEdContentConstTables(),
                     {{c.territory, c.type, c.content, c.feature}, GcGetAccountUpgradeCount, c.restrict}, &major,
                     &minor);
    std::vector<std::u16string> expectMajor, expectMinor;
    for (const ActEdLine& l : major) expectMajor.push_back(ActEdPageExpected(l));
    for (const ActEdLine& l : minor) expectMinor.push_back(ActEdPageExpected(l));
    EXPECT_EQ(Rows(ACT_ED_LIST_MAJOR), expectMajor);
    EXPECT_EQ(Rows(ACT_ED_LIST_MINOR), expectMinor);
    EXPECT_FALSE(expectMinor.empty());
    EXPECT_EQ(GcTestQueueLength(), 0u) << "no play-time request";
  }
  // The held upgrades come last in the minor list, counted ones with their count.
  SignIn(2, 3, 0, 0, {3, 4, 5, 1});
  Open(ACT_EDIT_STYLE_CONTENT);
  const std::vector<std::u16string> minor = Rows(ACT_ED_LIST_MINOR);
  ASSERT_GE(minor.size(), 2u);
  EXPECT_EQ(minor[minor.size() - 2],
            std::u16string(TextFormatId(120, 1, 4, 10, TextFromId(ConstGetUpgradeRecord(3)->text), 0)));
  EXPECT_EQ(minor.back(), std::u16string(TextFromId(ConstGetUpgradeRecord(5)->text)));
  EXPECT_EQ(ActEdPageText(FrGetChild(Page(), ACT_ED_TEXT_MAJOR)), TextFromId(126));
  EXPECT_EQ(ActEdPageText(FrGetChild(Page(), ACT_ED_TEXT_MINOR)), TextFromId(127));
}

TEST_F(ActEdContentPageTest, PlayTimeRows) {
  struct Entry {
    uint16_t number, duration;
  };
  struct Case {
    const char* what;
    uint32_t result, minutes, count;
    std::vector<std::u16string> rows;
  };
  const std::u16string restrict = TextFromId(123);
  const Case cases[] = {
      {"minutes and two entries", 0, 90, 2,
       {TextFormatId(87, 10, ConstFormatHoursMinutes(5400), 0), TextFormatId(89, 1, 1, 10, ConstFormatDuration(100), 0),
        TextFormatId(88, 1, 3, 10, ConstFormatDuration(3600), 0)}},
      {"no minutes, no entries: the restriction text", 0, 0, 0, {restrict}},
      {"a failed answer: the restriction text", 5, 90, 2, {restrict}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every feature owned: no major row, nor string 125, before the answer.
    SignIn(2, 3, ACT_ED_PLAY_TIME, 0xFFFF);
    Open(ACT_EDIT_STYLE_CONTENT);
    EXPECT_EQ(GcTestQueueLength(), 1u) << "the play time asked for";
    EXPECT_TRUE(Rows(ACT_ED_LIST_MAJOR).empty()) << "nothing before the answer";
    GcContentListRecord rec = {};
    rec.result = c.result;
    rec.value = c.minutes;
    rec.pairCount = c.count;
    rec.pairs[0][0] = 1, rec.pairs[0][1] = 4;
    rec.pairs[1][0] = 3, rec.pairs[1][1] = 144;
    PostConn(GC_EVENT_CONTENT_LIST, 0, &rec, sizeof rec);
    Frame();
    EXPECT_EQ(Rows(ACT_ED_LIST_MAJOR), c.rows);
    // A second answer the page did not ask for adds nothing.
    PostConn(GC_EVENT_CONTENT_LIST, 0, &rec, sizeof rec);
    Frame();
    EXPECT_EQ(Rows(ACT_ED_LIST_MAJOR).size(), c.rows.size());
    GcCommandCancel(GC_CANCEL_ALL);
    GcRunCommands();
  }
}

// A record claiming more entries than it holds is cut to what it holds, once logged.
TEST_F(ActEdContentPageTest, TooManyPlayTimeEntries) {
  SignIn(2, 3, ACT_ED_PLAY_TIME, 0xFFFF);
  Open(ACT_EDIT_STYLE_CONTENT);
  GcContentListRecord rec = {};
  rec.pairCount = 12;
  for (auto& pair : rec.pairs) pair[0] = 2, pair[1] = 40;
  LogLines log;
  PostConn(GC_EVENT_CONTENT_LIST, 0, &rec, sizeof rec);
  Frame();
  EXPECT_EQ(Rows(ACT_ED_LIST_MAJOR).size(), 8u);
  EXPECT_EQ(log.Count("ActEdContent"), 1u);
}

}  // namespace
