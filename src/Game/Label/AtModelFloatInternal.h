#pragma once
// The base of the model-drawn floating labels (numbers and model texts): one
// model that grows, fades and rises along the curves of its style.
#include "Engine/Graphics/GrModelApi.h"
#include "Game/Label/AtApi.h"

#include <cstdint>

// Animation styles: 0 numbers above 0, 1 numbers of 0 and below, 2 model texts.
constexpr uint32_t AT_MODEL_STYLE_COUNT = 3;

class AtModelFloat : public AtLabel {
 public:
  AtModelFloat() = default;  // AtModelFloatInit
  ~AtModelFloat() override;
  virtual void Tick(float dt);
  virtual void Init(FrId labelFrame, const void* rec) = 0;
  virtual Vec2 PreferredSize() const;
  // The last step of every initialisation: base scale, first placing, the
  // push off the listed labels, then listed and hidden.
  void Place();
  void Draw(const FrPaintRec* paint) const;
  // The model's transform: the identity scaled by `s`.
  void ScaleModel(float s) const;

  Vec2 startOffset{0, 0};
  HGrModel model = nullptr;
  float modelWidth = 0, modelHeight = 0;
  float alpha = 1;
  uint32_t style = 0;
  float elapsed = 0;
  float baseScale = 1;
};

// The procedure every model label shares past its own messages.
uint32_t AtModelFloatHandleMessage(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, AtModelFloat* label);
AtModelFloat* AtModelFloatOf(const FrMsgRec* msg);
// Message 9: the creation datum, fatal (with `what`) when missing.
void AtModelFloatAttach(const FrMsgRec* msg, uintptr_t p1, AtModelFloat* made, const char* what);
// The model's scale from its creation to its first tick.
constexpr float AT_MODEL_PLACED_SCALE = 0.0025f;
// The model texture's content layer.
constexpr uint32_t AT_MODEL_FLOAT_LAYER = 8;
// The number sheets' materials (kind by file) and the skill icon list.
HGrMaterial AtModelNumberMaterial(uint32_t fileId);
HFrameImageList AtModelIconList();
void AtModelNumberStart();
void AtModelNumberStop();
