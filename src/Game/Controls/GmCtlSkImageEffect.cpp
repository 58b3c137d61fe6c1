// The skill icon's effect children: fixed pictures, the charge sweep, the
// animated overlay, the count-down bar, the key label, the download
// placeholder, the recharge clock and the requirement badges. The icon makes
// them with their mouse mask cleared; none takes input.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"
#include "Ui/Controls/GmClockApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"

#include <algorithm>
#include <cmath>

// ---- Rules ---------------------------------------------------------------------------------

int32_t GmSkKeyCell(uint32_t key) {
  // The result indexes the key list, which holds 22 cells: keys 49-57 and 96-104 both give cells
  // 0-8, 48 and 95 give 9, and 32-43 give 10-21. Key 104 gives 104 - 96 = 8; key 43 gives 43 - 32
  // + 10 = 21, the last cell. A key outside these ranges, the "none" value 117 included, falls
  // through to -1.
  EDASSERTMSG(key <= GM_SK_KEY_NONE, "GmCtlSkImage: a key index above 117");
  if (key >= 49 && key <= 57) return static_cast<int32_t>(key - 49);
  if (key >= 96 && key <= 104) return static_cast<int32_t>(key - 96);
  if (key == 48 || key == 95) return 9;
  if (key >= 32 && key <= 43) return static_cast<int32_t>(key - 32 + 10);
  return -1;
}

// The low four bits of the random number pick one of the 16 cells, and the timer starts somewhere
// inside a cell's time, so effects created in the same moment do not step together.
GmSkCellAnim GmSkCellAnimStart() {
  GmSkCellAnim anim;
  anim.cell = RandUint() & 15;
  anim.timer = RandFloatRange(0, GM_SK_CELL_SECONDS);
  return anim;
}

// At most one cell is stepped per call, and the time left over is dropped: a tick of 0.2 seconds
// moves one cell, not three. The mask wraps cell 15 back to 0.
bool GmSkCellAnimTick(GmSkCellAnim* anim, float seconds) {
  anim->timer += seconds;
  if (!(anim->timer >= GM_SK_CELL_SECONDS)) return false;
  anim->cell = (anim->cell + 1) & 15;
  anim->timer = 0;
  return true;
}

// The first toggle is due with four seconds left, or on the next tick that takes time off when the
// whole time is shorter. A blink of 10 seconds shows steadily for 6. Zero or less leaves the fill
// shown and the schedule stopped, since GmSkBlinkTick does nothing without time left.
void GmSkBlinkStart(GmSkBlink* blink, float seconds) {
  blink->timer = std::max(seconds, 0.0f);
  blink->next = std::min(blink->timer, 4.0f);
  blink->hidden = false;
}

// Toggles the fill each time the timer falls to the next mark, and sets a new mark closer and
// closer as the end nears. With the default infinite timer the subtraction changes nothing and no
// mark is ever reached, so a sweep that was given no time does not blink.
bool GmSkBlinkTick(GmSkBlink* blink, float seconds) {
  if (!(blink->timer > 0)) return false;
  blink->timer -= seconds;
  if (blink->timer > 0) {
    if (blink->timer > blink->next) return false;
    blink->hidden = !blink->hidden;
    // An eighth of the time left, held between 1/16 and 1/3 second: with 4 seconds left the next
    // toggle comes after 1/3, with 2 seconds after 1/4, and below half a second after 1/16.
    const float step = std::clamp(blink->timer * 0.125f, 0.0625f, 0.33333334f);
    blink->next = std::max(blink->timer - step, 0.0f);
    return true;
  }
  // Time has run out: the fill stays hidden until GmSkBlinkStart is called again, and later ticks
  // stop at the first test, so this change is reported once.
  blink->hidden = true;
  return true;
}

// With 3 of 10 seconds remaining the clock starts at 7. Equal times are tested apart because two
// infinite ones subtract to NaN; they give 0, as does a remaining time longer than the duration.
float GmSkClockElapsed(float remaining, float duration) {
  const float elapsed = duration - remaining;
  return remaining != duration && elapsed >= 0 ? elapsed : 0;
}

