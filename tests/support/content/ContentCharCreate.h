#pragma once
// The character creation window's forms in the demo content: one form per
// step, all naming the same frames (a step shows only its own), and the
// camera help's panel.
#include "support/content/ContentGameUi.h"
#include "support/content/ContentUi.h"

#include <string>
#include <vector>

const std::vector<ContentGameUiForm>& ContentCharCreateForms();
// Where the forms put a frame, or null when they do not name it.
const char* ContentCharCreatePlaceOf(const std::string& form, const char* frame);

// The window's plain art: the step buttons' sheet (a ring for a step, a
// tick for a step done), the current step's highlight (a gold pill whose
// middle column stretches), the camera help's picture (a mouse) and the
// steps' cards.
constexpr uint32_t kContentCharCreateStepSheet = 144533, kContentCharCreateHighlight = 164424,
                   kContentCharCreateHelpPicture = 175120;
// The steps' cards: the chapters' (1-3), the professions' (1-10) and the
// sex step's fixed pictures (sex 0, 1): plain coloured faces with a number,
// a figure.
constexpr uint32_t kContentCharCreateChapterCards[3] = {164429, 164431, 205456};
constexpr uint32_t kContentCharCreateProfessionCards[10] = {164455, 164451, 164447, 164449, 164445,
                                                            164443, 164441, 164453, 205464, 205462};
constexpr uint32_t kContentCharCreateSexPictures[2] = {164467, 164465};
// The appearance step's panel, cell frame and label band.
constexpr uint32_t kContentCharCreatePanel = 164457, kContentCharCreateCellFrame = 164437,
                   kContentCharCreateLabelBand = 164439;
// The body step's height slider: the strip at its right edge, the track and
// the marker beside the track.
constexpr uint32_t kContentCharCreateScaleStrip = 164461, kContentCharCreateScaleTrack = 164459,
                   kContentCharCreateScaleMarker = 164463;
// The doll's download indicator: a 128 x 64 sheet of 32 x 32 icons, one per
// armour piece.
constexpr uint32_t kContentCharCreateDownloadIcons = 122641;
std::vector<ContentUiFile> ContentCharCreateArt();
