#pragma once
// The UI art table: the archive files of the UI's own pictures, cursors,
// stage models and sounds, by name. The ids come from the id plan's "ui"
// block (tools/gamedata/idplan.json), from which the content builders place
// the same files; UiArtTable.h is generated from it at build time.
#include <cstdint>

enum UiArtKind : uint32_t {
  UI_ART_KIND_FORM = 0,
  UI_ART_KIND_TEXTURE = 1,
  UI_ART_KIND_CURSOR = 2,
  UI_ART_KIND_MODEL = 3,
  UI_ART_KIND_SOUND = 4,
};

struct UiArtRow {
  uint32_t fileId;
  UiArtKind kind;
  uint32_t width, height;  // a texture's size in texels; 0 for the other kinds
  const char* name;        // the id plan's name of the row
};

#include "UiArtTable.h"

// The six standard cursors 0 to 5 in order.
inline constexpr uint32_t UiArtCursor(uint32_t index) { return UI_ART_CURSOR_0 + index; }

// The row of an id, or null when the table has none.
inline const UiArtRow* UiArtFind(uint32_t fileId) {
  return fileId >= kUiArtFirst && fileId - kUiArtFirst < kUiArtCount ? &kUiArtRows[fileId - kUiArtFirst] : nullptr;
}
