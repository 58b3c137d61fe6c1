#pragma once
// Image files for tests that load textures by name: an uncompressed 32-bit
// TGA (rows top first) written into the test's home folder.
#include <cstdint>
#include <functional>
#include <string>

// Writes `name`.tga of w x h texels, texel (x, y) = argb(x, y), and answers
// the path to load it by; a failed write is a test failure.
std::u16string TestTgaFile(const std::string& name, uint32_t w, uint32_t h,
                           const std::function<uint32_t(uint32_t x, uint32_t y)>& argb);
