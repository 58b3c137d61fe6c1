// The web-link button: the caption and the page a click opens for every
// link index, a new index by message 81, and indices beyond the table.
#include "Base/rtl/UrlApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <string>
#include <vector>

namespace {

// Checks the link button row by row: a table ties each link index to a page id and a caption
// string id, and the tests compare both with what the live control shows and broadcasts. Expected
// addresses come from UrlFormatPage and expected captions follow the "Text <id>" pattern of the
// test strings, so no address is spelled out. The fixture creates the button under the kit's host,
// reads the caption back from it, and after a click takes the newest GameEvtUiTextMsg as the page
// opened.
struct UiCtlUrlTestRow {
  uint32_t index, urlId, caption;
};
// Captions repeat (indices 22 and 25 share 87523) but page ids do not, so the page check is what
// tells such rows apart.
const UiCtlUrlTestRow kUiCtlUrlTestRows[] = {
    {0, 26, 40153},  {1, 27, 13},     {2, 28, 14},     {3, 29, 16},     {4, 30, 15},     {5, 31, 40153},
    {6, 32, 13},     {7, 33, 89069},  {8, 34, 16},     {9, 35, 15},     {10, 36, 15},    {11, 4, 12},
    {12, 8, 31412},  {13, 17, 59044}, {14, 40, 87515}, {15, 41, 87516}, {16, 42, 87517}, {17, 43, 87518},
    {18, 44, 87519}, {19, 45, 87520}, {20, 46, 87521}, {21, 47, 87522}, {22, 48, 87523}, {23, 49, 87524},
    {24, 50, 87524}, {25, 51, 87523},
};

std::string UiCtlUrlTestAddress(uint32_t urlId) {
  char address[256];
  UrlFormatPage(urlId, sizeof address, address);
  return address;
}

// The content set's display text of a string id.
std::u16string UiCtlUrlTestText(uint32_t id) {
  const std::string text = "Text " + std::to_string(id);
  return std::u16string(text.begin(), text.end());
}

class UiCtlUrlTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
  }
  FrId Open(uintptr_t index) {
    const FrId button = FrCreate(host, 0, 1, UiCtlUrlProc, index, u"Url");
    FrSetRect(button, {100, 100}, {300, 140});
    Frame();
    return button;
  }
  static std::u16string Caption(FrId button) {
    wchar text[64] = {};
    CtlTextBtnGetText(button, text, 64);
    return text;
  }
  // The page the last click asked the root to open.
  std::string Opened() const {
    const auto sent = const_cast<UiCtlUrlTest*>(this)->Events().Of<GameEvtUiTextMsg>();
    if (sent.empty()) return "(none)";
    const GameEvtUiTextMsgRec* rec = sent.back()->RecordAs<GameEvtUiTextMsg>();
    // The recorded size counts the closing zero. The test for 0 keeps the subtraction from
    // wrapping to a huge length.
    return std::string(rec->text, rec->size ? rec->size - 1 : 0);
  }
};

TEST_F(UiCtlUrlTest, EveryIndexHasItsCaptionAndOpensItsPage) {
  for (const UiCtlUrlTestRow& row : kUiCtlUrlTestRows) {
    SCOPED_TRACE(row.index);
    const FrId button = Open(row.index);
    EXPECT_TRUE(FrHasHandler(button, CtlTextBtnProc));
    EXPECT_EQ(Caption(button), UiCtlUrlTestText(row.caption));
    MouseClick(button);
    EXPECT_EQ(Opened(), UiCtlUrlTestAddress(row.urlId));
    // Open gives each button the same child number under the same host, so the old one goes before
    // the next row.
    FrDestroy(button);
  }
}

TEST_F(UiCtlUrlTest, MessageEightyOneChangesCaptionAndPage) {
  const FrId button = Open(0);
  CtlSendMsg(button, UI_CTL_URL_MSG_SET_LINK, 14);
  Frame();
  EXPECT_EQ(Caption(button), u"Text 87515");
  MouseClick(button);
  EXPECT_EQ(Opened(), UiCtlUrlTestAddress(40));
  EXPECT_XQ_ASSERT(CtlSendMsg(button, UI_CTL_URL_MSG_SET_LINK, 26), "above 25");
  // A refused index must leave the link as it was, still on row 14.
  EXPECT_EQ(Caption(button), u"Text 87515");
}

TEST_F(UiCtlUrlTest, IndexTwentySixAtTheClassQueryIsFatal) {
  uint32_t style = 0;
  FrProc base = nullptr;
  uint32_t baseFlags = 0;
  uintptr_t baseUserData = 0;
  const FrClassQueryRec query = {host, &style, 26, &base, &baseFlags, &baseUserData};
  const FrMsgRec msg = {0, FR_MSG_CLASS_QUERY, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiCtlUrlProc(&msg, reinterpret_cast<uintptr_t>(&query), 0), "above 25");
  // 25 is the last index the table has, so the limit is inclusive.
  const FrClassQueryRec last = {host, &style, 25, &base, &baseFlags, &baseUserData};
  UiCtlUrlProc(&msg, reinterpret_cast<uintptr_t>(&last), 0);
  EXPECT_EQ(base, CtlTextBtnProc);
  const auto* caption = reinterpret_cast<const wchar*>(baseUserData);
  // Compared by content, so the two pointers may differ.
  const std::u16string shown(caption, TextTermOf(caption));
  const wchar* expected = TextFromId(87523);
  EXPECT_EQ(shown, std::u16string(expected, TextTermOf(expected)));
}

}  // namespace
