#pragma once
// Outside programs as test oracles (ImageMagick, netpbm, the libjpeg tools):
// a command run through the shell with bytes on its input, its output caught.
#include <cstdint>
#include <string>
#include <vector>

// True when every named program is on the PATH.
bool ToolsPresent(const std::vector<std::string>& programs);
// Runs `command` with `input` on its standard input; true when it exits with
// 0, and then `output` holds what it wrote to its standard output.
bool RunTool(const std::string& command, const std::vector<uint8_t>& input, std::vector<uint8_t>* output);

// A binary PNM picture (P5 grey or P6 colour, maxval 255) as 8-bit samples.
struct PnmPicture {
  uint32_t width = 0, height = 0, channels = 0;
  std::vector<uint8_t> samples;
};
bool ParsePnm(const std::vector<uint8_t>& bytes, PnmPicture* out);
// An RGB picture as a binary PPM file.
std::vector<uint8_t> MakePpm(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);
