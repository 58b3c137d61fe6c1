// The markup parser with callbacks that record what they are handed: a fake
// layout of fixed 10-unit characters, line height 15 for the control's style
// (spacing 17), styles 0 and 1 ("Header1", line height 30).
#include "Engine/Controls/CtlTextMlInternal.h"
#include "support/LogLines.h"
#include "support/frame/FrTextKit.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Handed to the parser as the line height of text that has no style. A plain br moves down by
// exactly this, so the x after "a" and a br lands at 1000 - 15 = 985, while wrapped and fed lines
// move by the spacing of 17.
constexpr float kCtlHeight = 15;
// StateOf prints nothing for this state, so a recorded call without a suffix shows that no colour,
// flag, style, indent or link was active. The two colours come back as link and hover colour when
// a link tag gives neither.
const CtlTextMlState kDefaults = {0, 0xFF64BEEB, 256, 0xFF78D2FF, 0, 0, -1, 0, 0};

// Passed to the parser as its control pointer; both callbacks cast that pointer back and append
// here. Text and image calls share one list, so a test also sees the order in which they
// interleave.
struct Recorder {
  std::vector<std::string> calls;
  // Grows by one entry per FakeRun call. Images add nothing, so an index here differs from the
  // index in calls once a text holds an image.
  std::vector<FrRect> rects;  // of the text calls
  // Borrowed from the string given to Parse, which may be a temporary. After Parse returns, use
  // the copied calls and rects instead of this pointer.
  const wchar* text = nullptr;
  const HGrMaterial* images = nullptr;
  // Goes from true to false and never back, so one bad run among many still fails the check in
  // Parse.
  bool ranges = true;  // every run lies inside the text
};

// Turns a run into a byte-wide label that can stand in an expected string: a line feed becomes '|'
// and anything from 128 up becomes '?'. It takes a count because a run is a slice of the text with
// no terminator of its own.
std::string Narrow(const wchar* s, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) out += s[i] == u'\n' ? '|' : char(s[i] < 128 ? s[i] : '?');
  return out;
}

// %g drops trailing zeros, so 985.0 prints as 985 while 28.5 stays 28.5. The expected strings are
// spelled to match this.
std::string Num(float v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%g", double(v));
  return buf;
}

// The state words that differ from the defaults.
std::string StateOf(const CtlTextMlState& s) {
  std::string out;
  char buf[64];
  // The comma operator keeps both the formatting and the append under the if. Flags print in hex:
  // b gives 1 and u gives 100, so text inside both shows f=101.
  if (s.spanColor) snprintf(buf, sizeof buf, " c=%08X", s.spanColor), out += buf;
  if (s.styleFlags) snprintf(buf, sizeof buf, " f=%X", s.styleFlags), out += buf;
  if (s.textStyle != -1) out += " s=" + std::to_string(s.textStyle);
  if (s.indentCount) out += " i=" + std::to_string(s.indentCount);
  // The link colours are nonzero in the defaults too, so they are printed only while a link is
  // open. A link tag without a usable value shows as a=-1.
  if (s.inLink) {
    snprintf(buf, sizeof buf, " a=%d/%08X/%08X", s.linkValue, s.linkColor, s.linkHoverColor);
    out += buf;
  }
  return out;
}

