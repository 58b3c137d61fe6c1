// The check the screens' goldens make that no two texts lie on one spot:
// it must see the lines the frames draw, find a pair that covers each
// other, and pass over what a person cannot see. The road tests' check that
// every text drawn reads as words: ids, placeholders and texts the text
// layer could not make are named, words pass; and that every line fits its
// frame: cut, broken inside a word or past an edge is named, a fit passes.
#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiTextLines.h"

#include <string>
#include <vector>

namespace {

class UiTextLinesTest : public UiKit {};

TEST_F(UiTextLinesTest, FindsTextsOnOneSpotAmongThoseShown) {
  struct Case {
    const char* what;
    float secondX, secondY;
    bool hideSecond;
    size_t shown, overlaps;
  };
  const Case cases[] = {
      {"side by side", 220, 100, false, 2, 0},
      {"one under the other", 20, 140, false, 2, 0},
      {"the second over the first", 60, 104, false, 2, 1},
      {"over it but hidden", 60, 104, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId first = FrCreate(host, 0, 1, CtlTextProc, 0, nullptr);
    const FrId second = FrCreate(host, 0, 2, CtlTextProc, 0, nullptr);
    FrSetRect(first, {20, 100}, {180, 30});
    FrSetRect(second, {c.secondX, c.secondY}, {180, 30});
    CtlTextSetTextLayout(first, u"Meadow Crossing");
    CtlTextSetTextLayout(second, u"Level 20");
    if (c.hideSecond) FrShow(second, 0);
    Frame();
    const UiTextLines lines;
    Frame();
    EXPECT_EQ(lines.Shown().size(), c.shown);
    const std::vector<std::string> overlaps = lines.Overlaps();
    EXPECT_EQ(overlaps.size(), c.overlaps);
    if (c.overlaps) {
      EXPECT_NE(overlaps[0].find("\"Meadow Crossing\""), std::string::npos) << overlaps[0];
      EXPECT_NE(overlaps[0].find("\"Level 20\""), std::string::npos) << overlaps[0];
    }
    FrDestroy(first);
    FrDestroy(second);
  }
}

TEST(UiTextUnworded, NamesIdsAndPlaceholdersNotWords) {
  struct Case {
    const char16_t* text;
    bool unworded;
  };
  const Case cases[] = {
      {u"Text 88922", true},
      {u"Texte 173", true},
      {u"Your password: Text 1272", true},
      {u"[100270]", true},
      {u"Key 74403 1", true},
      {u"...", true},
      {u"Meadow Crossing (...)", true},
      {u" (profession)", true},
      {u"... (profession)", true},
      {u"Meadow Crossing", false},
      {u"Textile 12", false},
      {u"Level 20", false},
      {u"Waiting for the server...", false},
      {u"[12:30] Ann: hello", false},
      {u"Knight (profession)", false},
      {u"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!UiTextUnworded(c.text).empty(), c.unworded) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

TEST_F(UiTextLinesTest, UnwordedNamesWhatWasDrawnAndWhatTheTextLayerLogged) {
  const FrId label = FrCreate(host, 0, 1, CtlTextProc, 0, nullptr);
  FrSetRect(label, {20, 100}, {180, 30});
  CtlTextSetTextLayout(label, u"Text 88922");
  Frame();
  const UiTextLines lines;
  Frame();
  // Drawn once, then replaced by words and hidden: still named, once.
  CtlTextSetTextLayout(label, u"Meadow Crossing");
  Frame();
  FrShow(label, 0);
  Frame();
  LogMsg(2, "Invalid text fixup [Alliance] hash 1 language 0 position 0");
  LogMsg(2, "An unrelated line");
  const std::vector<std::string> unworded = lines.Unworded();
  ASSERT_EQ(unworded.size(), 2u);
  EXPECT_EQ(unworded[0].rfind("\"Text 88922\" (an id without a word, in ", 0), 0u) << unworded[0];
  EXPECT_EQ(unworded[0].substr(unworded[0].size() - 3), "/1)") << unworded[0];
  EXPECT_EQ(unworded[1], "Invalid text fixup [Alliance] hash 1 language 0 position 0");
  FrDestroy(label);
}

TEST_F(UiTextLinesTest, UnfittedNamesLinesCutBrokenOrPastTheirFrame) {
  struct Case {
    const char* what;
    uint32_t style;
    float width, height;
    const char16_t* text;
    const char* why;  // empty: it fits
  };
  const Case cases[] = {
      {"room for the words", 0, 180, 30, u"Meadow Crossing", ""},
      {"two lines, broken between words", 0, 90, 60, u"Meadow Crossing", ""},
      {"one line, too narrow", CTL_TEXT_STYLE_ONE_LINE, 50, 30, u"Meadow Crossing", "its words go on past the line"},
      {"a word longer than its line", 0, 30, 200, u"Crossing", "broken inside a word"},
      {"one line's height for two", 0, 90, 16, u"Meadow Crossing", "its words go on past the line"},
      {"lower than its line, shown whole", 0, 180, 6, u"Meadow", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId label = FrCreate(host, c.style, 1, CtlTextProc, 0, nullptr);
    FrSetRect(label, {20, 100}, {c.width, c.height});
    CtlTextSetTextLayout(label, c.text);
    Frame();
    const UiTextLines lines;
    Frame();
    const std::vector<std::string> unfitted = lines.Unfitted();
    if (!*c.why) {
      EXPECT_EQ(unfitted, std::vector<std::string>{});
    } else {
      // Each line that does not fit is named ("Cro", "ssi" of a broken word).
      ASSERT_FALSE(unfitted.empty());
      for (const std::string& line : unfitted) {
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 3), "/1)") << line;
      }
    }
    FrDestroy(label);
  }
}

// A frame that writes its text in a rectangle of its own choosing (the
// frame's client coordinates), as a handle writes a title wider than itself.
const float* s_uiTextLinesTestLaidIn = nullptr;
uint32_t UiTextLinesTestWideProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
  if (msg->message == FR_MSG_PAINT_LAYERS && rec && (rec->mask & 1)) {
    FrAddText(msg->frameId, u"Download status", uint32_t(-1), s_uiTextLinesTestLaidIn, FR_TEXT_SINGLE_LINE, -1, 0, 0, nullptr, nullptr,
              0);
  }
  return FrCallNextProc(msg, p1, p2);
}

// Laid out past its frame on purpose, a line fits while its parent shows it
// whole; cut by the parent's clip, or laid past the parent, it does not.
TEST_F(UiTextLinesTest, UnfittedJudgesATextLaidPastItsFrameByWhatShows) {
  struct Case {
    const char* what;
    uint32_t parentStyle;
    float laidIn[4];  // in the 16 x 16 frame's client coordinates
    const char* why;  // empty: it fits
  };
  const Case cases[] = {
      {"to the left of the frame, inside the parent", 0, {-184, 0, 16, 16}, ""},
      {"inside a clipping parent", FR_STYLE_CLIP, {-184, 0, 16, 16}, ""},
      {"past a clipping parent's right edge", FR_STYLE_CLIP, {0, 0, 200, 16}, "past its frame's right edge"},
      {"past the parent's left edge", 0, {-400, 0, -200, 16}, "past its frame's left edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_uiTextLinesTestLaidIn = c.laidIn;
    const FrId parent = FrCreate(host, c.parentStyle, 1, nullptr, 0, nullptr);
    FrSetRect(parent, {100, 100}, {220, 40});
    const FrId frame = FrCreate(parent, 0, 1, UiTextLinesTestWideProc, 0, nullptr);
    FrSetRect(frame, {200, 10}, {16, 16});
    Frame();
    const UiTextLines lines;
    Frame();
    ASSERT_FALSE(lines.Shown().empty());
    const std::vector<std::string> unfitted = lines.Unfitted();
    if (!*c.why) {
      EXPECT_EQ(unfitted, std::vector<std::string>{});
    } else {
      ASSERT_EQ(unfitted.size(), 1u);
      EXPECT_NE(unfitted[0].find(c.why), std::string::npos) << unfitted[0];
    }
    FrDestroy(parent);
  }
}

}  // namespace