GmSkCountdown GmSkCountdownOf(float remaining, float duration, uint32_t maximum) {
  // An endless effect shows a full bar that stands still. This must come before the division,
  // which would carry the infinity into the value.
  if (std::isinf(remaining) && remaining > 0) return {maximum, 0};
  // Written as negated comparisons so that a NaN also ends here, with an empty bar at rest. Past
  // this line the duration is above zero and can divide.
  if (!(duration > 0) || !(remaining > 0)) return {0, 0};
  // A remaining time beyond the duration shows a full bar, not a wrapped one.
  const double value = std::floor(static_cast<double>(remaining) / duration * maximum);
  // The limit is applied to the double, before the cast, because converting a double too large for
  // uint32_t is undefined. Example: 5 of 20 seconds over a maximum of 10000 gives the value 2500
  // and the rate -500 per second, which reaches zero in the 5 seconds left.
  return {static_cast<uint32_t>(std::min<double>(value, maximum)), -static_cast<float>(maximum) / duration};
}

// ---- Shared image lists ------------------------------------------------------------------------

namespace {

// One shared list's arguments for FrImgListLoad. The file is kept as a number and turned into a
// name when the list is made.
struct GmSkFxListSpec {
  PixelFormat format;
  uint32_t stageOp, stageFlags, cellWidth, cellHeight, pageWidth, pageHeight, file, cells;
};

// The values index both the table of specifications and the table of slots, so a new entry needs
// its table row at the same position. The last one is the count.
enum GmSkFxList : uint32_t {
  kGmSkFxListSmall,
  kGmSkFxListSweep,
  kGmSkFxListHalf,
  kGmSkFxListPicture5,
  kGmSkFxListKey,
  kGmSkFxListPlaceholder,
  kGmSkFxListPicture8,
  kGmSkFxListAnimated,
  kGmSkFxListHighlight,
  kGmSkFxListKind,
  kGmSkFxListTarget,
  kGmSkFxListWeapon,
  kGmSkFxListUnmet,
  kGmSkFxListPicture14,
  kGmSkFxLists,
};

// Rows stand in the order of GmSkFxList. A page has to hold all the cells of its row: four of 32 x
// 32 fill the 64 x 64 page of the first one. The last number bounds the cells the classes below
// may draw, such as 16 for the sweep and 22 for the key label.
const GmSkFxListSpec kGmSkFxListSpecs[kGmSkFxLists] = {
    {PixelFormat(0), 7, 410, 32, 32, 64, 64, 157942, 4},
    {PixelFormat(15), 13, 394, 64, 64, 256, 256, 143772, 16},
    {PixelFormat(15), 7, 410, 56, 56, 0, 0, 122685, 1},  // made, not loaded: see GmSkFxListAcquire
    {PixelFormat(2), 7, 384, 56, 56, 64, 64, 265557, 1},
    {PixelFormat(17), 7, 10, 24, 24, 128, 128, 143032, 22},
    {PixelFormat(19), 7, 410, 56, 56, 64, 64, 257172, 1},
    {PixelFormat(21), 14, 0x100180, 64, 64, 64, 64, 144753, 1},
    {PixelFormat(21), 14, 0x100180, 64, 64, 256, 256, 143774, 16},
    {PixelFormat(21), 14, 0x100180, 64, 64, 64, 64, 143776, 1},
    {PixelFormat(0), 7, 410, 32, 32, 128, 64, 164476, 6},
    {PixelFormat(0), 7, 410, 32, 32, 128, 64, 164477, 6},
    {PixelFormat(19), 7, 410, 21, 64, 128, 128, 158160, 9},
    {PixelFormat(0), 7, 410, 56, 56, 64, 64, 158162, 1},
    {PixelFormat(2), 7, 410, 56, 56, 64, 64, 265562, 1},
};

// The count is of frame classes, not of frames: a class takes one use when its first frame appears
// and gives it back after its last. The list exists from the first use to the last release.
struct GmSkFxListSlot {
  HFrameImageList list = nullptr;
  uint32_t users = 0;
};
GmSkFxListSlot g_gmSkFxLists[kGmSkFxLists];

// Makes the list for its first user and just counts the later ones. Each call needs one
// GmSkFxListRelease to match it.
void GmSkFxListAcquire(GmSkFxList which) {
  GmSkFxListSlot& slot = g_gmSkFxLists[which];
  if (slot.users++) return;
  EDASSERTMSG(!slot.list, "GmCtlSkImageEffect: a shared picture made twice");
  const GmSkFxListSpec& s = kGmSkFxListSpecs[which];
  wchar name[FILE_NAME_CHARS];
  FileIdToName(s.file, name);
  if (which == kGmSkFxListHalf) {
    // The picture is a whole texture copied into the one cell of a made list.
    slot.list = FrImgListCreate(s.format, s.stageOp, s.stageFlags, s.cellWidth, s.cellHeight, 1);
    // The list has room for a single cell, and GmSkFxHalfProc draws it as cell 0. If the texture
    // does not load, the list still exists, so the release works as usual.
    const uint32_t cell = FrImgListAlloc(slot.list);
    HGrTexture texture = GrTextureLoad(name, 16);
    if (texture) {
      FrImgListCopyTexture(slot.list, cell, texture, {0, 0}, 0, 0);
      // The pixels are in the list's own cell by now, so the handle to the source texture is given
      // up here.
      HandleClose(texture);
    }
    return;
  }
  slot.list = FrImgListLoad(s.format, s.stageOp, s.stageFlags, s.cellWidth, s.cellHeight, s.pageWidth,
                            s.pageHeight, name, s.cells);
}

// The last user closes the list. The pointer is cleared so that the check in GmSkFxListAcquire
// passes when the class is used again and drawing code finds null in place of a closed handle.
void GmSkFxListRelease(GmSkFxList which) {
  GmSkFxListSlot& slot = g_gmSkFxLists[which];
  EDASSERTMSG(slot.users && slot.list, "GmCtlSkImageEffect: a shared picture freed while absent");
  if (--slot.users) return;
  HandleClose(slot.list);
  slot.list = nullptr;
}

HFrameImageList GmSkFxListOf(GmSkFxList which) { return g_gmSkFxLists[which].list; }

// Draws a list cell over `rect` on content layer 0 (optionally tinted).
void GmSkFxDrawCell(FrId frame, const FrRect& rect, GmSkFxList which, uint32_t cell, uint32_t tint = 0) {
  // No list means nothing is drawn; the callers need no test of their own.
  HFrameImageList list = GmSkFxListOf(which);
  if (!list) return;
  HGrModel model = nullptr;
  // The model is asked for just when a tint is to be set on it. The handle that comes back is this
  // function's to close. A tint of 0 means untinted, so that value cannot be used as a colour.
  FrAddImageListCell(frame, &rect, list, cell, 0, tint ? &model : nullptr);
  if (model) {
    GrModelSetColor(model, tint);
    HandleClose(model);
  }
}

FrRect GmSkFxClient(uintptr_t p) {
  const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
  return rec->client;
}
// Bit n of the mask stands for content layer n. The 0x1 passed to FrInvalidateLayers by these
// effects asks for this same layer 0.
bool GmSkFxPaintsLayer0(uintptr_t p) { return reinterpret_cast<const FrPaintRec*>(p)->mask & 0x1; }

// A child that draws one cell of a shared list over its whole rectangle.
template <GmSkFxList kList, uint32_t kCell, uint32_t kTint = 0>
class GmSkFxPicture : public UiCtlInstance {
 public:
  // Each set of template arguments is a class of its own with its own first and last use. The two
  // small pictures therefore each hold a use of the same list, which is why the slots count users.
  // The message is passed on in every case.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) GmSkFxListAcquire(kList);
    if (msg->message == FR_MSG_CLASS_LAST_GONE) GmSkFxListRelease(kList);
    return FrCallNextProc(msg, p1, p2);
  }
  void OnPaint(uintptr_t p) override {
    if (GmSkFxPaintsLayer0(p)) GmSkFxDrawCell(frameId, GmSkFxClient(p), kList, kCell, kTint);
  }
};