// Lays the run out from the cursor in cells of 10 units, wraps at the right edge, stops at the
// bottom edge and returns how many characters it placed. It breaks at any character rather than at
// spaces, so expected positions are plain multiplication. The parser gets three results back: the
// moved cursor, the widened box and the count.
uint32_t FakeRun(void* control, const CtlTextMlState* state, const wchar* run, uint32_t length, const FrRect* rect,
                 CtlTextMlCursor* cursor, FrRect* box) {
  auto* rec = static_cast<Recorder*>(control);
  const size_t textLength = std::char_traits<char16_t>::length(rec->text);
  // Runs must point into the string that was passed in, and their end may reach the terminator but
  // not pass it.
  if (run < rec->text || run + length > rec->text + textLength) rec->ranges = false;
  // Recorded before anything is placed, so the entry shows the whole run offered even when only
  // part of it fits. The cursor is an offset from the rectangle's top left corner and y grows
  // upward, so lower lines have smaller numbers.
  rec->calls.push_back("'" + Narrow(run, length) + "'@" + Num(rect->x0 + cursor->x) + "," +
                       Num(rect->y1 + cursor->y) + StateOf(*state));
  rec->rects.push_back(*rect);
  const float h = state->textStyle == -1 ? kCtlHeight : FrGetStyleLineHeight(state->textStyle);
  uint32_t taken = 0;
  while (taken < length) {
    const float lineTop = rect->y1 + cursor->y;
    // The whole line must lie at or above the bottom edge. With a bottom of 949, a line from 966
    // to 951 fits, and the next one, from 949 to 934, ends the run.
    if (lineTop - h < rect->y0) break;
    // The clamp matters when the cursor is past the right edge: a negative float converted to
    // unsigned is undefined. Beside an image 30 wide in a width of 100 the result is 70 / 10 = 7.
    const uint32_t room = uint32_t(std::max(0.0f, std::floor((rect->x1 - rect->x0 - cursor->x) / 10)));
    uint32_t n = 0;
    bool feed = false;
    while (n < room && taken + n < length) {
      // A line feed counts as a taken character, is given its own 10 units and closes the line.
      feed = run[taken + n++] == u'\n';
      if (feed) break;
    }
    if (n) {
      const float x = rect->x0 + cursor->x;
      // The box grows only for lines that received characters. Empty lines and images have to be
      // added by the parser, and the bounds test depends on that split.
      box->x0 = std::min(box->x0, x), box->y0 = std::min(box->y0, lineTop - h);
      box->x1 = std::max(box->x1, x + 10 * float(n)), box->y1 = std::max(box->y1, lineTop);
      cursor->x += 10 * float(n);
      taken += n;
    }
    // A run that ends in a line feed leaves here with the cursor still on the old line, so the
    // drop to 983 in the table is the parser's own. The second condition prevents an endless loop:
    // when no character fits even at the left edge, a further line would not help.
    if (taken == length || (!n && cursor->x <= 0)) break;
    cursor->x = 0;
    // The step is the height plus 2: 17 for the control's style, 32 for style 1.
    cursor->y -= h + 2;
  }
  // A short count is not an error. Beside a left image the parser offers the remaining characters
  // again below it; otherwise the text ends there.
  return taken;
}

// Writes the image down without drawing it. The position is the lower left corner, so an image 20
// high at the top of the rectangle reports y = 980.
void FakeImage(void* control, const CtlTextMlState* state, const CtlTextMlImage* image) {
  auto* rec = static_cast<Recorder*>(control);
  // An image arrives with a material or, failing that, a file id. A material other than the first
  // listed one prints as img#1, which is how the bullet appears.
  std::string what = image->material ? "img#" + std::to_string(image->material == rec->images[0] ? 0 : 1)
                                     : "file" + std::to_string(image->fileId);
  rec->calls.push_back(what + "@" + Num(image->pos.x) + "," + Num(image->pos.y) + " " + Num(image->size.x) + "x" +
                       Num(image->size.y) + " art=" + Num(image->artSize.x) + "x" + Num(image->artSize.y) +
                       " view=" + Num(image->viewPos.x) + "," + Num(image->viewPos.y) + "+" +
                       Num(image->viewSize.x) + "x" + Num(image->viewSize.y) + StateOf(*state));
}

