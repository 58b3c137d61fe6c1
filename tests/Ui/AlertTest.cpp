// The alert window, headless: its layouts, answers to queued input, the link,
// its pictures, and what happens with nobody to answer.
#include "Ui/AlertApi.h"

#include "Base/rtl/ConstTxtEmbApi.h"
#include "Base/rtl/UrlApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Os/OsLocaleApi.h"
#include "support/Png.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"
#include "support/ui/UiKitCore.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The same page number goes to the alerts as their last argument and to AlertTestUrl, so the
// link's text and the address handed to the shell are compared with one string.
constexpr uint32_t kAlertTestUrl = 1;
// Keyboard scan codes as the host receives them. The three arrows share their codes with keys of
// the numeric pad, which is why AlertKey must also say whether a key is extended.
constexpr uint32_t kAlScanEnter = 0x1C, kAlScanSpace = 0x39, kAlScanTab = 0x0F, kAlScanShift = 0x2A;
constexpr uint32_t kAlScanDown = 0x50, kAlScanLeft = 0x4B, kAlScanUp = 0x48;

std::string AlertTestUrl() {
  char url[URL_OPEN_BYTES];
  UrlFormatPage(kAlertTestUrl, sizeof url, url);
  return url;
}

// Expected button texts and the title are looked up with the user's language and code page rather
// than written out, so the tests hold on a machine in another language.
const char* AlertEmbedded(uint32_t row) {
  return ConstGetEmbeddedText(row, OsGetUserLanguage(), OsGetAnsiCodePage());
}

// What a test does once the alert is laid out, before its loop runs.
std::function<void(CDnDlg*)> g_alertScript;
// Scripts capture a test's locals, so they sit in a std::function behind this one start procedure.
// With an empty script the alert gets no input at all, which NobodyToAnswerWithoutADisplay relies
// on.
void AlertTestStart(CDnDlg* dialog) {
  if (g_alertScript) g_alertScript(dialog);
}

// Runs alerts without a display. A test stores a script, then calls AlertShow or AlertAsk; the
// alert hands its laid-out dialog to AlertTestStart, where the script queues input or inspects
// controls, and the call returns once the alert's loop has ended. Anything needed from the dialog
// must be copied out inside the script.
class AlertTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    HostTestSetScreenSize(1024, 768);
    OsInputTestReset();
    shell = std::make_unique<UiKitShellWatch>();
    AlertSetStartProc(AlertTestStart);
  }
  void TearDown() override {
    AlertSetStartProc(nullptr);
    // The script may hold references to locals of the test that has just ended, so it must not
    // outlive that test.
    g_alertScript = nullptr;
    shell.reset();
    OsInputTestReset();
    GrFixture::TearDown();
  }
  // The log lines of level 1 naming the operation since the last call.
  std::vector<std::string> AlertLines(const std::string& operation) {
    std::vector<std::string> out;
    // TakeLog empties the log, so asking for one operation also discards the lines of others. The
    // colon added to the name keeps a longer operation name with the same beginning from matching.
    for (const std::string& line : TakeLog()) {
      if (line.find(operation + ":") != std::string::npos) out.push_back(line);
    }
    return out;
  }
  std::unique_ptr<UiKitShellWatch> shell;
};

// ---- Layouts ----------------------------------------------------------------------

struct AlertCtlSeen {
  // A copy of what the layout test compares, filled while the dialog is open, because the controls
  // are compared after the alert has returned.
  DnCtlKind kind;
  DnRect rect;
  uint32_t flags, command;
  std::string text;
};

bool operator==(const AlertCtlSeen& a, const AlertCtlSeen& b) {
  return a.kind == b.kind && a.rect.left == b.rect.left && a.rect.top == b.rect.top &&
         a.rect.right == b.rect.right && a.rect.bottom == b.rect.bottom && a.flags == b.flags &&
         a.command == b.command && a.text == b.text;
}

// Lets a failed EXPECT_EQ print the controls in readable form. The stream goes back to decimal
// after the flags, or the command and later numbers would come out in hexadecimal.
std::ostream& operator<<(std::ostream& os, const AlertCtlSeen& c) {
  return os << "{kind " << c.kind << " (" << c.rect.left << ", " << c.rect.top << ", " << c.rect.right << ", "
            << c.rect.bottom << ") flags 0x" << std::hex << c.flags << std::dec << " command " << c.command
            << " \"" << c.text << "\"}";
}

