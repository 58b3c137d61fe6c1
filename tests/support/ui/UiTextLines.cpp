#include "support/ui/UiTextLines.h"

#include "Engine/Frame/FrContentInternal.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

struct UiTextLinesNoted {
  std::vector<UiTextLines::Line> lines;  // in root coordinates, not yet cut
  uint32_t paint = 0;                    // the frame's paint they come from
};
std::map<FrId, UiTextLinesNoted> s_uiTextLines;

// A new paint of the frame (its content's paint mark moved) replaces the
// lines of the one before.
void UiTextLinesNote(FrId frame, const float box[4], const wchar* text, uint32_t length) {
  const FrameRec* f = FrGetRecord(frame);
  UiTextLinesNoted& noted = s_uiTextLines[frame];
  if (noted.lines.empty() || noted.paint != f->content.paintedIn) noted.lines.clear(), noted.paint = f->content.paintedIn;
  const float x = f->rect.client.x0, y = f->rect.client.y0;
  noted.lines.push_back({frame, {x + box[0], y + box[1], x + box[2], y + box[3]}, std::u16string(text, length)});
}

std::string UiTextLinesNarrow(const UiTextLines::Line& line) {
  std::string s = "\"";
  for (char16_t c : line.text) s += c < 128 ? char(c) : '?';
  char at[96];
  std::snprintf(at, sizeof at, "\" (%.0f, %.0f)-(%.0f, %.0f)", line.box.x0, line.box.y0, line.box.x1, line.box.y1);
  return s + at;
}

}  // namespace

UiTextLines::UiTextLines() {
  s_uiTextLines.clear();
  g_frTextLineDrawn = UiTextLinesNote;
  FrContentInvalidateTree(FrGetRecord(FrGetRoot()));
}

UiTextLines::~UiTextLines() {
  g_frTextLineDrawn = nullptr;
  s_uiTextLines.clear();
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
