#pragma once
// What the props' files share: making sets and props, building a prop's
// model and applying its colour, hook and debug display.
#include "Base/rtl/ByteReaderApi.h"
#include "Engine/Props/PrApi.h"

#include <bit>

// Non-zero while a cinematic runs (no prop fades then); shared by every set.
extern uint32_t g_prCinematic;

// One prop record of the expanded block, decoded.
struct PrRecord {
  uint32_t nameIndex;
  Vec3 position;
  Vec3 up;
  Vec3 forward;
  float scale;
  float radius;
  uint32_t flags;
  uint32_t pointCount;
};
// A little-endian float of bytes already taken.
inline float PrGetF32(const uint8_t* p) { return std::bit_cast<float>(ByteGetU32(p)); }
// Decodes the 48 bytes of an expanded record.
PrRecord PrReadRecord(const uint8_t* bytes);

// An empty set over the rectangle, or null when its partition would need
// more than PARTITION_MAX_CELLS cells an axis (`clip` cuts the rectangle
// down to that instead).
PrPropSet* PrNewSet(const MapRect& rect, bool clip);
// Makes a prop from a decoded record with the model file of `name` and
// places it in the partition or the always-drawn list.
IProps::Prop* PrAddProp(PrPropSet* set, const PrRecord& record, const wchar* name);
// Adds a key entry for an existing prop; the prop remembers it.
void PrAddKey(PrPropSet* set, uint32_t key, uint32_t prop);

// Makes the prop's model (its first pass).
void PrBuildModel(PrPropSet* set, IProps::Prop* prop);
// The debug display of one built prop moving from mode `previous` to `mode`.
void PrApplyDebugMode(IProps::Prop* prop, uint32_t previous, uint32_t mode);

inline IProps::Prop* PrListed(const Array<void*>& list, uint32_t i) { return static_cast<IProps::Prop*>(list[i]); }
