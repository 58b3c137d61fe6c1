// Layout items and form geometry as the placement part asks for them: a
// frame without a form or items answers 0 until those modules are built.
#include "Engine/Frame/FrInternal.h"

Vec2 FrFormDefaultSize(const FrameRec*) { return {0, 0}; }
Vec2 FrFormItemSize(const FrameRec*, Vec2) { return {0, 0}; }
Vec2 FrFormItemPos(const FrameRec*, Vec2, Vec2, Vec2) { return {0, 0}; }
Vec2 FrFormMinSize(const FrameRec*) { return {0, 0}; }
int FrFormHasItem(const FrameRec* frame) { return frame->form.item >= 0 && frame->form.key >= 0; }
Vec2 FrLayoutItemsMeasure(FrameRec*, Vec2) { return {0, 0}; }
void FrLayoutItemsApply(FrameRec*, Vec2) {}
