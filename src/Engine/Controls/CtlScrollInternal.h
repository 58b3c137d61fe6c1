#pragma once
// The scroll bar's object and the steps of its procedure, for the control's
// own file and its tests.
#include "Engine/Controls/CtlApi.h"

#include <cstdint>

// A smooth scroll in progress: the amount to spread and the time spent on it.
struct CtlScrollSmooth {
  int32_t amount;
  float elapsed;  // seconds, at most CTL_SCROLL_SMOOTH_SECONDS
};
constexpr float CTL_SCROLL_SMOOTH_SECONDS = 0.25f;

// Where the parts lie along the axis for the bar's current size, page,
// position and range.
struct CtlScrollGeometry {
  float forward;    // inner edge of the forward arrow
  float back;       // inner edge of the back arrow
  float thumb;      // thumb length
  float perUnit;    // units of track per position unit; 0 when the thumb fills the track
  float thumbNear;  // thumb edge facing the back arrow
  float thumbFar;
};

// The vertical bar; its back end is the top. The geometry operations are
// virtual so that the horizontal bar can lay the same parts along x.
class CScrollBar {
 public:
  explicit CScrollBar(FrId frame, uint32_t axis = 1) : frame(frame), axis(axis) {}
  virtual ~CScrollBar();
  CScrollBar(const CScrollBar&) = delete;
  CScrollBar& operator=(const CScrollBar&) = delete;

  virtual FrRect ForwardArrowRect(float edge) const;
  virtual FrRect BackArrowRect(float edge) const;
  virtual FrRect BandRect(float c1, float c2) const;
  virtual bool Precedes(float a, float b) const;  // a lies on the back side of b
  virtual float ForwardArrowEdge() const;
  virtual float BackArrowEdge(float forwardEdge) const;
  virtual float ThumbFarEdge(float nearEdge, float length) const;
  virtual float ThumbNearEdge(float backEdge, float forwardEdge, float perUnit, float length) const;

  float Length() const { return axis ? height : width; }
  bool Reversed() const { return FrTestStyle(frame, CTL_SCROLL_REVERSED) != 0; }
  CtlScrollRange Range() const { return {minimum, maximum}; }

  uint32_t pressed = CTL_SCROLL_PART_NONE;
  FrId frame;
  float width = 0, height = 0;  // from the last paint
  float mouse = 0;              // along the axis, while the left button is down
  uint32_t page = 0;
  int32_t position = 0;
  int32_t minimum = 0, maximum = 0;
  uint32_t axis;  // 1 vertical, 0 horizontal
  CtlScrollSmooth* smooth = nullptr;
  float grab = 0;  // from the thumb's near edge to where it was grabbed
};

// The horizontal bar (style 0x2000); its back end is the left.
class CScrollBarHorz : public CScrollBar {
 public:
  explicit CScrollBarHorz(FrId frame) : CScrollBar(frame, 0) {}

  FrRect ForwardArrowRect(float edge) const override;
  FrRect BackArrowRect(float edge) const override;
  FrRect BandRect(float c1, float c2) const override;
  bool Precedes(float a, float b) const override;
  float ForwardArrowEdge() const override;
  float BackArrowEdge(float forwardEdge) const override;
  float ThumbFarEdge(float nearEdge, float length) const override;
  float ThumbNearEdge(float backEdge, float forwardEdge, float perUnit, float length) const override;
};

// The metrics a skin answered to message 70; zero fields mean the defaults.
CtlScrollMetrics CtlScrollQueryMetrics(const CScrollBar* bar);
// The arrow length before it is limited to half the bar.
float CtlScrollArrowLength(const CScrollBar* bar);
// Thumb length and track units per position unit between the two arrow edges.
void CtlScrollThumbMetrics(const CScrollBar* bar, float forwardEdge, float backEdge, float* length, float* perUnit);
CtlScrollGeometry CtlScrollGetGeometry(const CScrollBar* bar);
// The part under a coordinate along the axis; on the thumb the grab offset is stored.
uint32_t CtlScrollHitTest(CScrollBar* bar, float coord);
// The clamped position that a thumb grabbed at the stored offset would show
// with its grab point at `coord`.
int32_t CtlScrollPosFromCoord(const CScrollBar* bar, float coord, const CtlScrollGeometry& g);
// One step of the pressed arrow or track part while the mouse stays on it.
void CtlScrollRepeatStep(CScrollBar* bar);
