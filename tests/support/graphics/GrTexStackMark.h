#pragma once
// A recognisable matrix on the texture-coordinate stack's top for as long as
// the mark lives: the stack is shared by everything that builds a texture
// transform, so code that writes it must leave it as it found it, and
// Kept() tells whether what a test ran did.
#include "Engine/Graphics/GrTransApi.h"

#include <cstring>

class GrTexStackMark {
 public:
  GrTexStackMark() {
    GrTransPush(GR_STACK_TEXCOORD);
    GrTransIdentity(GR_STACK_TEXCOORD);
    GrTransTranslate(GR_STACK_TEXCOORD, Vec3{0.125f, -0.375f, 0.625f});
    mark_ = *GrTransGetTop(GR_STACK_TEXCOORD);
  }
  ~GrTexStackMark() { GrTransPop(GR_STACK_TEXCOORD, 1); }
  GrTexStackMark(const GrTexStackMark&) = delete;
  GrTexStackMark& operator=(const GrTexStackMark&) = delete;

  bool Kept() const { return std::memcmp(GrTransGetTop(GR_STACK_TEXCOORD), &mark_, sizeof mark_) == 0; }

 private:
  GrMatrix mark_{};
};
