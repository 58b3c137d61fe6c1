#pragma once
// Small text files the program reads whole at start-up (the name map, the
// portal stand-in's accounts): read up to a cap, so a wrong path cannot make
// it read without end.
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the file at `path` into `out`; 0, or the errno of the failure
// (EFBIG when it holds more than `cap` bytes; `out` is then empty).
int HostReadFileCapped(const char* path, size_t cap, std::vector<uint8_t>* out);
