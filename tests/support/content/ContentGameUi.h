#pragma once
// The game UI's content set, added to the UI's (ContentUi.h): the forms the
// game view and its shared controls apply, with the frame names they bind,
// written into the UI's form file. XqContentTool gameui DIR puts the set in
// a server content folder.
#include "Ui/UiArtApi.h"
#include "support/content/ContentUi.h"

#include <string>
#include <vector>

// A form and the frames it places, by name.
struct ContentGameUiForm {
  const char* name;
  uint32_t width, height;  // design size
  std::vector<const char*> frames;
};
const std::vector<ContentGameUiForm>& ContentGameUiForms();

// The forms' sections of the form file (CR LF lines, before the UTF-16
// conversion): the HUD frames where a player expects them, every other frame at
// a place of its own in a grid over the design size.
std::string ContentGameUiFormText();

// The text ids the game view and its shared controls show; the string files
// hold each as the template "[id]".
extern const uint32_t kContentGameUiStringIds[];
extern const size_t kContentGameUiStringIdCount;
bool ContentGameUiHasString(uint32_t id);

// The game UI's files: the UI's form file (which holds the forms above) and
// the string files (which hold its texts); the placeholders below in the
// style's look.
std::vector<ContentUiFile> ContentGameUiFiles(ContentUiArtStyle style = ContentUiArtStyle::kPatterned);

// The HUD bars' art, made from plain cells so that a picture tells its edges
// apart: the skill icon's sheets (ContentSkImage.h), the icons of skills 1-8
// (the windows account's bar), the skill bar's four backgrounds (locked:
// yellow, blue, red, green edges top, bottom, left, right; unlocked: white,
// cyan, magenta, orange) and the weapon sets' texture (the left half the
// set's frame, the right half its back) and the items' stand-in picture
// (what an item whose model has no picture of its own shows: a pale blade
// across a clear square) with its dye mask (the blade's middle, so a dyed
// item shows its dye there and the pale edges around it).
struct ContentHudEdges {
  uint32_t top, bottom, left, right;
};
// A bevel lit from the top left, each edge its own shade (so a picture shows
// which way round an edge was drawn): slate when locked, bronze when not.
constexpr ContentHudEdges kContentHudLocked{0xFF98A4B4u, 0xFF3A4250u, 0xFF7A8698u, 0xFF4E5866u};
constexpr ContentHudEdges kContentHudUnlocked{0xFFE0C080u, 0xFF6A4C24u, 0xFFC09A58u, 0xFF86643Au};
constexpr uint32_t kContentHudBarFiles[4] = {143021, 143022, 143023, 143024};  // two locked, two unlocked
constexpr uint32_t kContentHudWeaponFile = 144758;
constexpr uint32_t kContentHudItemFile = 54560;
constexpr uint32_t kContentHudItemMaskFile = 54561;
// A 64 x 64 background: each edge 12 texels wide in its own colour, a dark middle.
ContentBytes ContentHudFrameArt(const ContentHudEdges& e);
// 128 x 64: the set's frame, then its back.
ContentBytes ContentHudWeaponArt();
// With them the compass map's pattern and the run map's own map picture
// (ContentCompassMap.h).
std::vector<ContentUiFile> ContentGameUiHudArt();
// The start menu's bar cells (128 x 128, four cells of 128 x 27) and its list's nine-grid (128 x 128).
constexpr uint32_t kContentHudStartBarFile = 143780, kContentHudStartListFile = 143778;
ContentBytes ContentHudStartBarArt();
// The area map's player arrow (32 x 32, pointing up).
constexpr uint32_t kContentMapArrowFile = 23867;
ContentBytes ContentMapArrowArt();
// The area map's flags (128 x 64, cells of 32 x 32): the party's and three
// heroes' pennants, each in its colour, the lower row ringed in white.
constexpr uint32_t kContentMapFlagsFile = 256682;
ContentBytes ContentMapFlagsArt();
// The area map's party and agent layers: a member's icon (32 x 32, a pale
// token the colour entry tints; make run's script names it), the followed
// member's marker (a ring), the agents' dots (64 x 64: a disc in the left
// half, a diamond in the right) and the focus agent's ring (64 x 64, a ring
// in each half).
constexpr uint32_t kContentMapMemberIconFile = 310001, kContentMapFollowFile = 191421;
constexpr uint32_t kContentMapDotsFile = 50465, kContentMapRingFile = 50466;
std::vector<ContentUiFile> ContentMapPartyArt();
// The world map's location tag icon sets: each set's file at its layout's
// page size (a one-cell set's at its cell size), every cell a flat badge of a
// colour of its own (a hue by set, the second cell lighter: under the mouse)
// inside the cell's insets with a dark rim, so a capture shows the set and
// cell a layer uses. A file two sets share is written once, by the first.
std::vector<ContentUiFile> ContentMapTagArt();
// The colour of a set's cell in those pictures.
uint32_t ContentMapTagColour(uint32_t set, uint32_t cell);
ContentBytes ContentHudStartListArt();
// The money windows' coins (64 x 32): cell 0 platinum, cell 1 gold.
constexpr uint32_t kContentGoldCoinFile = 122674;
ContentBytes ContentGoldCoinArt();
// The start menu's shortcut icons (256 x 256, cells of 24 x 24, ten a row):
// 18 icons of four cells (plain, lit, held, held and lit), each a hue of its
// own with the icon's number as light bars; the picture fills the cell's top
// left 21 x 21 texels.
constexpr uint32_t kContentHudStartIconFile = 143781;
ContentBytes ContentHudStartIconArt();
// The observe switch's faces (128 x 64, cells of 32 x 32): the party
// button's frame rims (plain, pressed, held, hover) around a clear middle,
// and the observe button's round face (plain, held).
constexpr uint32_t kContentObserveFaceFile = 301106;
ContentBytes ContentObserveFaceArt();
// The score rows' eighteen icons (512 x 128, cells of 52 x 52): red
// emblems with a light rim that the rows tint.
constexpr uint32_t kContentScoreIconFile = 301109;
ContentBytes ContentScoreIconArt();
// The status dots (32 x 32, cells of 16 x 16): the state dots (four discs:
// red, blue, green, amber) and the markers (three discs with a white rim:
// gold, silver, bronze), each disc on a clear cell.
constexpr uint32_t kContentHudDotStateFile = 143004, kContentHudDotMarkerFile = 164481;
ContentBytes ContentHudDotArt(bool markers);

