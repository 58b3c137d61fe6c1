#pragma once
// The lines of text the frames draw, for the check that no two texts of a
// screen lie on one spot: while a UiTextLines lives, every line of text made
// into models is noted with its frame; making one marks every frame to be
// painted again, so the next frame's draw lays out all the text the screen
// shows. Overlaps() then names each pair of lines that cover each other on
// the screen, among the frames still shown, each line cut to its frame's
// clip rectangle.
//
//   { UiTextLines lines; Frame(); EXPECT_EQ(lines.Overlaps(), std::vector<std::string>{}); }
#include "Engine/Frame/FrApi.h"

#include <string>
#include <vector>

class UiTextLines {
 public:
  UiTextLines();
  ~UiTextLines();
  UiTextLines(const UiTextLines&) = delete;
  UiTextLines& operator=(const UiTextLines&) = delete;

  struct Line {
    FrId frame;
    FrRect box;  // root coordinates, cut to the frame's clip rectangle
    std::u16string text;
  };
  // The lines shown now: of frames that exist and are visible, not blank,
  // not clipped away. The last paint of a frame replaces its earlier lines.
  std::vector<Line> Shown() const;
  // "A" over "B" for each pair of shown lines whose boxes share more than a
  // unit each way.
  std::vector<std::string> Overlaps() const;
};
