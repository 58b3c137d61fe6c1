#pragma once
// What the loading frame's golden pictures put in their archive and how
// they compare (no GoogleTest):
//   LdGoldenBoxFiltered  the screen averaged over blocks, `side` x `side`;
//   LdGoldenPutRidgeMap  a map of the forge, 2 x 2 terrain chunks around the
//                        origin, its flat ground 300 units below z = 0 (z
//                        grows downward) and a ridge across its far side
//                        300 units above z = 0, expanded into the archive;
//                        its file id, 0 when the expansion failed;
//   LdGoldenPutArt       the art file of `artKind` (sky over grass, a red mark
//                        at the top left) and the top band's texture, both
//                        plain ARGB.
#include "support/Png.h"

#include <cstdint>

class MemArchive;

PngImage LdGoldenBoxFiltered(const PngImage& screen, uint32_t side);
uint32_t LdGoldenPutRidgeMap(MemArchive* archive);
void LdGoldenPutArt(MemArchive* archive, uint32_t artKind);