// ---- Charge sweep and animated overlay ------------------------------------------------------------

class GmSkFxSweep : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) GmSkFxListAcquire(kGmSkFxListSweep);
    if (msg->message == FR_MSG_CLASS_LAST_GONE) GmSkFxListRelease(kGmSkFxListSweep);
    return FrCallNextProc(msg, p1, p2);
  }
  // The tick is listened to for the child's whole life, since the cell animation runs whether or
  // not a blink does.
  void OnAttach(uintptr_t) override {
    anim_ = GmSkCellAnimStart();
    FrListen(frameId, FR_BCAST_TICK);
  }
  void OnTick(uintptr_t p) override {
    const float t = reinterpret_cast<const FrTickRec*>(p)->smoothed;
    bool repaint = GmSkCellAnimTick(&anim_, t);
    // Uses |= and not ||, so the blink's timer runs on every tick; a short-circuit would skip it
    // whenever the cell changed and make the blink last too long.
    repaint |= GmSkBlinkTick(&blink_, t);
    if (repaint) FrInvalidateLayers(frameId, 0x1);
  }
  // The first message gives the filled fraction, the second the seconds until the charge ends.
  // Both pass the address of a float, which must not be null. A fraction outside 0-1 is clamped,
  // and an unchanged one causes no repaint.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GM_SKFX_SET) {
      const float f = std::clamp(*reinterpret_cast<const float*>(p), 0.0f, 1.0f);
      if (f != fraction_) {
        fraction_ = f;
        FrInvalidateLayers(frameId, 0x1);
      }
    } else if (message == GM_SKFX_SET2) {
      GmSkBlinkStart(&blink_, *reinterpret_cast<const float*>(p));
      // A restarted blink shows the fill at once, so it is repainted here without waiting for the
      // next toggle.
      FrInvalidateLayers(frameId, 0x1);
    }
    return 0;
  }
  void OnPaint(uintptr_t p) override {
    HFrameImageList list = GmSkFxListOf(kGmSkFxListSweep);
    if (!GmSkFxPaintsLayer0(p) || !list) return;
    const FrRect r = GmSkFxClient(p);
    // The filled band runs down from the visual top; below it the cell's top
    // texel row is stretched.
    const float h = blink_.hidden ? 0 : (r.y1 - r.y0) * fraction_;
    Vec2 size, origin;
    HGrMaterial material = FrImgListGetCell(list, anim_.cell, &size, &origin);
    // Frame y grows upward, so y1 is the visual top and this rectangle is what lies under the
    // filled band. At a fraction of 0.25 on a height of 64 the band covers the top 16 and this
    // covers the other 48. While the blink hides the fill it covers everything.
    const FrRect lower{r.x0, r.y0, r.x1, r.y1 - h};
    // A texture height of 0 makes every row sample the same texel row.
    FrAddSolidRect(frameId, &lower, material, Vec2{size.x, 0}, origin, 0, nullptr);
    if (h > 0) {
      const FrRect upper{r.x0, r.y1 - h, r.x1, r.y1};
      // The texture height shrinks with the band, so the art is cut off at the fraction and keeps
      // its scale instead of being squeezed into the band.
      FrAddSolidRect(frameId, &upper, material, Vec2{size.x, size.y * fraction_}, origin, 0, nullptr);
    }
    HandleClose(material);
  }

 private:
  // A sweep is full until its first fraction arrives.
  float fraction_ = 1.0f;
  GmSkCellAnim anim_{};
  GmSkBlink blink_;
};

