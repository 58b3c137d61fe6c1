#pragma once
// The object of a text button.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Controls/CtlDisplayTextInternal.h"
#include "Engine/Graphics/GrModelApi.h"

#include <cstdint>

class CTextButton {
 public:
  static constexpr uint32_t kPressed = 0x1;

  ~CTextButton() { ReleaseModels(); }
  void ReleaseModels();
  void ApplyTint();

  uint32_t flags = 0;
  // The encoded string then, once decoded, the display text; or a literal text.
  CtlDisplayText text;
  uint32_t normalColor = 0xFF64BEEBu;
  uint32_t hoverColor = 0xFF78D2FFu;
  uint32_t formatFlags = 256;
  Array<HGrModel> models{64};  // the last paint's, under style 0x4000
  uint32_t tint = 0;
  bool tinted = false;  // a tint was given: until then the models keep their own colour
};
