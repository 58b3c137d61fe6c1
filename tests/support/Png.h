#pragma once
// Minimal PNG for golden pictures in tests: 8-bit RGB, written with filter 0,
// read back with every filter. zlib does the deflate.
#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width × 3 per row, top row first
};

// false when the pixels are fewer than the size says or the file is not written whole.
bool PngWrite(const std::string& path, const PngImage& image);
// false for anything but a well-formed 8-bit RGB or RGBA picture (alpha dropped).
bool PngRead(const std::string& path, PngImage* image);
// A picture from rows of blue, green, red.
PngImage PngFromBgr(const uint8_t* bgr, uint32_t width, uint32_t height, uint32_t stride);
// Pixels whose channels differ by more than `tolerance`; a size mismatch counts every pixel.
uint32_t PngCountDifferent(const PngImage& a, const PngImage& b, uint32_t tolerance);
// Compares a picture with its golden file (rewritten first when the
// environment sets XQ_UPDATE_GOLDEN=1): the pixels that differ by more than
// `tolerance`, or 0xFFFFFFFF when the golden cannot be written or read. A
// picture that differs is written to the folder XQ_GOLDEN_GOT names, if set.
uint32_t PngCompareGolden(const std::string& path, const PngImage& got, uint32_t tolerance);
