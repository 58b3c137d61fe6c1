// The mission progress window: one labelled bar per progress item the map
// announces, faded in and out, lined up along the screen edge nearest to the
// window. On one map the bars glide to a new value instead of jumping.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Hud/GmMissionApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>
#include <cmath>

// Shows progress items through three nested controls: the window makes an item for each announced
// id, the item makes a label and a bar, and the bar drives an inner progress control. The id
// travels down as a pointer at creation and is copied on attach; after that the item and the bar
// each read the record by id when a change event names it. Orientation also travels down: the
// window's shape decides it during layout, and it has to arrive before sizes are asked for. The
// free functions hold the spring and placement arithmetic.
GmProgressSpring GmProgressSpringStep(GmProgressSpring s, float target, float seconds) {
  const float omega = 2.0f / GM_PROGRESS_SPRING_TIME;
  const float x = omega * seconds;
  // This approximates exp(-x) by the reciprocal of a cubic; for x >= 0 the divisor is at least 1,
  // so a long frame cannot make the step blow up. From rest at 0 towards 1 with 0.25 s: omega = 4,
  // x = 1, e = 0.375, d = k = -1, which gives shown 0.25 and velocity 1.5.
  const float e = 1.0f / (1.0f + x + x * x / 2 + x * x * x / 6);
  const float d = s.shown - target;
  const float k = (s.velocity + omega * d) * seconds;
  return {target + (d + k) * e, (s.velocity - omega * k) * e};
}

// With y up, true means that the rectangle's centre is below its parent's middle; an exactly
// centred one gives false. For y = 100, h = 50 and a parent height of 600, 300 > 125 holds.
bool GmProgressUpperHalf(float y, float h, float parentH) { return parentH / 2 > y + h / 2; }
bool GmProgressLeftHalf(float x, float w, float parentW) { return parentW / 2 > x + w / 2; }

// The variable run is the edge where the next item starts, moving away from the chosen side. In a
// portrait window 200 wide that keeps right, two items 16 wide land at x = 184 and 166, 2 apart;
// in a landscape one with upper set, two items 30 high land at y = 0 and 33, 3 apart. Sizes are
// taken as given: nothing is shrunk or wrapped to fit.
void GmProgressArrange(Vec2 size, bool upper, bool left, uint32_t count, const Vec2* sizes, Vec2* pos) {
  const float w = size.x, h = size.y;
  float run = 0;
  if (h >= w) {
    run = left ? 0 : w;
    for (uint32_t i = 0; i < count; ++i) {
      const Vec2 s = sizes[i];
      const float y = upper ? 0 : h - s.y;
      if (left) {
        pos[i] = {run, y};
        run += s.x + 2;
      } else {
        pos[i] = {run - s.x, y};
        run -= s.x + 2;
      }
    }
    return;
  }
  run = upper ? 0 : h;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec2 s = sizes[i];
    const float x = left ? 0 : w - s.x;
    if (upper) {
      pos[i] = {x, run};
      run += s.y + 3;
    } else {
      pos[i] = {x, run - s.y};
      run -= s.y + 3;
    }
  }
}

