// The picture that flies from the details pane into the cart, swirling once
// round its path, then fades where it landed.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Store/StoreApi.h"

#include <cmath>

namespace {

// Attaching allocates one object per frame, keeps it in the frame's user data and links it into
// g_storeFlyLive, where StoreFlyPictureFlying can find it by frame id. From then on each laid-out
// broadcast advances the glide and sets the frame's rectangle anew, while painting stretches the
// texture over whatever size the frame has. Past STORE_FLY_FADE_AT the object stops listening and
// the frame is handed to a fade. Detaching unlinks and deletes the object.
constexpr float kStoreFlyTime = 0.25f;
constexpr float kStoreFlyPi = 3.14159265358979f;
constexpr uint32_t kStoreFlyLayer = 1;  // layer 7 shows on the focused frame alone
constexpr uint32_t kStoreFlyTexels = 256;
constexpr uint32_t kStoreFlyCombine = 7;

struct StoreFlyObj {
  FrId frame = 0;
  StoreFlyPictureRec rec{};
  StoreGlide progress{kStoreFlyTime, 0, 1, 0};
  bool flying = true;
  StoreFlyObj* next = nullptr;
};

StoreFlyObj* g_storeFlyLive = nullptr;

StoreFlyObj* StoreFlyOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<StoreFlyObj*>(*msg->userData) : nullptr;
}

void StoreFlyPlaceFrame(const StoreFlyObj& f) {
  const StoreFlyPlace p = StoreFlyPicturePlace(f.rec, f.progress.value);
  FrSetRect(f.frame, Vec2{p.x, p.y}, Vec2{p.w, p.h});
}

void StoreFlyDraw(StoreFlyObj* f, float dt) {
  if (!f->flying) return;
  StoreGlideStep(&f->progress, dt);
  StoreFlyPlaceFrame(*f);
  // Clearing flying makes a later StoreFlyDraw return at once, so the fade is started one time and
  // the frame keeps the place set just above.
  if (f->progress.value > STORE_FLY_FADE_AT) {
    f->flying = false;
    FrFadeTo(f->frame, FR_FADE_RELEASE, 1, 0, STORE_FLY_FADE_SECONDS);
    FrUnlisten(f->frame, FR_BCAST_LAID_OUT);
  }
}

void StoreFlyPaint(const StoreFlyObj& f, const FrPaintRec* rec) {
  if (!rec || !(rec->mask & (1u << kStoreFlyLayer)) || !f.rec.pictureFile) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(f.rec.pictureFile, name);
  const FrRect rect{0, 0, rec->width, rec->height};
  static constexpr uint32_t kSize[2] = {kStoreFlyTexels, kStoreFlyTexels}, kOffset[2] = {0, 0};
  FrAddTexturedRect(f.frame, &rect, name, kSize, kOffset, kSize, kStoreFlyCombine, 0, kStoreFlyLayer, nullptr);
}

}  // namespace

StoreFlyPlace StoreFlyPicturePlace(const StoreFlyPictureRec& rec, float h) {
  StoreFlyPlace p;
  p.w = rec.startWidth + (rec.endSize - rec.startWidth) * h;
  p.h = rec.startHeight + (rec.endSize - rec.startHeight) * h;
  p.x = rec.startX + (rec.endX - rec.startX) * h;
  p.y = rec.startY + (rec.endY - rec.startY) * h;
  // Both offsets are zero at h = 0, 0.5 and 1, so the swirl leaves the two ends of the path where
  // they are. With a start size of 100 by 60, h = 0.25 shifts the picture by -50 in x and +30 in
  // y, and h = 0.75 by the opposite.
  p.x += std::cos(2 * kStoreFlyPi * h + kStoreFlyPi / 2) * rec.startWidth / 2;
  p.y += std::sin(2 * kStoreFlyPi * h) * rec.startHeight / 2;
  return p;
}

// False covers both a picture that has landed and a frame that is not in the list.
bool StoreFlyPictureFlying(FrId picture) {
  for (const StoreFlyObj* f = g_storeFlyLive; f; f = f->next)
    if (f->frame == picture) return f->flying;
  return false;
}

uint32_t StoreFlyPictureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      EDASSERTMSG(msg->userData && !*msg->userData, "StoreFlyPictureProc: a second object");
      auto* f = new StoreFlyObj;
      *msg->userData = reinterpret_cast<uintptr_t>(f);
      f->frame = msg->frameId;
      f->next = g_storeFlyLive;
      g_storeFlyLive = f;
      if (const auto* rec = reinterpret_cast<const StoreFlyPictureRec*>(CtlCreationDatum(p1))) f->rec = *rec;
      FrSetMouseMask(f->frame, 0, ~0u);
      FrListen(f->frame, FR_BCAST_LAID_OUT);
      StoreFlyPlaceFrame(*f);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      if (StoreFlyObj* f = StoreFlyOf(msg)) {
        // Walking the links instead of the objects lets the head and a later object be unlinked by
        // the same assignment. It has to happen before the delete, because StoreFlyPictureFlying
        // follows this list.
        for (StoreFlyObj** at = &g_storeFlyLive; *at; at = &(*at)->next)
          if (*at == f) {
            *at = f->next;
            break;
          }
        delete f;
        *msg->userData = 0;
      }
      return answer;
    }
    case FR_BCAST_LAID_OUT:
      if (StoreFlyObj* f = StoreFlyOf(msg)) StoreFlyDraw(f, p1 ? *reinterpret_cast<const float*>(p1) : 0);
      break;
    case FR_MSG_PAINT_LAYERS:
      if (const StoreFlyObj* f = StoreFlyOf(msg)) StoreFlyPaint(*f, reinterpret_cast<const FrPaintRec*>(p1));
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