// The same cell stepping as the sweep, without fraction or blink. It takes no messages: the icon
// shows or hides it as a whole.
class GmSkFxAnimated : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) GmSkFxListAcquire(kGmSkFxListAnimated);
    if (msg->message == FR_MSG_CLASS_LAST_GONE) GmSkFxListRelease(kGmSkFxListAnimated);
    return FrCallNextProc(msg, p1, p2);
  }
  void OnAttach(uintptr_t) override {
    anim_ = GmSkCellAnimStart();
    FrListen(frameId, FR_BCAST_TICK);
  }
  void OnTick(uintptr_t p) override {
    // Repaints just when the cell changes, at most 16 times a second, however fast the frames
    // come.
    if (GmSkCellAnimTick(&anim_, reinterpret_cast<const FrTickRec*>(p)->smoothed)) FrInvalidateLayers(frameId, 0x1);
  }
  void OnPaint(uintptr_t p) override {
    if (GmSkFxPaintsLayer0(p)) GmSkFxDrawCell(frameId, GmSkFxClient(p), kGmSkFxListAnimated, anim_.cell);
  }

 private:
  GmSkCellAnim anim_{};
};

// ---- Count-down bar ---------------------------------------------------------------------------------

constexpr uint32_t kGmSkFxBarMaximum = 10000;

