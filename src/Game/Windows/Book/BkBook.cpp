// The turning model: hot zones, jumps and animated turns, the drag of a
// page's corner or half, and the spring that carries the leaf.
#include "Game/Windows/Book/BkBookApi.h"

#include "Base/rtl/AssertApi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct BkZone {
  float x0, y0, x1, y1;
};
// Zones 0 to 3 are the 64-unit corners, 4 and 5 the left and right halves. The corners must stay
// first because BkBookHitZone takes the first match and the halves cover the corners too.
constexpr BkZone kBkZones[6] = {{0, 0, 64, 64},     {448, 0, 512, 64}, {0, 386, 64, 450},
                                {448, 386, 512, 450}, {0, 0, 256, 450},  {256, 0, 512, 450}};
constexpr float kBkSnap = 1, kBkTurnSmoothing = 0.1f, kBkDragSmoothing = 0.15f;
constexpr float kBkBackwardLine = 179.2f, kBkForwardLine = 332.8f;  // 0.35 and 0.65 of the width
constexpr uint32_t kBkQuickMs = 1000;

void BkSound(const BkBook* b, uint32_t number) {
  if (b->sound) b->sound(number);
}
// Without a clock each time reads 0, so a completed drag always counts as quick.
uint32_t BkNow(const BkBook* b) { return b->clock ? b->clock() : 0; }
uint32_t BkSideOf(uint32_t zone) {
  if (zone >= BK_ZONE_NONE) return BK_DIR_NONE;
  return zone == 1 || zone == 3 || zone == 5 ? BK_DIR_FORWARD : BK_DIR_BACKWARD;
}
float BkClampX(float x) { return std::clamp(x, 0.0f, BK_BOOK_WIDTH); }

}  // namespace

uint32_t BkBookHitZone(Vec2 p) {
  for (uint32_t z = 0; z < 6; ++z) {
    const BkZone& r = kBkZones[z];
    if (r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1) return z;
  }
  return BK_ZONE_NONE;
}

// A turn already under way keeps the leaf where it is, so a new target bends the motion. Only a
// leaf at rest is first put at the edge it starts from: 512 going forward, 0 going back.
void BkBookGoTo(BkBook* b, int32_t s, bool instant) {
  EDASSERTMSG(s >= 0 && s < b->count, "BkBook.cpp: a spread past the book's last");
  const bool atRest = b->leaf == b->leafTarget;
  b->target = s;
  b->grabZone = BK_ZONE_NONE;
  if (instant) {
    b->leaf = b->leafTarget = 0;
    b->current = s;
    b->revealed = -1;
    b->direction = BK_DIR_NONE;
  } else if (s > b->current) {
    b->leafTarget = 0;
    if (atRest) b->leaf = BK_BOOK_WIDTH;
    b->direction = BK_DIR_FORWARD;
    b->revealed = b->current + 1;
  } else if (s < b->current) {
    b->leafTarget = BK_BOOK_WIDTH;
    if (atRest) b->leaf = 0;
    b->direction = BK_DIR_BACKWARD;
    b->revealed = b->current - 1;
  }
  b->chainSound &= ~1u;
  if (!instant) {
    // Bit 0 of chainSound makes BkBookUpdate repeat the turn sound for each further leaf. A jump
    // of three or more plays sound 2 once instead.
    if (std::abs(s - b->current) < 3) {
      b->chainSound |= 1;
      BkSound(b, 1);
    } else {
      BkSound(b, 2);
    }
  }
  b->smoothing = kBkTurnSmoothing;
}

// At most three leaves are animated. Going from spread 2 to 10 opens 7 at once, then turns through
// 8, 9 and 10.
void BkBookTurnTo(BkBook* b, int32_t s) {
  if (s > b->current + 3) BkBookGoTo(b, s - 3, true);
  else if (s < b->current - 3) BkBookGoTo(b, s + 3, true);
  BkBookGoTo(b, s, false);
}