// Placeholder art for the game view's own archive files that no other part
// of the content set draws: the view's cursors and sounds, the loading
// frame's art and band, the skill lists' image lists and the skill progress
// flashes. A texture is drawn as numbered cells on its sheet: each cell a
// rim in a colour of its own around a dark body, its number in binary as
// light squares along its top (bit 0 leftmost), the sheet clear past the
// last cell. The loading art is drawn at a quarter of its 1024 x 512 size
// (the frame stretches it over the screen), so the set stays small.
struct ContentGameUiArtRow {
  uint32_t id;
  UiArtKind kind;  // texture, cursor or sound
  uint32_t width, height;
  uint32_t cellWidth, cellHeight, cells;
};
const std::vector<ContentGameUiArtRow>& ContentGameUiPlaceholderRows();
ContentBytes ContentGameUiNumberedCells(const ContentGameUiArtRow& row);
// The plain look of a placeholder: cursors an arrow, a cell a flat box of
// a colour of its own with a light border, the loading art a sky over land.
ContentBytes ContentGameUiPlainCells(const ContentGameUiArtRow& row);

// The commanders' buttons: the behaviour icons of hero and pet commanders
// (128 x 64, six cells of 32 x 32), the target button's icons (128 x 32, four
// cells) and the hover glow (one cell). Cells are numbered from the top left;
// cell pairs 2i and 2i + 1 share a colour, the even one a ring, the odd one
// (lit) filled, with i + 1 bars in the middle; the glow is a pale ring.
constexpr uint32_t kContentCmdBehaviourFile = 265563, kContentCmdTargetFile = 265564, kContentCmdPetFile = 283999,
                   kContentCmdGlowFile = 152636;
ContentBytes ContentCommanderSheet(uint32_t width, uint32_t height);
ContentBytes ContentCommanderGlow();
// The score graph's time-label font (the file SCORE_LABEL_FONT_FILE).
ContentBytes ContentScoreLabelFont();
// The stylist's and the mercenary roster's swatch frames (nine-grids).
constexpr uint32_t kContentSwatchPlainFile = 144524, kContentSwatchSelectedFile = 257163;
// The agent doll's hover highlight (its frame is the selected swatch's).
constexpr uint32_t kContentDollHighlightFile = 265544;
ContentBytes ContentSwatchFrame(uint32_t width, uint32_t rim);
// The agent doll's highlight, a nine-grid drawn with the doubling multiply.
ContentBytes ContentDollHighlight();

// ---- The character doll ----
// Its backdrop's two layers (64 x 64: soft light bands across a grey field,
// and drifting lighter patches) and its turning cursor (32 x 32, a ring
// with two arrow heads).
constexpr uint32_t kContentDollBackdropFileA = 122669, kContentDollBackdropFileB = 122670,
                   kContentDollCursorFile = 122693;
std::vector<ContentUiFile> ContentDollArt();
