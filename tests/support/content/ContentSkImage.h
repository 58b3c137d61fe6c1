#pragma once
// The skill icon's two built-in material images, authored as tables here and
// written by XqContentTool skimage <source root> into the checked-in source
// file below, which the icon links:
//   normal  stage 1 the icon through the first coordinate set (cropped by a
//           sixteenth on each side by the border quad), stage 2 the border
//           cell through the second, blended by its alpha so that it frames
//           the picture;
//   dimmed  the same and a third stage: the grey overlay (alpha 192) blended
//           over both through the first set.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr const char* kContentSkImageMaterialsPath = "src/Game/Controls/GmCtlSkImageMaterials.cpp";

// Placeholder art for the icon and its effects, every sheet drawn as cells:
// each cell a square of its own colour (by cell number) with a darker frame;
// the border sheet's cells are frames only, the tints and overlays half
// transparent. (file id, DDS bytes) pairs.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ContentSkImageArt();
// The same for the item icon, the colour pick (cell 3 of its frames a red
// swatch template) and the selection borders.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ContentGmControlsArt();

// The guild cape designer's art: the emblem frames (61201: 64 x 64 cells,
// 0 a rim over everything, 1 the highlight, 2 the dark ground), the arrow
// and zoom buttons (111776: 21 x 21 cells, each idle then held: large left,
// left, right, large right, zoom) and the emblems' pictures (the icon
// table's files: white shapes on clear, one per emblem, 128 x 128 with a
// 64 x 64 level).
// The cape cloth's colour between its folds: colour records turn its hue.
constexpr uint32_t kContentCapeCloth = 0xFFC02C2Cu;
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ContentTabardArt();

// The UI icon lists' decoration sheet (56 x 56 cells on 256 x 128: cell 0
// the frame every icon gets, the others the empty slot and the marks), drawn
// as frames. Without it an icon list's frame plane copies from a texture
// that never loads, and its cells draw nothing.
std::pair<uint32_t, std::vector<uint8_t>> ContentUiIconDecorations();

// A skill's icon picture (64 x 64, opaque): a flat pale symbol (flame, drop,
// bolt, shield ...) on a flat ground, both by the number of the skill that
// shows the file (by the file id where no skill does).
std::vector<uint8_t> ContentSkImageIcon(uint32_t file);

// A material image ("AMAT" version 4: settings and texture stages).
std::vector<uint8_t> ContentSkImageMaterial(bool dimmed);
// The checked-in file's text.
std::string ContentSkImageMaterialSource();