void BkBookGrab(BkBook* b, Vec2 p) {
  // No grab during a programmed turn. The target stays equal to current while dragging, and
  // BkBookRelease decides whether it moves.
  if (b->target != b->current) return;
  const uint32_t zone = BkBookHitZone(p);
  const uint32_t side = BkSideOf(zone);
  if (side == BK_DIR_NONE) return;
  if (side == BK_DIR_FORWARD) {
    if (b->current + 1 == b->count) return;
    b->leaf = BK_BOOK_WIDTH;
    b->revealed = b->current + 1;
  } else {
    if (b->current == 0) return;
    b->leaf = 0;
    b->revealed = b->current - 1;
  }
  b->smoothing = kBkDragSmoothing;
  b->leafTarget = BkClampX(p.x);
  b->direction = side;
  b->grabPoint = p;
  b->grabZone = zone;
  b->grabTime = BkNow(b);
}

void BkBookDrag(BkBook* b, Vec2 p) {
  if (b->grabZone == BK_ZONE_NONE) return;
  b->leafTarget = BkClampX(p.x);
}

void BkBookRelease(BkBook* b, Vec2 p) {
  if (b->grabZone == BK_ZONE_NONE) return;
  uint32_t zone = BkBookHitZone(p);
  if (zone == BK_ZONE_NONE) zone = p.x >= 256 ? 5 : 4;
  // A corner pressed and released in place turns the page. Otherwise the release point decides:
  // forward from x 400 to 300 completes (300 < 332.8), while letting go at 400 springs back to
  // 512.
  const bool completes = (zone == b->grabZone && zone <= 3) ||
                         (b->direction == BK_DIR_BACKWARD && p.x > kBkBackwardLine) ||
                         (b->direction == BK_DIR_FORWARD && p.x < kBkForwardLine);
  if (completes && b->direction == BK_DIR_FORWARD) {
    b->target = b->current + 1;
    b->leafTarget = 0;
  } else if (completes) {
    b->target = b->current - 1;
    b->leafTarget = BK_BOOK_WIDTH;
  } else {
    b->target = b->current;
    b->leafTarget = b->direction == BK_DIR_FORWARD ? BK_BOOK_WIDTH : 0;
  }
  EDASSERTMSG(b->target >= 0 && b->target < b->count, "BkBook.cpp: a spread past the book's last");
  // The unsigned difference stays right when the millisecond clock wraps.
  BkSound(b, completes && BkNow(b) - b->grabTime <= kBkQuickMs ? 1 : 0);
  b->grabZone = BK_ZONE_NONE;
}

void BkBookUpdate(BkBook* b, float dt) {
  if (b->leaf != b->leafTarget && dt > 0) {
    MathSmoothDamp(&b->leaf, b->leafTarget, &b->leafVelocity, b->smoothing, dt);
    // The snap makes leaf exactly equal to leafTarget. The test below and atRest in BkBookGoTo
    // compare for equality and rely on it.
    if (std::fabs(b->leaf - b->leafTarget) < kBkSnap) b->leaf = b->leafTarget, b->leafVelocity = 0;
  }
  if (b->target == b->current || b->grabZone != BK_ZONE_NONE || b->leaf != b->leafTarget) return;
  // Each arrival moves one spread. From 2 to 4, the first sets current to 3 and sends a new leaf
  // off, and the second reaches 4 and clears revealed.
  if (b->target > b->current) {
    if (++b->current == b->target) {
      b->revealed = -1;
    } else {
      b->leaf = BK_BOOK_WIDTH, b->leafTarget = 0, b->revealed = b->current + 1;
      if (b->chainSound & 1) BkSound(b, 1);
    }
  } else {
    if (--b->current == b->target) {
      b->revealed = -1;
    } else {
      b->leaf = 0, b->leafTarget = BK_BOOK_WIDTH, b->revealed = b->current - 1;
      if (b->chainSound & 1) BkSound(b, 1);
    }
  }
  EDASSERTMSG(b->current >= 0 && b->current < b->count, "BkBook.cpp: a spread past the book's last");
}
