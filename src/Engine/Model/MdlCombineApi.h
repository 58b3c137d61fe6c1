#pragma once
// Combining the part files of a composite model into one drawable model: the
// parts' elements are gathered into batches by material, the texture and
// material names are merged, and the instance's animation definition is
// rewritten to the bones, link points, visibility lists and texture
// transforms that the result uses. Game context only; one combination at a time.
#include "Engine/Model/MdlApi.h"

// Target geometry flag: elements whose texture slot has no texture are left
// out, and so are the animation definition's own link points.
constexpr uint32_t MODEL_GEO_COMBINE_SLOTS_ONLY = 0x10;

// Reasons logged with "Model: cannot combine '%S' (%u)" for a part left out.
enum : uint32_t {
  MDL_COMBINE_PART_LIGHTS = 1,          // lights, lightning or streaks
  MDL_COMBINE_PART_VISIBILITY = 2,      // a visibility kind that cannot be combined
  MDL_COMBINE_PART_INDEX = 3,           // an index out of range
  MDL_COMBINE_PART_FORMAT = 4,          // a vertex format that cannot be combined
  MDL_COMBINE_PART_GROUP = 5,           // a group of more than four bones
  MDL_COMBINE_PART_STAGES = 6,          // more than 15 stages, or a keyed stage without its flag
  MDL_COMBINE_PART_EMITTER = 7,         // a negative emitter value
};

// Reasons logged with "Model: combination for '%S' abandoned (%u)": the
// target stays empty and the animation definition unchanged.
enum : uint32_t {
  MDL_COMBINE_WHOLE_LINK_POINTS = 1,    // more than 30 link points on one bone
  MDL_COMBINE_WHOLE_POPS = 2,           // more than 255 pops on one bone
  MDL_COMBINE_WHOLE_FINAL_POPS = 3,     // a final pop count above 255
  MDL_COMBINE_WHOLE_SUB_BONES = 4,      // a sub-definition with another bone count
  MDL_COMBINE_WHOLE_PARENT = 5,         // a parent that does not come before its child
  MDL_COMBINE_WHOLE_LINK_BONE = 6,      // a link point on a bone or visibility object that does not exist
};

// Combines `parts` into `target` (empty: no geosets, no cloth) over the
// instance's own `animation` and the six slot textures. `output[i]` becomes
// part i's file flags word, or 0 when the part was left out.
void MdlCombineModels(ModelGeometryDef* target, uint32_t count, ModelGeometryDef* const* parts,
                      ModelAnimationDef* animation, const HGrTexture* slotSources, uint32_t* output);

// Whether any of the combiner's record pools holds memory (none does between combinations).
bool MdlCombinePoolsHoldMemory();
// The most the record pools held during the last combination, in bytes.
size_t MdlCombinePoolsPeakBytes();
