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
// middle column stretches) and the camera help's picture (a mouse).
constexpr uint32_t kContentCharCreateStepSheet = 144533, kContentCharCreateHighlight = 164424,
                   kContentCharCreateHelpPicture = 175120;
std::vector<ContentUiFile> ContentCharCreateArt();