// Draws nothing itself. It places a progress bar and turns each (remaining, duration) pair into a
// value and a rate; it listens to no tick, so the movement between messages is left to the bar.
class GmSkFxCountdown : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // The thin effect bar of icon timers: it takes the colour of message 81
    // (the large bar would take 81 for a flash and draw its plain magenta).
    bar_ = FrCreate(frameId, 256, 0, UiCtlProgressProc, 0, nullptr);
    // With 10000 steps one step is a hundredth of a percent. OnControl reads the maximum back from
    // the bar, so this is the one place that sets it.
    FrSendMsg(bar_, 74, kGmSkFxBarMaximum, 0);
    FrSendMsg(bar_, 72, 0, 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    const float w = s[0], h = s[1];
    const float unit = FrGetPixelUnit();
    const float width = 0.85f * w;
    const float height = FrGetPreferredSize(bar_, Vec2{width, 0}).y;
    // The gap above the bar is 4 percent of the height, rounded up to whole pixels: a height of 56
    // with a unit of 1 gives 2.24 and so 3. The bar takes 85 percent of the width, centred, and
    // sits at the top because y grows upward.
    const float top = std::ceil(h * 0.04f / unit) * unit;
    FrSetRect(bar_, Vec2{(w - width) / 2, h - top - height}, Vec2{width, height});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GM_SKFX_SET) {
      FrSendMsg(bar_, 81, p, 0);
    } else if (message == GM_SKFX_SET2) {
      const auto* pair = reinterpret_cast<const GmSkTimePair*>(p);
      const uint32_t current = CtlGetMsg(bar_, 70, 0, 0), maximum = CtlGetMsg(bar_, 71, 0, 0);
      const GmSkCountdown next = GmSkCountdownOf(pair->remaining, pair->duration, maximum);
      // Message 80 goes out before the value, and just when the bar is to rise, as from 2500 to
      // 8000; a falling or equal value is set without it.
      if (current < next.value) FrSendMsg(bar_, 80, 0, 0);
      FrSendMsg(bar_, 72, next.value, 0);
      // The rate goes by address and the record is a local, so the bar has to read it during the
      // send.
      FrSendMsg(bar_, 73, reinterpret_cast<uintptr_t>(&next.rate), 0);
    }
    return 0;
  }

 private:
  FrId bar_ = 0;
};

// ---- Key label -----------------------------------------------------------------------------------