TEST_F(AlertTest, LayoutsOfBothForms) {
  const std::string url = AlertTestUrl();
  const std::string ok = AlertEmbedded(55), yes = AlertEmbedded(53), no = AlertEmbedded(54);
  // Flags as laid out: nothing focused, the default button shown as default (0x20).
  const std::vector<AlertCtlSeen> show = {
      {DN_CTL_KIND_FILL, {0, 0, 600, 200}, 0, 0, ""},
      {DN_CTL_KIND_LABEL, {16, 16, 584, 128}, 0, 0, "The message"},
      {DN_CTL_KIND_LINK, {16, 128, 584, 144}, 0x19, 1, url},
      {DN_CTL_KIND_BUTTON, {262, 167, 338, 190}, 0x1D | 0x20, 2, ok},
  };
  // The pair of buttons is centred like the single one: 220 to 380 has its middle at 300, half of
  // the width of 600, with 8 pixels between Yes and No. The link gives up room here so that the
  // question fits in below it.
  const std::vector<AlertCtlSeen> ask = {
      {DN_CTL_KIND_FILL, {0, 0, 600, 200}, 0, 0, ""},
      {DN_CTL_KIND_LABEL, {16, 16, 584, 96}, 0, 0, "The message"},
      {DN_CTL_KIND_LINK, {16, 96, 584, 128}, 0x19, 1, url},
      {DN_CTL_KIND_LABEL, {16, 128, 584, 144}, 0, 0, "The question?"},
      {DN_CTL_KIND_BUTTON, {220, 167, 296, 190}, 0x1D | 0x20, 2, yes},
      {DN_CTL_KIND_BUTTON, {304, 167, 380, 190}, 0x1B, 3, no},
  };
  struct Form {
    const char* name;
    std::function<void()> run;
    const std::vector<AlertCtlSeen>* want;
  };
  const Form forms[] = {
      {"show", [] { AlertShow("The message", kAlertTestUrl); }, &show},
      {"ask", [] { AlertAsk("The message", "The question?", kAlertTestUrl); }, &ask},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    std::vector<AlertCtlSeen> seen;
    uint32_t width = 0, height = 0;
    char title[64] = {};
    // No input is queued, so the alert ends unanswered and run() comes back. The title has to be
    // read here too, while the window still exists.
    g_alertScript = [&](CDnDlg* dialog) {
      for (DnCtl* c : dialog->controls) {
        const char* text = c->data ? reinterpret_cast<const char*>(c->data) : "";
        // The data of a fill is not read as text; an empty string stands in for it on both sides
        // of the comparison.
        seen.push_back({c->kind, c->rect, c->flags, c->id, c->kind == DN_CTL_KIND_FILL ? "" : text});
      }
      HostWinGetText(OsWindowHandle(dialog), title, sizeof title);
      width = dialog->width;
      height = dialog->height;
    };
    form.run();
    EXPECT_EQ(seen, *form.want);
    EXPECT_EQ(width, 600u);
    EXPECT_EQ(height, 200u);
    EXPECT_STREQ(title, AlertEmbedded(52));
  }
  // The colours: panel and button faces (236, 233, 216), text black, the link
  // (0, 51, 153) hovering (255, 51, 0).
  g_alertScript = [](CDnDlg* dialog) {
    // Colours are stored as alpha, red, green, blue: 236, 233, 216 is EC, E9, D8 behind an opaque
    // FF. The indices follow the question form's order, with the link at 2 and Yes at 4.
    EXPECT_EQ(dialog->controls[0]->colour1, 0xFFECE9D8u);
    EXPECT_EQ(dialog->controls[2]->colour1, 0xFF003399u);
    EXPECT_EQ(dialog->controls[2]->colour2, 0xFFFF3300u);
    EXPECT_EQ(dialog->controls[2]->extra, uint32_t(DN_TEXT_UNDERLINE));
    EXPECT_EQ(dialog->controls[4]->colour1, 0xFFECE9D8u);
    EXPECT_EQ(dialog->controls[4]->colour2, 0xFF000000u);
  };
  // The question form is needed here, since the message form has four controls and so no index 4.
  AlertAsk("m", "q", kAlertTestUrl);
}

// ---- Input ------------------------------------------------------------------------

