#pragma once
// The look of the game-UI golden pictures: the content set's UI art, its
// texts (the game UI's as "[id]") and forms, in a memory archive that is the
// default archive. Made before the kit's SetUp (the default archive is set
// outside the event context the kit makes) and gone after its TearDown;
// Load once the kit is up.
#include "support/content/ContentUi.h"

#include <memory>

class MemArchive;

class GmUiArt {
 public:
  GmUiArt();
  ~GmUiArt();
  GmUiArt(const GmUiArt&) = delete;
  GmUiArt& operator=(const GmUiArt&) = delete;

  // The files into the archive, the strings of language 0 and the forms;
  // the UI art patterned (each texel shows) or plain (as make run shows it).
  void Load(ContentUiArtStyle style = ContentUiArtStyle::kPatterned);
  // The same into a kit's own memory archive (one that is the default archive already).
  static void LoadInto(MemArchive& archive, ContentUiArtStyle style = ContentUiArtStyle::kPatterned);
  // The archive itself, for a test that puts art of its own in place of the content's.
  MemArchive& Archive();

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};
