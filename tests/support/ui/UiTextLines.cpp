#include "support/ui/UiTextLines.h"

#include "Base/rtl/LogApi.h"
#include "Engine/Frame/FrContentInternal.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <regex>
#include <set>

namespace {

struct UiTextLinesNoted {
  std::vector<UiTextLines::Line> lines;  // in root coordinates, not yet cut
  uint32_t paint = 0;                    // the frame's paint they come from
  std::string path;                      // the frame's, when they were drawn
};
std::map<FrId, UiTextLinesNoted> s_uiTextLines;
// Every frame's text of every paint seen, its lines joined by blanks, with
// the path of the first frame that drew it.
std::map<std::u16string, std::string> s_uiTextLinesDrawn;
// Each line drawn that does not fit its frame, with the frame's path.
std::map<std::string, std::string> s_uiTextLinesUnfit;
// The text layer's log lines about texts it could not make (any thread logs).
std::mutex s_uiTextLinesLogLock;
std::vector<std::string> s_uiTextLinesLog;

std::u16string UiTextLinesJoined(const UiTextLinesNoted& noted) {
  std::u16string text;
  for (const UiTextLines::Line& line : noted.lines) text += (text.empty() ? u"" : u" ") + line.text;
  return text;
}

// A frame's child ids from under the root down ("5/0/11").
std::string UiTextLinesPath(FrId frame) {
  std::string path;
  for (FrId f = frame; f && f != FrGetRoot(); f = FrGetParent(f))
    path = std::to_string(FrGetChildId(f)) + (path.empty() ? "" : "/") + path;
  return path;
}

void UiTextLinesDrew(const UiTextLinesNoted& noted) { s_uiTextLinesDrawn.emplace(UiTextLinesJoined(noted), noted.path); }

void UiTextLinesLogSink(int, const wchar* text) {
  std::string line;
  for (const wchar* p = text; *p; ++p) line += char(*p < 128 ? *p : '?');
  // The fix-up pass logs the text its tag stood in right after the tag; an
  // invalid string is followed by its words in hex up to an empty line,
  // which join its entry.
  static const char* const kUiTextLinesLogged[] = {"Invalid text fixup", "in text string \"",
                                                   "An invalid string was given for display", "Invalid string:"};
  static bool s_dumping = false;
  std::lock_guard<std::mutex> hold(s_uiTextLinesLogLock);
  for (const char* part : kUiTextLinesLogged)
    if (line.find(part) != std::string::npos) {
      s_uiTextLinesLog.push_back(line);
      s_dumping = line.find("nvalid string") != std::string::npos;
      return;
    }
  if (!s_dumping || s_uiTextLinesLog.empty()) return;
  if (line.empty()) s_dumping = false;
  else s_uiTextLinesLog.back() += " | " + line;
}

// Why a line does not fit `place`, or empty: its frame's sides, cut to its
// clip rectangle's, so that words lost at a side are named. Up and down a
// line may reach past its frame (a line's box is its font's whole line
// height, taller than many a low label it shows whole in) and a list that
// scrolls shows a row in part: there only the lines left undrawn count. A
// unit each way is allowed for the snapping of the line's origin to pixels.
std::string UiTextLinesUnfit(const UiTextLines::Line& line, const FrRect& place) {
  if (line.ended & FR_TEXT_LINE_BROKEN) return "broken inside a word";
  if (line.ended & FR_TEXT_LINE_CUT) return "its words go on past the line";
  if (place.x0 - line.box.x0 > 1) return "past its frame's left edge by " + std::to_string(int(place.x0 - line.box.x0 + 0.5f));
  if (line.box.x1 - place.x1 > 1) return "past its frame's right edge by " + std::to_string(int(line.box.x1 - place.x1 + 0.5f));
  return "";
}

void UiTextLinesJudge(const UiTextLines::Line& line, const FrRect& place, const std::string& path) {
  if (std::all_of(line.text.begin(), line.text.end(), [](char16_t c) { return c == u' '; })) return;
  const std::string why = UiTextLinesUnfit(line, place);
  if (why.empty()) return;
  std::string s = "\"";
  for (char16_t c : line.text) s += c < 128 ? char(c) : '?';
  s_uiTextLinesUnfit.emplace(s + "\" (" + why, path);
}

// A new paint of the frame (its content's paint mark moved) replaces the
// lines of the one before.
void UiTextLinesNote(FrId frame, const float box[4], const float laidIn[4], const wchar* text, uint32_t length,
                     uint32_t ended) {
  const FrameRec* f = FrGetRecord(frame);
  UiTextLinesNoted& noted = s_uiTextLines[frame];
  if (noted.lines.empty() || noted.paint != f->content.paintedIn) {
    if (!noted.lines.empty()) UiTextLinesDrew(noted);
    noted.lines.clear(), noted.paint = f->content.paintedIn, noted.path = UiTextLinesPath(frame);
  }
  const float x = f->rect.client.x0, y = f->rect.client.y0;
  noted.lines.push_back({frame, {x + box[0], y + box[1], x + box[2], y + box[3]}, std::u16string(text, length), ended});
  // A text may be laid out past its frame on purpose (a handle's title wider
  // than the handle): its place is the frame joined with that rectangle, as
  // far as the parent reaches, and what the clip shows of it.
  const FrRect& client = f->rect.client;
  float x0 = std::min(client.x0, x + laidIn[0]), x1 = std::max(client.x1, x + laidIn[2]);
  if (const FrameRec* parent = FrGetParent(frame) ? FrGetRecord(FrGetParent(frame)) : nullptr) {
    x0 = std::max(x0, std::min(client.x0, parent->rect.client.x0));
    x1 = std::min(x1, std::max(client.x1, parent->rect.client.x1));
  }
  const FrRect& clip = f->rect.clip;
  UiTextLinesJudge(noted.lines.back(), {std::max(clip.x0, x0), 0, std::min(clip.x1, x1), 0}, noted.path);
}

std::string UiTextLinesNarrow(const UiTextLines::Line& line) {
  std::string s = "\"";
  for (char16_t c : line.text) s += c < 128 ? char(c) : '?';
  char at[96];
  std::snprintf(at, sizeof at, "\" (%.0f, %.0f)-(%.0f, %.0f)", line.box.x0, line.box.y0, line.box.x1, line.box.y1);
  return s + at;
}

}  // namespace