struct AlertStep {
  // Keys use scan and the mouse kinds use x and y; TIMER and CLOSE need neither, so the defaults
  // let a table write just the kind.
  enum Kind { KEY, SHIFT_KEY, DOWN, UP, MOVE, TIMER, CLOSE } kind;
  uint32_t scan = 0;
  int32_t x = 0, y = 0;
};

// Shift stays held to the end of the script: the dialog reads the key's
// state when it handles the key, after every queued message was posted.
void AlertKey(HWin win, uint32_t scan, bool shift) {
  const bool extended = scan == kAlScanDown || scan == kAlScanLeft || scan == kAlScanUp;
  if (shift) HostInjectKey(win, kAlScanShift, false, true);
  HostInjectKey(win, scan, extended, true);
  HostInjectKey(win, scan, extended, false);
}

// Lets Shift go (the key state lives with the windows, so through one).
void AlertReleaseShift() {
  // By the time this runs the alert's own window is gone, so a short-lived window carries the key
  // release. Without it a held Shift would turn the next case's Tab into a backward move.
  COsWindow scratch;
  OsWindowCreate(&scratch, "scratch", 16, 16, false);
  HostInjectKey(OsWindowHandle(&scratch), kAlScanShift, false, false);
  OsWindowDestroy(&scratch);
}

// Queues the whole list in order before the alert's loop starts; nothing is handled between two
// steps, so a step cannot react to the effect of an earlier one.
void AlertPlay(CDnDlg* dialog, const std::vector<AlertStep>& steps) {
  const HWin win = OsWindowHandle(dialog);
  for (const AlertStep& s : steps) {
    switch (s.kind) {
      case AlertStep::KEY: AlertKey(win, s.scan, false); break;
      case AlertStep::SHIFT_KEY: AlertKey(win, s.scan, true); break;
      case AlertStep::DOWN: HostInjectButton(win, 0, true, s.x, s.y, false); break;
      case AlertStep::UP: HostInjectButton(win, 0, false, s.x, s.y, false); break;
      case AlertStep::MOVE: HostInjectMouseMove(win, s.x, s.y); break;
      // The timer message is posted directly, so a rest of the mouse on a control is tested
      // without waiting for real time to pass.
      case AlertStep::TIMER: HostPostMessage(win, HOST_MSG_TIMER, 1, 0); break;
      case AlertStep::CLOSE: HostInjectClose(win); break;
    }
  }
}

AlertStep AlKey(uint32_t scan) { return {AlertStep::KEY, scan}; }
AlertStep AlShiftKey(uint32_t scan) { return {AlertStep::SHIFT_KEY, scan}; }
// The zero fills the scan field, which comes before x and y in AlertStep.
AlertStep AlAt(AlertStep::Kind kind, int32_t x, int32_t y) { return {kind, 0, x, y}; }

