#pragma once
// The game UI's content set, added to the UI's (ContentUi.h): the forms the
// game view and its shared controls apply, with the frame names they bind,
// written into the UI's form file. XqContentTool gameui DIR puts the set in
// a server content folder.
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
// conversion): each frame at a place of its own in a grid over the design size.
std::string ContentGameUiFormText();

// The text ids the game view and its shared controls show; the string files
// hold each as the template "[id]".
extern const uint32_t kContentGameUiStringIds[];
extern const size_t kContentGameUiStringIdCount;
bool ContentGameUiHasString(uint32_t id);

// The game UI's files: the UI's form file (which holds the forms above) and
// the string files (which hold its texts).
std::vector<ContentUiFile> ContentGameUiFiles();