// Prepares fonts and styles, then runs the parser directly with the two fakes, so no control is
// created. Tests compare the recorded strings instead of looking at drawn output.
class CtlTextMlMarkupTest : public FrTextKit {
 protected:
  void SetUp() override {
    FrTextKit::SetUp();
    UseTestFont(0, 0, 0, 20);
    UseTestFont(0, 0, 1, 30);
    PrepareSlots(2);
    Style(0, 0);
    // The table asks for this style as $header1, which shows that names are matched without regard
    // to case.
    Style(1, 1, 0, 0xFFFFFFFF, u"Header1");
    // Two distinct handles stand in for the control's image list.
    m_images[0] = reinterpret_cast<HGrMaterial>(uintptr_t(0x1000));
    m_images[1] = reinterpret_cast<HGrMaterial>(uintptr_t(0x2000));
  }
  void TearDown() override {
    // The bullet is set by a free function and stays set from one parse to the next. Clearing it
    // here keeps it out of later tests even if a test stopped at a failed ASSERT.
    CtlTextMlSetBulletImage(nullptr, {}, {}, {}, {});
    FrTextKit::TearDown();
  }

  // Parses in (0, bottom, width, 1000) with one image name.
  Recorder Parse(const std::u16string& text, float width = 400, float bottom = 0, bool images = true,
                 FrRect* bounds = nullptr) {
    Recorder rec;
    rec.text = text.c_str();
    rec.images = m_images;
    const FrRect rect = {0, bottom, width, 1000};
    // The count is 1 although m_images holds two handles, so index 0 is the highest a tag may use.
    const FrRect box = CtlTextMlMarkup(&kDefaults, &rect, kCtlHeight, text.c_str(), m_images, 1,
                                       images ? FakeImage : nullptr, FakeRun, &rec);
    if (bounds) *bounds = box;
    // EXPECT rather than ASSERT, because a fatal gtest check can be used only in a function
    // returning void.
    EXPECT_TRUE(rec.ranges) << "a run outside the text";
    return rec;
  }

  // The fakes compare these handles and never dereference them. They need only be non-null and
  // different from each other.
  HGrMaterial m_images[2] = {};
};

using Lines = std::vector<std::string>;