// The cases show the focus order as link, Yes, No, with nothing focused at first. One Tab reaches
// the link, two reach Yes and three reach No, while a backward move from nothing lands on No.
// Enter with nothing focused falls to the default button, Yes.
TEST_F(AlertTest, QuestionAnswersQueuedInput) {
  const AlertStep enter = AlKey(kAlScanEnter), tab = AlKey(kAlScanTab);
  // Points inside the question form's layout: No covers 304 to 380 by 167 to 190, the link 16 to
  // 584 by 96 to 128, and the question's label starts right below the link at 128.
  const int32_t noX = 340, noY = 178, linkX = 30, linkY = 110, labelX = 30, labelY = 135;
  struct Case {
    const char* name;
    std::vector<AlertStep> steps;
    // An answer of 0 is ambiguous: No, a closed window and an alert left open until its input ran
    // out all give it. The two fields below tell these apart.
    uint32_t answer;
    bool answered;  // false: the window went away unanswered
    bool linkOpened;
  };
  const Case cases[] = {
      {"Enter at once answers Yes", {enter}, 1, true, false},
      {"Tab focuses the link: Enter opens it and the alert stays", {tab, enter}, 0, false, true},
      {"Tab, Tab: Yes", {tab, tab, enter}, 1, true, false},
      {"Tab to No, Enter", {tab, tab, tab, enter}, 0, true, false},
      {"Shift+Tab from nothing: the last, No", {AlShiftKey(kAlScanTab), enter}, 0, true, false},
      {"left arrow moves backward", {AlKey(kAlScanLeft), enter}, 0, true, false},
      {"up arrow moves backward", {AlKey(kAlScanUp), enter}, 0, true, false},
      {"down arrow moves forward", {AlKey(kAlScanDown), enter}, 0, false, true},
      {"Space with nothing focused presses nothing", {AlKey(kAlScanSpace), enter}, 1, true, false},
      {"Space presses the focused link", {tab, AlKey(kAlScanSpace)}, 0, false, true},
      {"Space on No", {tab, tab, tab, AlKey(kAlScanSpace)}, 0, true, false},
      {"press on No released outside activates nothing",
       {AlAt(AlertStep::DOWN, noX, noY), AlAt(AlertStep::UP, 100, 180), enter}, 1, true, false},
      {"press and release on No", {AlAt(AlertStep::DOWN, noX, noY), AlAt(AlertStep::UP, noX, noY)}, 0, true, false},
      {"a click on the link", {AlAt(AlertStep::DOWN, linkX, linkY), AlAt(AlertStep::UP, linkX, linkY)}, 0, false, true},
      {"closed by the system", {{AlertStep::CLOSE}}, 0, false, false},
      {"a rest on the link moves the focus to it",
       {AlAt(AlertStep::MOVE, linkX, linkY), {AlertStep::TIMER}, enter}, 0, false, true},
      {"moving on to a label stops the hover",
       {AlAt(AlertStep::MOVE, linkX, linkY), AlAt(AlertStep::MOVE, labelX, labelY), {AlertStep::TIMER}, enter},
       1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The opened links, the input state and the log carry over between cases, so each is emptied
    // before the next alert starts.
    shell->opened.clear();
    OsInputTestReset();
    TakeLog();
    g_alertScript = [&](CDnDlg* dialog) { AlertPlay(dialog, c.steps); };
    EXPECT_EQ(AlertAsk("The message", "The question?", kAlertTestUrl), c.answer);
    // An alert that ends without a button being pressed logs one line. That includes the link
    // cases, because opening the link leaves the alert up and the queued input then runs out.
    EXPECT_EQ(AlertLines("AlertAsk").size(), c.answered ? 0u : 1u);
    EXPECT_EQ(shell->opened, c.linkOpened ? std::vector<std::string>{AlertTestUrl()} : std::vector<std::string>{});
    EXPECT_EQ(OsWindowLastHandle(), 0u) << "the window is gone";
    AlertReleaseShift();
  }
}

// Enter with nothing focused presses OK as the default button. The missing log line is the proof
// that the alert was answered, since AlertShow returns nothing to check.
TEST_F(AlertTest, ShowEndsOnOk) {
  g_alertScript = [](CDnDlg* dialog) { AlertPlay(dialog, {AlKey(kAlScanEnter)}); };
  AlertShow("The message", kAlertTestUrl);
  EXPECT_TRUE(AlertLines("AlertShow").empty());
  EXPECT_TRUE(shell->opened.empty());
}

// No script is set, so neither call receives input. Both must still return and put their message
// in the log, and the question counts as answered with 0, the same value as No.
TEST_F(AlertTest, NobodyToAnswerWithoutADisplay) {
  AlertShow("Nobody sees this", kAlertTestUrl);
  std::vector<std::string> lines = AlertLines("AlertShow");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Nobody sees this"), std::string::npos);
  EXPECT_EQ(AlertAsk("Nor this", "Well?", kAlertTestUrl), 0u);
  lines = AlertLines("AlertAsk");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Nor this"), std::string::npos);
}

TEST_F(AlertTest, TheLinkMinimisesTheGameWindowOnlyWithADevice) {
  COsWindow game;
  OsWindowCreate(&game, "Game", 320, 200, true);
  capture->windowValue = OsWindowHandle(&game);
  g_alertScript = [](CDnDlg* dialog) { AlertPlay(dialog, {AlKey(kAlScanTab), AlKey(kAlScanEnter)}); };
  EXPECT_EQ(AlertAsk("m", "q", kAlertTestUrl), 0u);
  EXPECT_FALSE(HostWinIsMinimized(OsWindowHandle(&game))) << "no device";
  // The first alert ran before this device existed and had to leave the game window alone; the
  // same steps are now repeated with a device. The link opens both times, hence the two addresses
  // expected below.
  const HGrDevice device = MakeDevice();
  EXPECT_EQ(AlertAsk("m", "q", kAlertTestUrl), 0u);
  EXPECT_TRUE(HostWinIsMinimized(OsWindowHandle(&game)));
  EXPECT_EQ(shell->opened, std::vector<std::string>(2, AlertTestUrl()));
  CloseDevice(device);
  OsWindowDestroy(&game);
}

TEST_F(AlertTest, FindControlByFlags) {
  g_alertScript = [](CDnDlg* dialog) {
    // The second argument is the mask of bits to look at, the third their wanted values. A bit in
    // the mask but not in the wanted value must be clear, so the next call finds a focusable
    // control that is not the default.
    EXPECT_EQ(AlertDialogFindControl(dialog, DN_CTL_DEFAULT_LOOK, DN_CTL_DEFAULT_LOOK)->id, ALERT_CMD_OK);
    EXPECT_EQ(AlertDialogFindControl(dialog, DN_CTL_FOCUSABLE | DN_CTL_DEFAULT, DN_CTL_FOCUSABLE)->id,
              ALERT_CMD_LINK);
    EXPECT_EQ(AlertDialogFindControl(dialog, DN_CTL_FOCUSED, DN_CTL_FOCUSED), nullptr);
    // A wanted bit outside the mask could never match, so it is treated as a caller's mistake and
    // asserts instead of returning null.
    EXPECT_XQ_ASSERT(AlertDialogFindControl(dialog, DN_CTL_FOCUSED, DN_CTL_FOCUSED | DN_CTL_HOT), "outside the mask");
    // The event entry is the dialog's own input handling.
    AlertDialogOnEvent(dialog, {OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_TAB, 0, nullptr});
    EXPECT_EQ(AlertDialogFindControl(dialog, DN_CTL_FOCUSED, DN_CTL_FOCUSED)->id, ALERT_CMD_LINK);
  };
  AlertAsk("m", "q", kAlertTestUrl);
}

// ---- Pictures ---------------------------------------------------------------------

// The window's picture after a change of its controls' marks.
struct AlertPicture {
  PngImage image;
  // Pixels are three bytes each with no padding between rows: (16, 95) in a picture 600 wide
  // starts at byte (95 * 600 + 16) * 3 = 171048. The result has no alpha, so the link's colour is
  // 0x003399 here but 0xFF003399 in its control. The point must lie inside the picture.
  uint32_t At(int32_t x, int32_t y) const {
    const uint8_t* p = &image.rgb[(size_t(y) * image.width + uint32_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  // Pixels of the colour inside the rectangle.
  std::vector<std::pair<int32_t, int32_t>> Find(const DnRect& r, uint32_t rgb) const {
    // The right and bottom edges are left out, and points come row by row from the top. The
    // pressed-button check depends on that order when it compares two lists.
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = r.left; x < r.right; ++x) {
        if (At(x, y) == rgb) out.push_back({x, y});
      }
    }
    return out;
  }
};

// Redraws first, so that flags just changed are in the back buffer when it is read. Without a back
// buffer the image stays empty, so callers check its width before they read pixels.
AlertPicture AlertPaintNow(CDnDlg* dialog) {
  OsWindowRedraw(dialog);
  uint32_t width = 0, height = 0;
  const uint8_t* back = HostWinBackBuffer(OsWindowHandle(dialog), &width, &height);
  return {back ? PngFromBgr(back, width, height, width * 3) : PngImage{}};
}

TEST_F(AlertTest, PicturesOfTheMarks) {
  g_alertScript = [](CDnDlg* dialog) {
    DnCtl* link = dialog->controls[2];
    DnCtl* no = dialog->controls[5];
    const DnRect linkRect = link->rect;
    AlertPicture plain = AlertPaintNow(dialog);
    // A failed ASSERT leaves only this script; the alert around it carries on and returns as
    // usual.
    ASSERT_EQ(plain.image.width, 600u);
    EXPECT_FALSE(plain.Find(linkRect, 0x003399).empty());
    EXPECT_TRUE(plain.Find(linkRect, 0xFF3300).empty());
    // Underlined: one row of the link's colour runs under the whole text.
    size_t longest = 0;
    for (int32_t y = linkRect.top; y < linkRect.bottom; ++y) {
      // A rectangle one pixel high makes Find count a single row. Rows of letters hold scattered
      // strokes, while the underline fills its row.
      longest = std::max(longest, plain.Find({linkRect.left, y, linkRect.right, y + 1}, 0x003399).size());
    }
    EXPECT_GT(longest, 100u);
    // Not focused: no dots left of the text.
    EXPECT_EQ(plain.At(15, 95), 0xECE9D8u);

    // The second argument holds the new values and the third the bits to change, so passing 0 with
    // the same mask clears the mark again.
    AlertCtlSetFlags(link, DN_CTL_HOT, DN_CTL_HOT);
    AlertPicture hovered = AlertPaintNow(dialog);
    EXPECT_TRUE(hovered.Find(linkRect, 0x003399).empty());
    // Equal counts mean that hovering changes the colour and leaves the shape of the text and its
    // underline as they were.
    EXPECT_EQ(hovered.Find(linkRect, 0xFF3300).size(), plain.Find(linkRect, 0x003399).size());
    AlertCtlSetFlags(link, 0, DN_CTL_HOT);

    // Focused: dots one pixel round the text, from its top-left corner.
    DnDlgMoveFocus(dialog, DN_FOCUS_FORWARD);
    AlertPicture focused = AlertPaintNow(dialog);
    // The link's text starts at (16, 96), so the dotted frame's corner is at (15, 95). Dots fall
    // on every second pixel: 15 and 17 are black along the top and 16 stays background.
    EXPECT_EQ(focused.At(15, 95), 0u);
    EXPECT_EQ(focused.At(16, 95), 0xECE9D8u);
    EXPECT_EQ(focused.At(17, 95), 0u);
    EXPECT_EQ(focused.At(15, 97), 0u);
    DnDlgMoveFocus(dialog, DN_FOCUS_NONE);
    for (DnCtl* c : dialog->controls) AlertCtlSetFlags(c, 0, DN_CTL_FOCUSED);
    DnDlgMoveFocus(dialog, DN_FOCUS_NONE);

    // The default button (Yes): a black frame, its box inset by 1 with the
    // light edge; No has no frame.
    AlertPicture p = AlertPaintNow(dialog);
    EXPECT_EQ(p.At(220, 167), 0u);
    // Yes spans 220 to 296 by 167 to 190 with the far edges excluded, so (295, 189) is its last
    // pixel.
    EXPECT_EQ(p.At(295, 189), 0u);
    EXPECT_EQ(p.At(221, 168), 0xFFFFFFu);
    EXPECT_EQ(p.At(304, 167), 0xFFFFFFu);

    // Pressed, No's text moves by one pixel right and down.
    const DnRect inner = {no->rect.left + 3, no->rect.top + 3, no->rect.right - 3, no->rect.bottom - 3};
    // The inner rectangle keeps the button's edges out of the search, so the black pixels found
    // are those of its text.
    std::vector<std::pair<int32_t, int32_t>> up = p.Find(inner, 0), moved;
    ASSERT_FALSE(up.empty());
    for (auto& [x, y] : up) moved.push_back({x + 1, y + 1});
    AlertCtlSetFlags(no, DN_CTL_PRESSED, DN_CTL_PRESSED);
    AlertPicture pressed = AlertPaintNow(dialog);
    // The search area moves along with the text, so the same pixels are found in the same order
    // and the lists can be compared directly.
    EXPECT_EQ(pressed.Find({inner.left + 1, inner.top + 1, inner.right + 1, inner.bottom + 1}, 0), moved);
    AlertCtlSetFlags(no, 0, DN_CTL_PRESSED);
  };
  AlertAsk("The message", "The question?", kAlertTestUrl);
}

TEST_F(AlertTest, GoldenQuestionWindow) {
  PngImage got;
  g_alertScript = [&](CDnDlg* dialog) { got = AlertPaintNow(dialog).image; };
  AlertAsk("The graphics device could not start.\nThe link below says how to update the driver.",
           "Do you want to try again?", kAlertTestUrl);
  // The comparison needs a picture of full size. Its limit works out at 1200 differing pixels, one
  // hundredth of the 120000 in the window.
  ASSERT_EQ(got.width, 600u);
  // Glyph edges may differ a little between font renderer versions.
  EXPECT_LE(PngCompareGolden("tests/Ui/data/AlertQuestion.png", got, 64), 600u * 200u / 100u);
}

}  // namespace