std::string UiTextUnworded(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) narrow += c < 128 ? char(c) : '?';
  struct Rule {
    std::regex pattern;
    const char* why;
  };
  // The content's string files answer an id they have no word for with its
  // id form; a caption's name that came out empty leaves the caption's tail.
  static const Rule kRules[] = {
      {std::regex(R"(\bTexte? [0-9]+\b)"), "an id without a word"},
      {std::regex(R"(\[[0-9]+\])"), "a game id without a word"},
      {std::regex(R"(\bKey [0-9]{5}\b)"), "a key id without a word"},
      {std::regex(R"(^\s*\.\.\.\s*$)"), "a placeholder for the whole text"},
      {std::regex(R"(\(\.\.\.\))"), "a placeholder in the text"},
      {std::regex(R"(^\s*\.\.\.\s)"), "a placeholder for a name"},
      {std::regex(R"(^\s+\()"), "a caption whose name is empty"},
  };
  for (const Rule& rule : kRules)
    if (std::regex_search(narrow, rule.pattern)) return rule.why;
  return "";
}

UiTextLines::UiTextLines() {
  s_uiTextLines.clear();
  s_uiTextLinesDrawn.clear();
  s_uiTextLinesUnfit.clear();
  {
    std::lock_guard<std::mutex> hold(s_uiTextLinesLogLock);
    s_uiTextLinesLog.clear();
  }
  LogAddSink(UiTextLinesLogSink);
  g_frTextLineDrawn = UiTextLinesNote;
  Repaint();
}

void UiTextLines::Repaint() {
  // The lines noted so far are kept for Unworded; Shown starts anew (a gone
  // frame's id may come back for another frame).
  for (const auto& [frame, noted] : s_uiTextLines)
    if (!noted.lines.empty()) UiTextLinesDrew(noted);
  s_uiTextLines.clear();
  FrContentInvalidateTree(FrGetRecord(FrGetRoot()));
}

UiTextLines::~UiTextLines() {
  g_frTextLineDrawn = nullptr;
  LogRemoveSink(UiTextLinesLogSink);
  s_uiTextLines.clear();
  s_uiTextLinesDrawn.clear();
  s_uiTextLinesUnfit.clear();
}

std::vector<UiTextLines::Line> UiTextLines::Shown() const {
  std::vector<Line> shown;
  for (const auto& [frame, noted] : s_uiTextLines) {
    if (!FrExists(frame) || !FrIsEffectivelyVisible(frame)) continue;
    const FrRect clip = FrGetRecord(frame)->rect.clip;
    for (Line line : noted.lines) {
      if (std::all_of(line.text.begin(), line.text.end(), [](char16_t c) { return c == u' '; })) continue;
      line.box = {std::max(line.box.x0, clip.x0), std::max(line.box.y0, clip.y0), std::min(line.box.x1, clip.x1),
                  std::min(line.box.y1, clip.y1)};
      if (line.box.x1 > line.box.x0 && line.box.y1 > line.box.y0) shown.push_back(line);
    }
  }
  return shown;
}

std::vector<std::string> UiTextLines::Overlaps() const {
  const std::vector<Line> shown = Shown();
  std::vector<std::string> out;
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const FrRect& a = shown[i].box;
      const FrRect& b = shown[j].box;
      const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
      if (w > 1 && h > 1) out.push_back(UiTextLinesNarrow(shown[i]) + " over " + UiTextLinesNarrow(shown[j]));
    }
  return out;
}

std::vector<std::string> UiTextLines::Unworded() const {
  for (const auto& [frame, noted] : s_uiTextLines)
    if (!noted.lines.empty()) UiTextLinesDrew(noted);
  std::vector<std::string> out;
  for (const auto& [text, path] : s_uiTextLinesDrawn) {
    const std::string why = UiTextUnworded(text);
    if (why.empty()) continue;
    std::string s = "\"";
    for (char16_t c : text) s += c < 128 ? char(c) : '?';
    out.push_back(s + "\" (" + why + ", in " + path + ")");
  }
  std::lock_guard<std::mutex> hold(s_uiTextLinesLogLock);
  out.insert(out.end(), s_uiTextLinesLog.begin(), s_uiTextLinesLog.end());
  return out;
}

std::vector<std::string> UiTextLines::Unfitted() const {
  std::vector<std::string> out;
  for (const auto& [line, path] : s_uiTextLinesUnfit) out.push_back(line + ", in " + path + ")");
  return out;
}
