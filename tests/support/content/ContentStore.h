#pragma once
// The in-game store's content: its fixed files (the button looks, the check
// cells, the label and border nine-grids, the badge, the banner pictures and
// side pictures, the click sound, the payment form's two pictures, the
// category tabs' strip), the five background models of the
// store's scene (coloured shapes, each in a palette of its own, so a blend
// shows), and the overlay texture. Plain art, as `make run` shows it.
#include "support/content/Content.h"
#include "support/content/ContentUi.h"

#include <cstdint>
#include <vector>

class MemArchive;

// The palettes of the five background models (content only: the program
// names the models, the models name these).
constexpr uint32_t kContentStorePaletteFirst = 237040;
// The button looks' cells, ARGB: the body of cells 0 (normal), 1 (mouse
// over) and 2 (selected); cell 3 is the glow, a pale ring.
constexpr uint32_t kContentStoreCellBodies[3] = {0xFF23324Bu, 0xFF3C5A87u, 0xFFB48C32u};
// A page border's picture (64 texels square, drawn as a nine-grid whose
// corners keep their texels) leaves this clear band at its edge: its line
// shows that much inside the border's drawn rectangle.
constexpr int32_t kContentStorePageBorderClear = 14;

// The texture and sound files and the delivered models, for a content folder;
// with them the tile and large pictures (128 x 128) of the items the shops list.
std::vector<ContentUiFile> ContentStoreFiles();
// The same into a read-only test archive: textures and sounds as they are,
// the models expanded already (with their collision streams).
void ContentStorePutArchive(MemArchive* archive);
// A store item's tile picture (256 x 256, or `size` square): a card of the
// item's own hue showing a thing (a chest, a scroll, a gem...), one, two
// or three of it, for the item's first picture file.
// `shownWidth` x `shownHeight` of the 256-texel square (scaled with `size`)
// hold the card: the part a tile shows of an item's picture.
ContentBytes ContentStoreTilePicture(uint32_t item, int32_t size = 256, int32_t shownWidth = 256,
                                     int32_t shownHeight = 256);
