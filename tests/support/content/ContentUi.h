#pragma once
// The UI's content set: a file for every row of the UI art table (textures
// and cursors as small texture containers, simple models, short sounds) and
// the form file with every form the UI's screens apply. Tests put them in an
// archive; XqContentTool startup puts them in the demo content folder.
#include "support/content/Content.h"

#include <string>
#include <vector>

struct ContentUiFile {
  uint32_t id;
  ContentBytes bytes;
};

// The forms the screens apply, each with one control "Body" over its design size.
extern const char* const kContentUiForms[];
extern const size_t kContentUiFormCount;

// The form file (a UTF-16 profile: one section per form, "DefSize=w,h" and its controls).
ContentBytes ContentUiFormFile();
// A short tone as a PCM wave file (16 bits, mono, 22050 Hz).
ContentBytes ContentUiWave(uint32_t milliseconds, uint32_t seed);
// Every file of the UI art table at its id, the form file among them.
std::vector<ContentUiFile> ContentUiFiles();