class GmSkFxKey : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) GmSkFxListAcquire(kGmSkFxListKey);
    if (msg->message == FR_MSG_CLASS_LAST_GONE) GmSkFxListRelease(kGmSkFxListKey);
    return FrCallNextProc(msg, p1, p2);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GM_SKFX_SET) return 0;
    EDASSERTMSG(p <= GM_SK_KEY_NONE, "GmCtlSkImage: a key index above 117");
    // The key index comes in the parameter itself, not through a pointer. Sending the same key
    // again costs no repaint.
    if (p != key_) {
      key_ = static_cast<uint32_t>(p);
      FrInvalidateLayers(frameId, 0x1);
    }
    return 0;
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // The label wants to be 24 x 24 and takes less when less is offered. Zero or a negative size
    // counts as no limit: an offer of 16 x 0 is answered with 16 x 24.
    auto capped = [](float offered) { return offered > 0 ? std::min(offered, 24.0f) : 24.0f; };
    *rec->answer = Vec2{capped(rec->availWidth), capped(rec->availHeight)};
  }
  void OnPaint(uintptr_t p) override {
    // A negative cell leaves the label blank. That is also the state before the first message, as
    // the key starts at 117.
    const int32_t cell = GmSkKeyCell(key_);
    if (GmSkFxPaintsLayer0(p) && cell >= 0)
      GmSkFxDrawCell(frameId, GmSkFxClient(p), kGmSkFxListKey, static_cast<uint32_t>(cell));
  }

 private:
  uint32_t key_ = GM_SK_KEY_NONE;
};

// ---- Download placeholder -----------------------------------------------------------------------

constexpr float kGmSkFxPlaceholderCheck = 1.0f;
constexpr float kGmSkFxPlaceholderFade = 1.5f;

// Stands in for a picture whose file is still to arrive. It looks for the file once a second and,
// when it is there, fades itself out; the icon has nothing to send it.
class GmSkFxPlaceholder : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) GmSkFxListAcquire(kGmSkFxListPlaceholder);
    if (msg->message == FR_MSG_CLASS_LAST_GONE) GmSkFxListRelease(kGmSkFxListPlaceholder);
    return FrCallNextProc(msg, p1, p2);
  }
  void OnAttach(uintptr_t p) override {
    // The file id comes as the creation parameter and stays the same for the child's life.
    file_ = static_cast<uint32_t>(CtlCreationDatum(p));
    EDASSERTMSG(file_, "GmCtlSkImage: a placeholder without a file id");
    FrSetTimer(frameId, 0, kGmSkFxPlaceholderCheck);
  }
  void OnTimer(uintptr_t p) override {
    if (reinterpret_cast<const FrTimerRec*>(p)->id != 0) return;
    // When the file has arrived no new timer is set, so the polling ends with the start of the
    // fade. A miss sets the timer again for another second.
    if (FileArchiveHasStream(nullptr, file_, 0))
      FrFadeTo(frameId, FR_FADE_RELEASE, 1, 0, kGmSkFxPlaceholderFade);
    else
      FrSetTimer(frameId, 0, kGmSkFxPlaceholderCheck);
  }
  void OnPaint(uintptr_t p) override {
    if (GmSkFxPaintsLayer0(p)) GmSkFxDrawCell(frameId, GmSkFxClient(p), kGmSkFxListPlaceholder, 0);
  }

 private:
  uint32_t file_ = 0;
};

// ---- Recharge clock -------------------------------------------------------------------------------

