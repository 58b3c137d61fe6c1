#pragma once
// Sequence play and part animation on one instance, between the files of the
// model module (MdlSeq.cpp, MdlParts.cpp). Game context only.
#include "Engine/Model/MdlInstApi.h"

// ---- Lookup --------------------------------------------------------------------------------
// The first record with the id; else the alias's fallback (one step); else
// the first record. Null only for a definition without sequences.
const ModelSequence* ModelFindSequence(const ModelAnimationDef* animation, uint32_t id);
// The first index with an id not below `id` and how many records have exactly it.
void ModelFindSequenceRange(const ModelAnimationDef* animation, uint32_t id, uint32_t* count, uint32_t* first);
// The record at `index`; past the table logged, and record 0 used. Null without sequences.
const ModelSequence* ModelQuerySequenceRecord(const ModelAnimationDef* animation, uint32_t index);
void ModelListSequenceIds(const ModelAnimationDef* animation, Array<uint32_t>* ids);
const ModelEvent* ModelGetSequenceEvents(const ModelAnimationDef* animation, uint32_t index, uint32_t* count);
// The file whose keys a sequence plays: the model itself or one of its animation files.
const ModelAnimationDef* ModelSequenceFile(const ModelInstance* model, const ModelSequence* sequence);

// ---- Playing -------------------------------------------------------------------------------
void ModelPlaySequenceAt(ModelInstance* model, uint32_t index, uint32_t flags);
void ModelPlaySequenceRecord(ModelInstance* model, const ModelSequence* sequence, uint32_t flags);
// Linked models that follow this one play the id too.
void ModelPropagateSequence(ModelInstance* model, uint32_t id);
// Times in clock units.
void ModelPlayTimedSequence(ModelInstance* model, uint32_t index, int32_t startOffset, int32_t duration,
                            int32_t fadeIn, int32_t fadeOut, float weight);
void ModelAddSequenceLayerById(ModelInstance* model, uint32_t id, float weight, uint32_t flags);
void ModelAddSequenceLayer(ModelInstance* model, const ModelSequence* sequence, uint32_t variant, float weight,
                           uint32_t flags);
void ModelRemoveSequenceLayerById(ModelInstance* model, uint32_t id);
void ModelRemoveSequenceLayer(ModelInstance* model, const ModelSequence* sequence);
void ModelSetLayerPositionById(ModelInstance* model, uint32_t id, float fraction);
void ModelSetLayerPosition(ModelInstance* model, const ModelSequence* sequence, float fraction);

// ---- Advancing -----------------------------------------------------------------------------
// Moves one play state by `step` units, firing the sounds and attachment
// events passed; false once it no longer runs.
bool SeqAdvance(ModelInstance* model, const ModelSequence* sequence, uint32_t flags, int32_t* time, int32_t step);
// The secondary's weight from its elapsed time, duration and fades.
float ModelFadeWeight(const ModelInstance* model);
// Advances every play state once per frame; the weight of the secondary in the pose.
float ModelAdvanceSequences(ModelInstance* model, int32_t step);

// ---- Sounds and attachment events ----------------------------------------------------------
// Offsets from the sequence's start, [from, to).
void ModelTriggerSounds(ModelInstance* model, int64_t from, int64_t to, const ModelSequence* sequence);
// Times on the sequence's animation file, [from, to).
void ModelTriggerAttachEvents(ModelInstance* model, int64_t from, int64_t to, const ModelSequence* sequence);
// Runs attachment event `event` of `file` (kind 0 creates and links a model).
void ModelRunAttachEvent(ModelInstance* model, const ModelAnimationDef* file, uint32_t event, uint32_t time);
// `*name` joined to the folder of a disk `modelFile` in `buffer`; an archive
// model's names stay as they are (the buffer emptied).
void PathResolveSibling(const wchar** name, const wchar* modelFile, wchar* buffer, uint32_t size);
void ModelSetSoundVar(ModelInstance* model, uint32_t key, uint32_t value);
// Moves the sounds with the model and closes the finished ones.
void ModelUpdateSounds(ModelInstance* model);

// ---- Part animation ------------------------------------------------------------------------
// Colour track `track` (1-based; 0 or none gives white) of `animation` at the
// time rule's time, its alpha scaled by `alphaFactor`; as 0xAARRGGBB.
uint32_t ColorTrackSample(const ModelInstance* model, const ModelAnimationDef* animation, uint32_t track,
                          bool followSequence, float alphaFactor);
void ModelAnimatePartColors(ModelInstance* model);
void ModelAnimateMaterialParams(ModelInstance* model);
void ModelUpdateToggles(ModelInstance* model);
void ModelPartEventsOn(ModelInstance* model, uint32_t list);
void ModelPartEventsOff(ModelInstance* model, uint32_t list);
bool ModelUpdateEmitters(ModelInstance* model, int32_t step);
float ModelEmitterLifetime(ModelInstance* model, bool stop);
void ModelStepCloth(ModelInstance* model, int32_t step, bool detailAllowed);
void ModelUpdateLightning(ModelInstance* model, int32_t step);
void ModelUpdateStreaks(ModelInstance* model, int32_t step);
void ModelUpdateLights(ModelInstance* model, int32_t time);
inline uint32_t LightningShapeCode(uint32_t code) { return ModelEndpointShape(code); }
// The part steps in their order, once per frame after the pose.
void ModelAnimateParts(ModelInstance* model, int32_t step, uint32_t drawFlags);
