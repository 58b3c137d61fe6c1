#pragma once
// The block encoders' start-up tables. Each DXT1 value is held in four
// 16-bit lanes so that four texels are levelled with one set of words.
#include <cstdint>

constexpr uint32_t TRN_DXT1_KEYS = 440;  // colour parts 3 r + 5 g + b of 5-6-5 colours

struct TrnDxtLanes {
  uint16_t lane[4];
};

struct TrnDxtTables {
  uint32_t alphaRecip[256];             // 0x70000 / r, 0 for r = 0
  TrnDxtLanes dxt1Scale[TRN_DXT1_KEYS];  // min(0x30000 / r, 0xFFFF); 1 for r = 0
  TrnDxtLanes dxt1Round[TRN_DXT1_KEYS];  // 0x8000 / scale
  TrnDxtLanes dxt1Range[TRN_DXT1_KEYS];  // r
  uint8_t dxt5Index[8];                  // DXT5 index of level 0 (min) to 7 (max)
};

const TrnDxtTables& TrnDxtGetTables();