namespace {

constexpr uint32_t kGmProgressItemStyle = 0x100, kGmProgressBarStyle = 0x300, kGmProgressLabelStyle = 0x80300;
constexpr uint32_t kGmProgressInnerStyle = 0x80;
constexpr uint32_t kGmProgressMsgFrame = 80, kGmProgressMsgFill = 81, kGmProgressMsgPips = 82;
// Placement codes: the label against the top on the left, its height taken
// off; the bar filling what is left.
constexpr uint32_t kGmProgressPlaceLabel = FR_PLACE_MAX_Y | FR_PLACE_MIN_X | FR_PLACE_USE_Y;
constexpr uint32_t kGmProgressPlaceBar = FR_PLACE_FILL_X | FR_PLACE_FILL_Y;
// Tool-tip alignments: the tip's lower-left at the item's upper-right, or
// its lower-right at the item's upper-left.
constexpr uint32_t kGmProgressTipRight = 12, kGmProgressTipLeft = 10;
constexpr uint32_t kGmProgressArtBorder = 32, kGmProgressArtLayer = 7;
constexpr uint32_t kGmProgressArtOp = 7, kGmProgressArtFlags = 26;

// The label's margins.
constexpr FrProc kGmProgressLabelMargins = GmMissionMarginsProc<5, 2, 5, 5>;

// Reads an item; an item the client no longer has is logged once per frame that asks.
bool GmProgressRead(uint32_t id, MsCliProgressRecord* out, bool* logged, const char* who) {
  // On failure the caller must leave its display alone. The logged flag belongs to the caller, so
  // a gliding bar that asks on each tick does not flood the log.
  if (GmMissionPeersGet().ProgressItem(id, out)) return true;
  if (!*logged) LogMsg(2, "%s: progress item %u is not known, skipped", who, id);
  *logged = true;
  return false;
}

uint32_t GmProgressOrientation(uintptr_t p) {
  EDASSERTMSG(p <= 1, "GmProgress: an orientation above 1");
  return uint32_t(p);
}

class GmProgressBar : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* id = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p));
    EDASSERTMSG(id, "GmProgressBar: made without its item");
    // The datum points into the creator's memory, at a local variable of the window's OnControl,
    // so the id is copied and the pointer is not kept.
    id_ = *id;
    FrListen(frameId, GameEvtMissionProgressChanged::kNumber);
    const FrId bar = FrCreate(frameId, kGmProgressInnerStyle, 0, UiCtlProgressMissionProc, 0, nullptr);
    // The inner control works in whole numbers, so fractions are scaled by 2048: a fill of 0.25 is
    // sent as 512 of 2048.
    CtlSendMsg(bar, 74, uint32_t(GM_PROGRESS_BAR_SCALE));
    gliding_ = GmMissionPeersGet().MapId() == GM_PROGRESS_SPRING_MAP;
    // Only gliding bars need the tick. Their spring starts at 0, so the first Refresh shows an
    // empty bar and stores the target it will glide to.
    if (gliding_) FrListen(frameId, FR_BCAST_TICK);
    Refresh();
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = orientation_ == 0
                       ? Vec2{std::max(rec->availWidth, GM_PROGRESS_BAR_LENGTH), GM_PROGRESS_BAR_THICKNESS}
                       : Vec2{GM_PROGRESS_BAR_THICKNESS, std::max(rec->availHeight, GM_PROGRESS_BAR_LENGTH)};
  }

  void OnTick(uintptr_t p) override {
    if (!gliding_) return;
    // The step heads for the target stored by the previous Refresh; the Refresh below then sends
    // the new position and reads the item again.
    spring_ = GmProgressSpringStep(spring_, target_, reinterpret_cast<const FrTickRec*>(p)->smoothed);
    Refresh();
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    if (message == GM_PROGRESS_MSG_ORIENTATION) {
      const uint32_t orientation = GmProgressOrientation(p1);
      // The window sends the orientation on each layout, so an unchanged one must not refresh the
      // placement again.
      if (orientation == orientation_) return 0;
      orientation_ = orientation;
      FrRefreshPlacement(frameId);
    } else if (message == GameEvtMissionProgressChanged::kNumber &&
               GameEvtValueOf<GameEvtMissionProgressChanged>(p1) == id_) {
      Refresh();
    }
    return 0;
  }

 private:
  void Refresh() {
    MsCliProgressRecord item{};
    const FrId bar = FrGetChild(frameId, 0);
    if (!bar || !GmProgressRead(id_, &item, &logged_, "GmProgressBar")) return;
    if (gliding_) {
      target_ = item.fill;
      // A negative value would wrap when converted to unsigned, so it is raised to 0 first; the
      // same holds for the direct fill below.
      CtlSendMsg(bar, 72, uint32_t(std::lround(std::max(spring_.shown, 0.0f) * GM_PROGRESS_BAR_SCALE)));
    } else {
      CtlSendMsg(bar, 72, uint32_t(std::lround(std::max(item.fill, 0.0f) * GM_PROGRESS_BAR_SCALE)));
      // The rate is scaled like the fill and passed by the address of a local, valid for this call
      // only. A gliding bar gets no rate, since the spring supplies its movement.
      float rate = item.rate * GM_PROGRESS_BAR_SCALE;
      CtlSendMsg(bar, 73, reinterpret_cast<uintptr_t>(&rate));
    }
    CtlSendMsg(bar, kGmProgressMsgPips, uint32_t(item.style));
    CtlSendMsg(bar, kGmProgressMsgFill, item.values[0]);
    CtlSendMsg(bar, kGmProgressMsgFrame, item.values[1]);
  }

  uint32_t id_ = 0;
  uint32_t orientation_ = 0;
  bool gliding_ = false, logged_ = false;
  float target_ = 0;
  GmProgressSpring spring_{0, 0};
};