// Runs a table of short texts, with a fresh recorder and state for every row, and compares both
// what the callbacks received and what was logged. A refused tag or parameter does not stop the
// parse, so many rows check the log and the text that follows.
TEST_F(CtlTextMlMarkupTest, TagsChangeTheStateAndTheCursorAndLogWhatTheyRefuse) {
  struct Case {
    const char* what;
    std::u16string text;
    // Image positions follow from the width of 400: centred gives (400 - 40) / 2 = 180 and right
    // gives 400 - 40 = 360. After "ab" a right image first ends the line, so its bottom is 985 -
    // 20 = 965.
    Lines calls;
    // One mistake can log several lines, in the order met. For a=12,5 the value 12 is kept with a
    // warning, and the leftover ",5" is then refused as a parameter name.
    Lines log;
  };
  // Worked breaks: brx is 1.5 x 15 = 22.5, moved as 22, giving 978; p is 2 x 15, giving 970. A
  // change of line height in mid-line ends the line by the height being left: 30 after style 1
  // (970), 15 after plain text (985). In the hover colour made from F0E1D2, the first two channels
  // stop at FF while D2 rises to F0.
  const Case cases[] = {
      {"capital BR breaks one line", u"a<BR>x", {"'a'@0,1000", "'x'@0,985"}, {}},
      {"brx breaks one and a half lines, snapped down", u"a<brx>b", {"'a'@0,1000", "'b'@0,978"}, {}},
      {"p breaks two lines", u"a<p>b", {"'a'@0,1000", "'b'@0,970"}, {}},
      {"a break at the start of a line leaves an empty one", u"<br>x", {"'x'@0,985"}, {}},
      {"a line feed ending a run ends the line", u"ab\n<b>cd", {"'ab|'@0,1000", "'cd'@0,983 f=1"}, {}},
      {"closing a span never opened changes nothing", u"</b>x", {"'x'@0,1000"}, {}},
      {"spans nest and close innermost first", u"<b><u>x</b>y</u>z",
       {"'x'@0,1000 f=101", "'y'@10,1000 f=100", "'z'@20,1000"}, {}},
      {"closing a span beneath others keeps those above it", u"<c=#FF0000><b><c=#00FF00>x</c>y</c>z</b>w",
       {"'x'@0,1000 c=FF00FF00 f=1", "'y'@10,1000 c=FFFF0000 f=1", "'z'@20,1000 f=1", "'w'@30,1000"}, {}},
      {"hex colour", u"<c=#FF0000>x", {"'x'@0,1000 c=FFFF0000"}, {}},
      {"named colour in any case", u"<c=@wArNiNg>x</c>y", {"'x'@0,1000 c=FFED0002", "'y'@10,1000"}, {}},
      {"0x value", u"<c=0x80ff00ff>x", {"'x'@0,1000 c=80FF00FF"}, {}},
      {"four hex digits: no value, the span keeps none of its own", u"<c=#FF00>x",
       {"'x'@0,1000 c=FFFFFFFF"},
       {"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that should be a set "
        "of six hex digits. Both upper and lower case letters are accepted. Example of a correct number: "
        "\"#32F00d\". Context: \"#FF00>",
        "CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"=#FF00>"}},
      {"unknown colour name", u"<a color=@Nope>x", {"'x'@0,1000 a=-1/FF64BEEB/FF78D2FF"},
       {"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"color=@Nope>"}},
      {"style by name; its line height starts no line at the line start", u"<font=$header1>x</font>y",
       {"'x'@0,1000 s=1", "'y'@0,970"}, {}},
      {"a style of another height mid-line ends the line", u"a<font=1>b", {"'a'@0,1000", "'b'@0,985 s=1"}, {}},
      {"unknown style", u"<font=$Nope>x", {"'x'@0,1000"},
       {"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"=$Nope>"}},
      {"link colour makes the hover colour, channels capped", u"<a=7 color=#F0E1D2>x</a>y",
       {"'x'@0,1000 a=7/FFF0E1D2/FFFFFFF0", "'y'@10,1000"}, {}},
      {"hover colour given", u"<a=2 color=#102030 hoverColor=#000001>x",
       {"'x'@0,1000 a=2/FF102030/FF000001"}, {}},
      {"digit separator ends the value with a warning", u"<a=12,5>x",
       {"'x'@0,1000 a=12/FF64BEEB/FF78D2FF"},
       {"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of text for an "
        "unsigned integer. If this is because of a numerical substitution being made during text decoding, please "
        "use \"[nosep]\" to remove these digit serperators. Context: \"12,5>",
        "CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \",5>"}},
      {"a parameter given twice keeps the first", u"<a=1 =2>x", {"'x'@0,1000 a=1/FF64BEEB/FF78D2FF"},
       {"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full Context: "
        "\"=1 =2>",
        "CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"2>"}},
      {"a number past 32 bits is no number", u"<a=4294967296>x", {"'x'@0,1000 a=-1/FF64BEEB/FF78D2FF"},
       {"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"=4294967296>"}},
      {"quote shows its characters literally", u"<quote=3><b>x", {"'<b>'@0,1000", "'x'@30,1000"}, {}},
      {"quote without a length runs to the end", u"<quote><b>x", {"'<b>x'@0,1000"}, {}},
      {"quote longer than the text ends with it", u"<quote=99>ab", {"'ab'@0,1000"}, {}},
      {"unknown tag is skipped to its end", u"<zz q>x", {"'x'@0,1000"},
       {"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz q>"}},
      {"an unclosed tag at the end", u"x<b", {"'x'@0,1000"}, {}},
      {"indent moves the left edge three control line heights", u"<indent>x</indent><br>y",
       {"'x'@45,1000 i=1", "'y'@0,985"}, {}},
      {"image by index, left: the text flows beside it", u"<img=0 size=(30,20)>x",
       {"img#0@0,980 30x20 art=30x20 view=0,0+30x20", "'x'@30,1000"}, {}},
      {"image art and view", u"<img=0 size=(8,8) artSize=(64,32) viewPos=(16,0) viewSize=(16,16)>",
       {"img#0@0,992 8x8 art=64x32 view=16,0+16x16"}, {}},
      {"image centred: the text goes on below", u"<img=0 size=(40,20) halign=center>x",
       {"img#0@180,980 40x20 art=40x20 view=0,0+40x20", "'x'@0,980"}, {}},
      {"image right", u"ab<img=0 size=(40,20) halign=RIGHT>x",
       {"'ab'@0,1000", "img#0@360,965 40x20 art=40x20 view=0,0+40x20", "'x'@0,985"}, {}},
      {"image in a link carries the link", u"<a=3><img=0 size=(8,8)></a>",
       {"img#0@0,992 8x8 art=8x8 view=0,0+8x8 a=3/FF64BEEB/FF78D2FF"}, {}},
      {"unknown alignment", u"<img=0 size=(8,8) halign=middle>",
       {"img#0@0,992 8x8 art=8x8 view=0,0+8x8"},
       {"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"halign=middle>"}},
      {"neither index nor file id", u"<img size=(32,32)>x", {"'x'@0,1000"},
       {"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be specified. "
        "Examples: \"img=3\" or \"img fileId=1337\". Context: \"<img size=(32,32)>"}},
      {"index beyond the names", u"<img=3 size=(8,8)>", {},
       {"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is 3, but only 1 image filenames have "
        "been specified (max image index = 0). Context: \"<img=3 size=(8,8)>"}},
      {"a file id not in the archive", u"<img fileId=77 size=(4,4)><img fileId=0 size=(4,4)>", {},
       {"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID 77 does not exist in this "
        "client's archive. Context: \"<img fileId=77 size=(4,4)>",
        "CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID 0 does not exist in this "
        "client's archive. Context: \"<img fileId=0 size=(4,4)>"}},
      {"no size", u"<img=0>", {},
       {"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
        "\"size=(32,32)\" Context: \"<img=0>"}},
      {"a size not above 0", u"<img=0 size=(0,8)>", {},
       {"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than zero. Context: "
        "\"<img=0 size=(0,8)>"}},
      {"view size without art size, index and file id both: the index wins",
       u"<img=0 fileId=5 size=(4,4) viewSize=(2,2)>",
       {"img#0@0,996 4x4 art=4x4 view=0,0+2x2"},
       {"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without also "
        "specifying the artwork size. Context: \"<img=0 fileId=5 size=(4,4) viewSize=(2,2)>",
        "CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index and a file ID. "
        "Only one will be used. Context: \"<img=0 fileId=5 size=(4,4) viewSize=(2,2)>"}},
      {"coordinate without a delimiter", u"<img=0 size=(32 32)>", {},
       {"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but could not be "
        "found. Context: \"(32 32)>",
        "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"size=(32 32)>",
        "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
        "\"size=(32,32)\" Context: \"<img=0 size=(32 32)>"}},
      {"coordinate missing its second value", u"<img=0 size=(32,)>", {},
       {"CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but only 1 dimension(s) could "
        "be parsed out. Context: \"(32,)>",
        "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"size=(32,)>",
        "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
        "\"size=(32,32)\" Context: \"<img=0 size=(32,)>"}},
      {"coordinate not closed", u"<img=0 size=(4,4;>", {},
       {"CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but the coordinate's end was "
        "not found after 2 dimensions were parsed out. Context: \"(4,4;>",
        "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"size=(4,4;>",
        "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
        "\"size=(32,32)\" Context: \"<img=0 size=(4,4;>"}},
      {"coordinate without a parenthesis", u"<img=0 size=4>", {},
       {"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left parenthesis. Example: "
        "\"(200, 100)\" Context: \"4>",
        "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"size=4>",
        "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
        "\"size=(32,32)\" Context: \"<img=0 size=4>"}},
      {"a coordinate ended by the tag keeps the tag's end", u"<img=0 size=(6,6>x",
       {"img#0@0,994 6x6 art=6x6 view=0,0+6x6", "'x'@6,1000"}, {}},
  };
  for (const Case& c : cases) {
    // Created anew for each row, so lines logged by an earlier row cannot satisfy or spoil this
    // one.
    LogLines log;
    const Recorder rec = Parse(c.text);
    EXPECT_EQ(rec.calls, c.calls) << c.what;
    // Rows with an empty list matter too: an unexpected warning on accepted markup fails them.
    EXPECT_EQ(log.Lines(), c.log) << c.what;
  }
}

// The context quoted in a message comes from the text and can be far longer than a log line. Both
// texts must end up as lines of 1023 characters, whether the tag never closes or closes only after
// the limit.
TEST_F(CtlTextMlMarkupTest, LogLinesAreCutAfterTheTagAndBounded) {
  LogLines log;
  std::u16string text = u"<zz " + std::u16string(3000, u'y');
  Parse(text);
  text = u"<b q" + std::u16string(3000, u'y') + u">";
  Parse(text);
  const Lines lines = log.Lines();
  // ASSERT, because the checks below index both lines.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 1023u) << "no '>' in the context: the whole formatted line";
  EXPECT_EQ(lines[0].rfind("CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz yyy", 0), 0u);
  EXPECT_EQ(lines[1].size(), 1023u);
}

// Calls the two value readers without a tag around them, to pin down where each stops reading and
// what it leaves in the output on failure.
TEST_F(CtlTextMlMarkupTest, ValuesAndCoordinatesReadAlone) {
  struct Case {
    std::u16string text;
    bool ok;
    uint32_t value;
    // The reader must stop at the first character it does not use. In "0x123456789" eight hex
    // digits are taken and the 9 remains, so the rest is 1.
    size_t rest;  // characters left unread
  };
  // The 0x prefix counts in lower case only: "0X1" reads as the number 0 and leaves "X1". A failed
  // read stores 0xFFFFFFFF and may leave the position unmoved, as for "-1", or at the end, as for
  // the overlong name.
  const Case values[] = {
      {u"#a0B0c0 x", true, 0xFFA0B0C0, 2}, {u"@ItemRare>", true, 0xFFFFD24F, 1},
      {u"0x", true, 0, 0},                 {u"0x123456789", true, 0x12345678, 1},
      {u"0X1", true, 0, 2},                {u"-1", false, 0xFFFFFFFF, 2},
      {u"@" + std::u16string(81, u'a'), false, 0xFFFFFFFF, 0},
  };
  for (const Case& c : values) {
    CtlTextReader r = {c.text.c_str(), c.text.c_str() + c.text.size()};
    uint32_t v = 0;
    EXPECT_EQ(CtlTextMl::ConvertParamUnsigned(&r, &v, true), c.ok) << Narrow(c.text.c_str(), c.text.size());
    EXPECT_EQ(v, c.value) << Narrow(c.text.c_str(), c.text.size());
    EXPECT_EQ(size_t(r.end - r.pos), c.rest) << Narrow(c.text.c_str(), c.text.size());
  }
  struct Coord {
    std::u16string text;
    bool ok;
    float x, y;
  };
  // A dimension that was not read comes back as 0, and those before it keep their values, so
  // "(32,)" fails with 32 and 0. Blanks are accepted around the numbers.
  const Coord coords[] = {
      {u"( 200 ,\t100 )", true, 200, 100}, {u"(0x10, @Label )", true, 16, float(0xFFFFEAB8u)}, {u"(32,)", false, 32, 0},
      {u"(7", false, 7, 0},                {u"(1,x)", false, 1, 0},
  };
  LogLines log;
  for (const Coord& c : coords) {
    CtlTextReader r = {c.text.c_str(), c.text.c_str() + c.text.size()};
    // Starting from -1 shows that the reader itself writes the 0 expected for a missing dimension.
    float v[2] = {-1, -1};
    EXPECT_EQ(CtlTextMl::ConvertParamCoordinateFloat(&r, 2, v), c.ok) << Narrow(c.text.c_str(), c.text.size());
    EXPECT_EQ(v[0], c.x) << Narrow(c.text.c_str(), c.text.size());
    EXPECT_EQ(v[1], c.y) << Narrow(c.text.c_str(), c.text.size());
  }
}

// The item's text starts at 3 x 15 = 45. The bullet's right edge is half a line left of that, at
// 37.5, moved by the offset of 1: a width of 10 gives 38.5 - 10 = 28.5 and a width of 4 gives
// 34.5. Its top is the line's top moved by -2, so 985 - 10 - 2 = 973.
TEST_F(CtlTextMlMarkupTest, ListItemsDrawTheSharedBulletAndIndent) {
  CtlTextMlSetBulletImage(u"bullet.tga", {16, 16}, {0, 0}, {10, 10}, {1, -2});
  const Recorder rec = Parse(u"x<li>one</li><li size=(4,6)>two</li>z");
  // The z is at 30 because closing the item returns the left edge from 45 to 0, while the cursor
  // keeps the 30 units that "two" advanced it.
  const Lines want = {
      "'x'@0,1000",
      "img#1@28.5,973 10x10 art=16x16 view=0,0+10x10 i=1",
      "'one'@45,985 i=1",
      "img#1@34.5,962 4x6 art=16x16 view=0,0+10x10 i=1",
      "'two'@45,970 i=1",
      "'z'@30,970",
  };
  EXPECT_EQ(rec.calls, want);
  // Without an image callback, or without a bullet, the items only indent.
  EXPECT_EQ(Parse(u"<li>a", 400, 0, false).calls, Lines{"'a'@45,1000 i=1"});
  CtlTextMlSetBulletImage(nullptr, {}, {}, {}, {});
  EXPECT_EQ(Parse(u"<li>a").calls, Lines{"'a'@45,1000 i=1"});
}

TEST_F(CtlTextMlMarkupTest, TextFlowsBesideALeftImageAndReturnsBelowIt) {
  // 30 characters: 7 a line beside the image (70 units), three lines down to
  // its bottom and one below, then the rest at the full width.
  const std::u16string letters = u"abcdefghijklmnopqrstuvwxyzABCD";
  Recorder rec = Parse(u"<img=0 size=(30,40)>" + letters, 100);
  // The second call holds 9 characters: three lines of 7 took 21 of the 30. It starts at 1000 - 3
  // x 17 = 949.
  EXPECT_EQ(rec.calls, (Lines{"img#0@0,960 30x40 art=30x40 view=0,0+30x40", "'" + Narrow(letters.c_str(), 30) + "'@30,1000",
                              "'vwxyzABCD'@0,949"}));
  ASSERT_EQ(rec.rects.size(), 2u);
  EXPECT_EQ(rec.rects[0].x0, 30);
  EXPECT_EQ(rec.rects[0].y0, 949) << "the flow stops one spacing past the image's bottom";
  EXPECT_EQ(rec.rects[1].x0, 0);
  // The height is rounded up to whole spacings: 1000 / 17 is about 58.8, so 59 spacings put the
  // bottom at -3. The 40 units beside the image become 3 spacings, or 51, in the same way.
  EXPECT_EQ(rec.rects[1].y0, 1000 - 17 * 59) << "below it the whole rectangle";

  // A right image narrows the other side; consumeV sends the text below.
  rec = Parse(u"<img=0 size=(30,40) halign=right>abc", 100);
  ASSERT_EQ(rec.rects.size(), 1u);
  EXPECT_EQ(rec.rects[0].x1, 70);
  rec = Parse(u"<img=0 size=(30,40) consumeV=1>abc", 100);
  EXPECT_EQ(rec.calls.back(), "'abc'@0,960");
  EXPECT_EQ(rec.rects[0].x0, 0);
}

TEST_F(CtlTextMlMarkupTest, ARunThatDoesNotFitEndsTheText) {
  // One line of four characters fits; the run needs three.
  FrRect bounds;
  // The rectangle is 10 high, which rounds up to one spacing of 17 and a bottom of 983. The line
  // from 1000 to 985 therefore fits, and the next would not.
  Recorder rec = Parse(u"abcdefghij<b>k", 40, 990, true, &bounds);
  // Neither the six characters left over nor the k after the tag is offered again.
  EXPECT_EQ(rec.calls, Lines{"'abcdefghij'@0,1000"});
  EXPECT_EQ(bounds.x1, 40);
  EXPECT_EQ(bounds.y0, 985);
  // A callback that takes nothing of a run ends it too, whatever room is left.
  struct Nothing {
    static uint32_t Run(void* n, const CtlTextMlState*, const wchar*, uint32_t, const FrRect*, CtlTextMlCursor*,
                        FrRect*) {
      ++*static_cast<int*>(n);
      return 0;
    }
  };
  int calls = 0;
  const FrRect rect = {0, 0, 400, 1000};
  // Without an image callback the image names may be null with a count of 0.
  CtlTextMlMarkup(&kDefaults, &rect, kCtlHeight, u"ab<br>cd", nullptr, 0, nullptr, Nothing::Run, &calls);
  EXPECT_EQ(calls, 1);
}

TEST_F(CtlTextMlMarkupTest, RunsEndAtTheNextTagWhereverItFalls) {
  // Runs are cut several characters a step: a "<" at every place in and
  // after the first steps, and a run that ends the text without one.
  for (uint32_t before = 1; before <= 19; ++before) {
    SCOPED_TRACE(before);
    const std::string run(before, 'x');
    const std::u16string head(run.begin(), run.end());
    const Lines want = {"'" + run + "'@0,1000", "'" + run + "'@" + Num(10 * float(before)) + ",1000 f=1"};
    // The huge width keeps everything on one line, so a second run found anywhere but at 10 x
    // before means the first was cut in the wrong place.
    EXPECT_EQ(Parse(head + u"<b>" + head, 1e9f).calls, want);
  }
}

TEST_F(CtlTextMlMarkupTest, TheBoundsCountEmptyLinesAndImages) {
  FrRect b;
  Parse(u"abc<br>", 400, 0, true, &b);
  // The text line covers 1000 to 985 and the empty line after the br another 15, down to 970.
  // After "a" and a p the cursor is at 970, and its empty line reaches 955.
  EXPECT_EQ(std::vector<float>({b.x0, b.y0, b.x1, b.y1}), std::vector<float>({0, 970, 30, 1000}));
  Parse(u"a<p>", 400, 0, true, &b);
  EXPECT_EQ(b.y0, 955);
  Parse(u"<img=0 size=(50,60) halign=right>ab", 400, 0, true, &b);
  EXPECT_EQ(std::vector<float>({b.x0, b.y0, b.x1, b.y1}), std::vector<float>({0, 940, 400, 1000}));
}

TEST_F(CtlTextMlMarkupTest, NestingWithoutClosingTagsStaysBoundedByTheText) {
  // 5,000 open spans: the state is rebuilt after each without trouble.
  std::u16string text;
  for (int i = 0; i < 5000; ++i) text += u"<indent>";
  text += u"x";
  // The indents add up to 5000 x 45 = 225000 units, far more than the default width of 400.
  const Recorder rec = Parse(text, 1e9f);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_NE(rec.calls[0].find(" i=5000"), std::string::npos);
}

}  // namespace