class GmSkFxClock : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    GmClockInit(&clock_, 0);
    // Builds the picture of the unset clock, so painting before the first message has a model to
    // look at.
    Rebuild();
  }
  void OnDetach() override {
    if (model_) HandleClose(model_);
    GmClockDestroy(&clock_);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GM_SKFX_SET) return 0;
    const auto* pair = reinterpret_cast<const GmSkTimePair*>(p);
    // The clock counts up, so it is given the elapsed time: (3, 10) starts it at 7 of 10. The tick
    // is listened to from here on, and OnTick drops it when the time is up.
    GmClockSet(&clock_, GmSkClockElapsed(pair->remaining, pair->duration), pair->duration);
    Rebuild();
    FrListen(frameId, FR_BCAST_TICK);
    return 0;
  }
  void OnTick(uintptr_t p) override {
    const bool left = GmClockAdvance(&clock_, reinterpret_cast<const FrTickRec*>(p)->smoothed);
    // Rebuilt before the test, so the finished clock is drawn too. The parent is told last, after
    // the tick is dropped, and no member is used after that.
    Rebuild();
    if (left) return;
    FrUnlisten(frameId, FR_BCAST_TICK);
    FrNotifyParent(frameId, GM_SKFX_CLOCK_DONE, 0, 0);
  }
  void OnPaint(uintptr_t p) override {
    if (!GmSkFxPaintsLayer0(p) || !model_) return;
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    // The model is built over the unit square and stretched to the frame here, so a change of size
    // needs no rebuild. The matrix is reset first because the scale would otherwise multiply what
    // was left on the stack.
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransScale(GR_STACK_OBJECT, Vec3{rec->width, rec->height, 1});
    GrModelSetTransform(model_, 0);
    FrAddModels(frameId, 1, &model_, 0);
  }

 private:
  // Each rebuild makes a new model, so the old handle is closed first; without that every tick
  // would leak one.
  void Rebuild() {
    if (model_) HandleClose(model_);
    model_ = GmClockDraw(&clock_, FrRect{0, 0, 1.0f, 1.0f});
    FrInvalidateLayers(frameId, 0x1);
  }
  GmClock clock_{};
  HGrModel model_ = nullptr;
};

// ---- Requirement badges --------------------------------------------------------------------------

constexpr uint32_t kGmSkFxKindCells[6] = {3, 0, 1, 2, 4, 5};
// Maps a badge value to its cell in the sheet: weapon 2 is drawn from cell 4. The "none" values (9
// here, 6 for the kind) lie just past their tables and are tested before the lookup.
constexpr uint32_t kGmSkFxWeaponCells[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
constexpr uint32_t kGmSkFxTargetCells[5] = {3, 0, 1, 2, 4};

// Keeps the last badges it was given and draws them in two layers: the unmet picture on layer 0
// and the small badges on layer 5. The icon works the values out; this class compares, stores and
// draws.
class GmSkFxBadges : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    static constexpr GmSkFxList kLists[4] = {kGmSkFxListKind, kGmSkFxListTarget, kGmSkFxListWeapon,
                                             kGmSkFxListUnmet};
    for (GmSkFxList list : kLists) {
      if (msg->message == FR_MSG_CLASS_FIRST_USE) GmSkFxListAcquire(list);
      if (msg->message == FR_MSG_CLASS_LAST_GONE) GmSkFxListRelease(list);
    }
    return FrCallNextProc(msg, p1, p2);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    // For this child the first message is a question, not a setting. The answer goes both to the
    // caller's variable, which must exist, and into the return value.
    if (message == GM_SKFX_SET) {
      *reinterpret_cast<uint32_t*>(r) = badges_.unmet;
      return badges_.unmet;
    }
    if (message != GM_SKFX_SET2) return 0;
    const auto* rec = reinterpret_cast<const GmSkBadgesRec*>(p);
    EDASSERTMSG(rec->weapon <= GM_SK_WEAPON_NONE, "GmCtlSkImage: a weapon badge above 9");
    const GmSkBadges next{rec->kind, rec->target, rec->weapon, rec->unmet != 0};
    // The result tells the sender whether anything changed: 0 for the same badges, 1 for new ones.
    // The whole frame is invalidated then, since both layers depend on the record.
    if (next == badges_) return 0;
    badges_ = next;
    FrInvalidate(frameId);
    return 1;
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    const FrRect r = rec->client;
    EDASSERTMSG(r.x0 <= r.x1 && r.y0 <= r.y1, "GmCtlSkImage: an unordered badge rectangle");
    if (badges_.unmet && (rec->mask & 0x1)) GmSkFxDrawCell(frameId, r, kGmSkFxListUnmet, 0);
    // Bit 0x20 is layer 5, the layer that Draw adds to. The two layers can be painted separately,
    // so each is tested on its own.
    if (!(rec->mask & 0x20)) return;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Frame y grows upward: the icon's bottom is y0.
    if (badges_.kind < GM_SK_KIND_NONE) {
      // The bottom right corner, 4/7 of each side: on a 56 x 56 icon this is 32 x 32, the size of
      // the sheet's cell.
      const FrRect at{r.x1 - w * 4 / 7, r.y0, r.x1, r.y0 + h * 4 / 7};
      Draw(at, kGmSkFxListKind, kGmSkFxKindCells[badges_.kind]);
    }
    // Weapon and target badges share the bottom left corner, so a weapon requirement hides the
    // target's. On a 56 x 56 icon the weapon's rectangle is 21 x 64, its cell size, and so rises 8
    // above the icon.
    if (badges_.weapon < GM_SK_WEAPON_NONE) {
      const FrRect at{r.x0, r.y0, r.x0 + w * 0.375f, r.y0 + h * 8 / 7};
      Draw(at, kGmSkFxListWeapon, kGmSkFxWeaponCells[badges_.weapon]);
    } else if (badges_.target != GM_SK_TARGET_NONE) {
      EDASSERTMSG(badges_.target < 5, "GmCtlSkImage: a target badge above 4");
      const FrRect at{r.x0, r.y0, r.x0 + w * 4 / 7, r.y0 + h * 4 / 7};
      Draw(at, kGmSkFxListTarget, kGmSkFxTargetCells[badges_.target]);
    }
  }

 private:
  void Draw(const FrRect& at, GmSkFxList which, uint32_t cell) {
    HFrameImageList list = GmSkFxListOf(which);
    if (list) FrAddImageListCell(frameId, &at, list, cell, 5, nullptr);
  }
  // Until the first record arrives there are no small badges, but the skill counts as unmet, both
  // in the picture and in the answer to the query.
  GmSkBadges badges_{GM_SK_KIND_NONE, GM_SK_TARGET_NONE, GM_SK_WEAPON_NONE, true};
};

}  // namespace

