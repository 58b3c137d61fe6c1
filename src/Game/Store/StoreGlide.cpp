// The store's critically damped glide: the background's colour and weights,
// the button glow and the flying picture all ease with it.
#include "Game/Store/StoreApi.h"

void StoreGlideStep(StoreGlide* glide, float dt) {
  // A step of no time changes nothing; the formula would round the value
  // through target + (value - target).
  if (dt == 0) return;
  MathSmoothDamp(&glide->value, glide->target, &glide->velocity, glide->time, dt);
}

void StoreGlideStep(StoreGlide3* glide, float dt) {
  if (dt == 0) return;
  MathSmoothDamp(&glide->value.x, glide->target.x, &glide->velocity.x, glide->time, dt);
  MathSmoothDamp(&glide->value.y, glide->target.y, &glide->velocity.y, glide->time, dt);
  MathSmoothDamp(&glide->value.z, glide->target.z, &glide->velocity.z, glide->time, dt);
}
