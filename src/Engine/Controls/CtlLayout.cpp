// The layout helper: a tree of size nodes placing a frame's children.
#include "Engine/Controls/CtlApi.h"

namespace Ui {
void CLayout::SizeNode::SetSize(float w, float h, uint32_t r) { width = w, height = h, rule = uint8_t(1u << r); }
void CLayout::SizeNode::SetMargins(float l, float b, float r, float t) { left = l, bottom = b, right = r, top = t; }
void CLayout::SizeNode::KeepPlace(int keep) { rule = keep ? (rule | RULE_KEEP_PLACE) : (rule & ~RULE_KEEP_PLACE); }
CLayout::CLayout() { CtlLayoutInit(this); }
CLayout::~CLayout() { CtlLayoutDestroy(this); }
CWindowLayout::CWindowLayout() = default;
uint32_t CWindowLayout::FilterSpacerFlags(uint32_t flags) const {
  if (!(flags & 0x80)) flags &= ~0x2eu;
  if (!(flags & 0x100)) flags &= ~0x53u;
  return flags;
}
}  // namespace Ui

void CtlLayoutInit(CLayout* layout) { layout->frame = 0; }
void CtlLayoutDestroy(CLayout* layout) { (void)layout; }
void CtlLayoutSetFrame(CLayout* layout, FrId frame) { layout->frame = frame; }
void CtlLayoutClear(CLayout* layout) { (void)layout; }
CSizeNode* CtlLayoutBeginColumn(CLayout*, uint32_t, uint32_t, int) { return nullptr; }
CSizeNode* CtlLayoutBeginRow(CLayout*, uint32_t, uint32_t, int) { return nullptr; }
CSizeNode* CtlLayoutAddFrame(CLayout*, int32_t, uint32_t, uint32_t, int) { return nullptr; }
CSizeNode* CtlLayoutAddSpace(CLayout*, float, uint32_t, uint32_t) { return nullptr; }
void CtlLayoutEndGroup(CLayout*) {}
Vec2 CtlLayoutMeasure(CLayout*, Vec2) { return {0, 0}; }
void CtlLayoutApply(CLayout*, const FrRect*) {}
uint32_t CtlLayoutMakeFlags(uint32_t, uint32_t, int) { return 0; }
void CtlLayoutCheckFlags(uint32_t) {}