uint32_t GmSkFxSmall3Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxPicture<kGmSkFxListSmall, 3>>(msg, p1, p2);
}
uint32_t GmSkFxSmall1Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxPicture<kGmSkFxListSmall, 1>>(msg, p1, p2);
}
uint32_t GmSkFxSweepProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxSweep>(msg, p1, p2);
}
uint32_t GmSkFxCountdownProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxCountdown>(msg, p1, p2);
}
uint32_t GmSkFxHalfProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The tint leaves the colours as they are and sets the top byte to 0x80, about half, which makes
  // the picture half transparent.
  return UiCtlInstanceProc<GmSkFxPicture<kGmSkFxListHalf, 0, 0x80FFFFFFu>>(msg, p1, p2);
}
uint32_t GmSkFxPicture5Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxPicture<kGmSkFxListPicture5, 0>>(msg, p1, p2);
}
uint32_t GmSkFxKeyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxKey>(msg, p1, p2);
}
uint32_t GmSkFxPlaceholderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxPlaceholder>(msg, p1, p2);
}
uint32_t GmSkFxPicture8Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxPicture<kGmSkFxListPicture8, 0>>(msg, p1, p2);
}
uint32_t GmSkFxAnimatedProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxAnimated>(msg, p1, p2);
}
uint32_t GmSkFxHighlightProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxPicture<kGmSkFxListHighlight, 0>>(msg, p1, p2);
}
uint32_t GmSkFxClockProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxClock>(msg, p1, p2);
}
uint32_t GmSkFxBadgesProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxBadges>(msg, p1, p2);
}
uint32_t GmSkFxPicture14Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFxPicture<kGmSkFxListPicture14, 0>>(msg, p1, p2);
}
