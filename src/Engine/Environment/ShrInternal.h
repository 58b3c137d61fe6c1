#pragma once
// What the shore files share among themselves.
#include "Engine/Environment/ShrApi.h"

// A chain of `n` points (x, y floats, little-endian) with its bounding box
// and a copy of the texture name.
ShrChainRec* ShrChainCreate(const uint8_t* points, uint32_t n, bool closed, float height, float alpha,
                            float frequency, const wchar* texture);
void ShrChainDestroy(ShrChainRec* chain);