class GmProgressItem : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* id = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p));
    EDASSERTMSG(id, "GmProgressItem: made without its item");
    id_ = *id;
    const FrId bar = FrCreate(frameId, kGmProgressBarStyle, GM_PROGRESS_CHILD_BAR, GmProgressBarProc,
                              reinterpret_cast<uintptr_t>(id), nullptr);
    const FrId label = FrCreate(frameId, kGmProgressLabelStyle, GM_PROGRESS_CHILD_LABEL, CtlTextProc, 0, nullptr);
    FrAddHandler(label, kGmProgressLabelMargins, 0);
    // The pointer passes through the bar and the label to the item, whose tip it shows.
    for (FrId child : {bar, label}) FrSetMouseMask(child, 0, ~0u);
    Tip();
    Texts();
    FrListen(frameId, GameEvtMissionProgressChanged::kNumber);
  }

  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    if (!(paint->mask & 1u)) return;
    const FrRect rect{0, 0, paint->width, paint->height};
    wchar name[FILE_NAME_CHARS];
    FileIdToName(GM_PROGRESS_ITEM_ART, name);
    const uint32_t size[2] = {kGmProgressArtBorder, kGmProgressArtBorder};
    FrAddNineGrid(frameId, &rect, name, size, kGmProgressArtOp, kGmProgressArtFlags, kGmProgressArtLayer, nullptr);
  }

  void OnPlaced(uintptr_t) override {
    Vec2 size{0, 0};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    // The side is judged on the whole screen, not within the parent window: the item's origin is
    // mapped to frame 0 and compared with that frame's size. An item on the left half opens its
    // tip to the right and the other way round.
    const Vec2 screen = FrMapPoint(frameId, Vec2{0, 0}, 0);
    Vec2 root{0, 0};
    FrGetGeometry(0, nullptr, &root, nullptr, nullptr);
    const bool left = GmProgressLeftHalf(screen.x, size.x, root.x);
    if (left == left_) return;
    left_ = left;
    Tip();
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect rect{0, 0, size[0], size[1]};
    const FrId label = FrGetChild(frameId, GM_PROGRESS_CHILD_LABEL);
    // The label goes first because placing it takes its height off rect, and the bar then fills
    // the rest. In orientation 1 the label is hidden, so the bar gets the full rectangle.
    if (orientation_ == 0 && label) FrPlaceInRect(label, kGmProgressPlaceLabel, &rect, nullptr);
    if (const FrId bar = FrGetChild(frameId, GM_PROGRESS_CHILD_BAR))
      FrPlaceInRect(bar, kGmProgressPlaceBar, &rect, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const FrId bar = FrGetChild(frameId, GM_PROGRESS_CHILD_BAR);
    const FrId label = FrGetChild(frameId, GM_PROGRESS_CHILD_LABEL);
    if (orientation_ == 0) {
      // Both parts are measured at the full width and their heights added: a label 20 high over a
      // bar of 16 asks for 36.
      const float labelHeight = label ? FrGetPreferredSize(label, Vec2{rec->availWidth, 0}).y : 0;
      const float barHeight = bar ? FrGetPreferredSize(bar, Vec2{rec->availWidth, 0}).y : 0;
      *rec->answer = Vec2{rec->availWidth, labelHeight + barHeight};
    } else {
      const float barWidth = bar ? FrGetPreferredSize(bar, Vec2{0, rec->availHeight}).x : 0;
      *rec->answer = Vec2{barWidth, rec->availHeight};
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    if (message == GM_PROGRESS_MSG_ORIENTATION) {
      orientation_ = GmProgressOrientation(p1);
      // The bar has to learn the orientation at once, because the window asks for the item's
      // preferred size right after this message and that size comes from the bar.
      if (const FrId bar = FrGetChild(frameId, GM_PROGRESS_CHILD_BAR)) FrSendMsg(bar, message, p1, 0);
      if (const FrId label = FrGetChild(frameId, GM_PROGRESS_CHILD_LABEL)) FrShow(label, orientation_ == 0);
      FrRequestLayout(frameId);
    } else if (message == GameEvtMissionProgressChanged::kNumber &&
               GameEvtValueOf<GameEvtMissionProgressChanged>(p1) == id_) {
      Texts();
    }
    return 0;
  }

 private:
  void Tip() {
    FrSetTooltipPlacement(frameId, left_ ? kGmProgressTipRight : kGmProgressTipLeft,
                          left_ ? kGmProgressTipLeft : kGmProgressTipRight, Vec2{0, 0});
  }

  void Texts() {
    MsCliProgressRecord item{};
    if (!GmProgressRead(id_, &item, &logged_, "GmProgressItem")) return;
    const bool named = item.text1 && item.text1[0];
    if (!named && !namelessLogged_) {
      namelessLogged_ = true;
      LogMsg(2, "GmProgressItem: progress item %u has no name, labelled empty", id_);
    }
    if (const FrId label = FrGetChild(frameId, GM_PROGRESS_CHILD_LABEL)) CtlTextSetText(label, named ? item.text1 : u"");
    // The old tip is cleared first, so an item whose second text has become empty is left without
    // one.
    FrClearTooltip(frameId);
    if (item.text2 && item.text2[0]) {
      uint32_t length = 0;
      while (item.text2[length]) ++length;
      // The size is in bytes and includes the terminating zero, which the loop above did not
      // count.
      FrSetTooltip(frameId, 0, UiTipProc, item.text2, (length + 1) * uint32_t(sizeof(wchar)));
    }
  }

  uint32_t id_ = 0;
  uint32_t orientation_ = 0;
  bool left_ = true;
  bool logged_ = false, namelessLogged_ = false;
};

class GmMissionProgress : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    FrListen(frameId, GameEvtMissionProgressAdded::kNumber);
    FrListen(frameId, GameEvtMissionProgressRemoved::kNumber);
  }

  void OnPlaced(uintptr_t p) override {
    const auto* placed = reinterpret_cast<const float*>(p);
    const bool upper = GmProgressUpperHalf(placed[1], placed[3], placed[5]);
    const bool left = GmProgressLeftHalf(placed[0], placed[2], placed[4]);
    if (upper == upper_ && left == left_) return;
    upper_ = upper, left_ = left;
    FrRequestLayout(frameId);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const Vec2 s{size[0], size[1]};
    const bool portrait = s.y >= s.x;
    // The local arrays bound the walk: at most 64 children are arranged in one layout.
    constexpr uint32_t kMost = 64;
    FrId items[kMost];
    Vec2 sizes[kMost]{}, pos[kMost];
    uint32_t count = 0;
    for (FrId c = FrGetRelative(frameId, 1, 0); c && count < kMost; c = FrGetRelative(frameId, 5, c)) {
      // A child being destroyed is left out, so the remaining items close up instead of keeping
      // its place free.
      if (FrIsDestroying(c)) continue;
      FrSendMsg(c, GM_PROGRESS_MSG_ORIENTATION, portrait ? 1 : 0, 0);
      items[count] = c;
      // The 0 leaves the direction of the row or stack open; the item answers with its own extent
      // there.
      sizes[count++] = FrGetPreferredSize(c, portrait ? Vec2{0, s.y} : Vec2{s.x, 0});
    }
    GmProgressArrange(s, upper_, left_, count, sizes, pos);
    for (uint32_t i = 0; i < count; ++i) FrSetRect(items[i], pos[i], sizes[i]);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = Vec2{rec->availWidth, rec->availHeight};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    if (message == GameEvtMissionProgressAdded::kNumber) {
      const uint32_t id = GameEvtValueOf<GameEvtMissionProgressAdded>(p1);
      // The item's id doubles as its child id, so a repeated announcement finds the existing item
      // and only fades it in.
      FrId item = FrGetChild(frameId, int32_t(id));
      if (!item) {
        item = FrCreate(frameId, kGmProgressItemStyle, int32_t(id), GmProgressItemProc,
                        reinterpret_cast<uintptr_t>(&id), nullptr);
        // A new item is made transparent before the fade starts, so it does not flash up at full
        // opacity.
        FrSetOpacity(item, 0);
        FrRequestLayout(frameId);
      }
      FrFadeTo(item, 0, 0, 1, GM_PROGRESS_FADE_IN);
    } else if (message == GameEvtMissionProgressRemoved::kNumber) {
      // A removal for an id without a child is ignored. Otherwise the item fades from 1 to 0 under
      // the release flag instead of vanishing at once.
      if (const FrId item = FrGetChild(frameId, int32_t(GameEvtValueOf<GameEvtMissionProgressRemoved>(p1))))
        FrFadeTo(item, FR_FADE_RELEASE, 1, 0, GM_PROGRESS_FADE_OUT);
    }
    return 0;
  }

 private:
  bool upper_ = false, left_ = false;
};

}  // namespace

uint32_t GmMissionProgressProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmMissionProgress>(msg, p1, p2);
}
uint32_t GmProgressItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmProgressItem>(msg, p1, p2);
}
uint32_t GmProgressBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmProgressBar>(msg, p1, p2);
}
