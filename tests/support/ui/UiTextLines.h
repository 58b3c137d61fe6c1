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
//
// Unworded() is the road tests' check that every text drawn reads as words:
// it names each text drawn while the UiTextLines lived (shown or since gone)
// that UiTextUnworded flags, and each log line of the text layer that says
// a text could not be made ("Invalid text fixup", an invalid string given
// for display).
//
// Unfitted() is their check that every text drawn fits its place: it names
// each line drawn while the UiTextLines lived that ran past its frame's
// rectangle (or past the wider one its text was laid out in, where that
// leaves its parent), was cut by its clip, was broken inside a word, or was
// the last one laid out with words left undrawn.
#include "Engine/Frame/FrApi.h"

#include <string>
#include <string_view>
#include <vector>

// Why a frame's text (its lines joined by blanks) does not read as words, or
// empty: an id the string files have no word for ("Text 88922", "Texte 12",
// "[100270]", "Key 74403 1"), a placeholder standing for the whole text
// ("...") or for a part of it ("(...)", "... (profession)"), or a caption
// whose leading name came out empty (" (profession)").
std::string UiTextUnworded(std::u16string_view text);

class UiTextLines {
 public:
  UiTextLines();
  ~UiTextLines();
  UiTextLines(const UiTextLines&) = delete;
  UiTextLines& operator=(const UiTextLines&) = delete;

  // Marks every frame to be painted again, as the start does: the next
  // frame's draw lays out all the text the screen shows, and Shown()
  // holds only what is drawn from then on.
  void Repaint();

  struct Line {
    FrId frame;
    FrRect box;  // root coordinates, cut to the frame's clip rectangle
    std::u16string text;
    uint32_t ended = 0;  // FR_TEXT_LINE_* of the layout
  };
  // The lines shown now: of frames that exist and are visible, not blank,
  // not clipped away. The last paint of a frame replaces its earlier lines.
  std::vector<Line> Shown() const;
  // "A" over "B" for each pair of shown lines whose boxes share more than a
  // unit each way.
  std::vector<std::string> Overlaps() const;
  // Every text drawn since the start that does not read as words, once
  // each ("\"Text 88922\" (an id without a word)"), then the text layer's
  // log lines about texts it could not make, in order.
  std::vector<std::string> Unworded() const;
  // Every line drawn since the start that does not fit its frame, once
  // each ("\"Bulwar\" (its words go on past the line, in 5/0/11/3)").
  std::vector<std::string> Unfitted() const;
};
