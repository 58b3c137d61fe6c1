#pragma once
// The content layers' operations for the other modules of the framework, and
// the frame models they are built from.
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"

// ---- Content layers --------------------------------------------------------------
// The one way models enter a layer, which must be one being painted. Taken
// over, or each duplicated so the layer holds a reference of its own.
void FrContentAddModels(FrameRec* frame, uint32_t count, const HGrModel* models, uint32_t layer, int takeOver);
// ORs the mask (not 0) into the invalid layers and moves the frame to the tail of the paint queue.
void FrContentInvalidate(FrameRec* frame, uint32_t mask);
// Every layer of the subtree invalid, children before their parent.
void FrContentInvalidateTree(FrameRec* frame);
// Appends the layer's models (layer 0: the dimmer's first); 0 when the frame
// has no such layer.
int FrContentCollectLayer(FrameRec* frame, uint32_t layer, Array<HGrModel>* out);
// The frame's layers as the render list build reads them, worked out again
// after a change.
void FrContentDigestUpdate(const FrameRec* frame, FrLayerDigest& digest);
inline const FrLayerDigest& FrContentDigest(FrOrderNode& node) {
  if (node.digest.kind == FR_DIGEST_STALE) FrContentDigestUpdate(node.frame, node.digest);
  return node.digest;
}
// Repaints the frame's invalid layers (messages 1 and 8).
void FrPaintContent(FrameRec* frame);
// The product of own opacities up to the nearest popup or overlay, 0 to 1.
float FrContentEffectiveOpacity(const FrameRec* frame);

// Tests only: told of every line of text made into models for drawing, with
// its frame, its box and the rectangle its text was laid out in, both in the
// frame's client coordinates (x0, y0, x1, y1, y upward), its visible
// characters and how it ended (FR_TEXT_LINE_*); null in the program.
constexpr uint32_t FR_TEXT_LINE_BROKEN = 1;  // ends inside a word too long for the line
constexpr uint32_t FR_TEXT_LINE_CUT = 2;     // the last line laid out, with text left over
extern void (*g_frTextLineDrawn)(FrId frame, const float box[4], const float laidIn[4], const wchar* text,
                                 uint32_t length, uint32_t ended);

// ---- Frame models ----------------------------------------------------------------
// Flat models of vertex format 257 on render layer 6, tag 'frme', transform 0
// the identity. Rectangles are client-local, y upward. Materials are made per
// model and closed by the builders that make them; textures named by file are
// loaded once (names compared ignoring the case of a to z).
constexpr uint32_t FR_MODEL_TAG = 0x66726D65;  // "frme"
constexpr uint32_t FR_MODEL_RENDER_LAYER = 6;

// Texture coordinates from (ua, va) at the top left to (ub, vb) at the bottom
// right; the caller keeps its material.
HGrModel FrBuildQuad(const FrRect& rect, Vec2 uvOrigin, Vec2 uvEnd, HGrMaterial material);
// A new material on the cached texture; stage flags gain 0x12 unless they hold 0x100000.
HGrMaterial FrTextureMaterial(const wchar* texture, uint32_t stageOp, uint32_t stageFlags);
// Texels from `offset` over `size` of a tw x th texture, inset to texel centres.
HGrModel FrBuildTexturedQuad(const FrRect& rect, const wchar* texture, const uint32_t texSize[2],
                             const uint32_t offset[2], const uint32_t size[2], uint32_t stageOp, uint32_t stageFlags);
// Borders of margins (left, bottom, right, top) kept unstretched; a rectangle
// narrower (or lower) than its two margins cuts the borders instead.
HGrModel FrBuildNineGrid(const FrRect& rect, const float margins[4], const wchar* texture, const uint32_t texSize[2],
                         uint32_t stageOp, uint32_t stageFlags);
// Four edges drawn as lines through a 32-texel pattern repeating every 32 units.
HGrModel FrBuildOutline(const FrRect& rect, uint32_t argb, uint32_t pattern);
