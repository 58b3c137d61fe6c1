#pragma once
// World-attached labels: small frames the game view creates as its own
// children (frame layer -7) that hang over an agent and follow its screen
// point every frame. Name plates and party markers are attachments: once per
// frame the avoidance pass places them all and stacks overlapping ones
// upwards, lowest first, so that none covers another.
//
// A label procedure builds its object on message 9 from the creation record
// and frees it on message 11; messages it does not take go to
// AtLabelHandleMessage (background, hit test, press, hover).
#include "Base/rtl/HashApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
  AT_FLAG_BACKGROUND = 0x1,  // draw the common background
  AT_FLAG_DARK = 0x2,        // the background is the darker one
  AT_FLAG_HIDDEN = 0x4,      // off screen, behind the camera, or no view
  AT_FLAG_SHORTEN = 0x8,     // speech bubble: shorten the text
  AT_FLAG_CLICKABLE = 0x10,
  AT_FLAG_ABOVE_HEAD = 0x20,      // anchor 12 units above the head
  AT_FLAG_UPPER_BODY = 0x40,      // anchor at three quarters of the height plus 12
  AT_FLAG_MARKER = 0x80,          // name plate: the marker; speech bubble: timed
};

// The frame layer the game view gives its labels.
constexpr int32_t AT_FRAME_LAYER = -7;

class AtLabel {
 public:
  AtLabel() = default;
  virtual ~AtLabel() = default;
  AtLabel(const AtLabel&) = delete;
  AtLabel& operator=(const AtLabel&) = delete;

  // Places the frame for this frame (position and rectangle; the frame itself
  // moves when Apply runs); 1 when it is on screen.
  virtual uint32_t Update();
  virtual void Destroy() { delete this; }

  // Moves the frame to the position when it changed since the last time.
  void Apply();

  uint32_t agent = 0;
  Vec2 position{0, 0};  // lower-left corner, in the parent's coordinates
  FrRect rect{0, 0, 0, 0};
  Vec2 anchor{0, 0};  // the agent's projected point
  uint32_t flags = 0;
  FrId frame = 0;
  Vec2 offset{0, 0};  // added to the rectangle around the anchor
  float scale = 1.0f;
  uint32_t kind = 2;
  uint32_t value = 0;

 private:
  bool applied_ = false;
  Vec2 appliedPos_{0, 0};
};

// A label in the overlap avoidance: keyed by its frame in the module's
// table, listed in creation order, and in one of the two avoidance lists
// while it is on screen.
class AtAttachment;
// The links of an attachment, apart so that the lists can find them by offset.
struct AtAttachLinks {
  HashLink table{};  // hash, creation-order list, bucket
  ListLink avoid{};
  AtAttachment* owner = nullptr;
};

class AtAttachment : public AtLabel {
 public:
  explicit AtAttachment(FrId labelFrame);  // AtAttachmentInit
  ~AtAttachment() override;

  FrId key = 0;
  AtAttachLinks links;
};

// ---- Module ------------------------------------------------------------------
// The game view starts the labels when it is created and stops them when it
// goes; the stop destroys every attachment left.
void AtInitialize();
void AtShutdown();
// Once per frame, from the game view's update: AtAvoidRelax.
void AtAvoidUpdate();
void AtAvoidRelax();
// The width the labels keep within (the game view's); the root's until set.
void AtSetViewWidth(float width);
float AtGetViewWidth();

// The shared handler of every label procedure for the messages it does not
// take itself; goes on down the frame's handlers.
uint32_t AtLabelHandleMessage(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, AtLabel* label);

// The attachment of a label frame; null when none.
AtAttachment* AtFindAttachment(FrId frame);
uint32_t AtAttachmentCount();
// The labels on screen after the last pass, lowest first.
std::vector<AtAttachment*> AtAvoidOrder();
// The party image list (null outside AtInitialize ... AtShutdown).
HFrameImageList AtPartyImageList();

// ---- Label procedures ----------------------------------------------------------
// Name plate: creation datum a GameEvtAvLabelRec* (Client/Event/GameEventApi.h),
// the record of the event that shows an agent's label; message
// AT_NAME_MSG_UPDATE carries a new one.
constexpr uint32_t AT_NAME_MSG_UPDATE = 0x1000001C;
uint32_t AtNameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Party marker: creation datum an AtPartyRec*.
struct AtPartyRec {
  uint32_t player;  // the player number
  uint32_t kind;    // 0 and 1: the party-member control; higher: the number and icon
  uint32_t colour;  // 0xAARRGGBB
};
uint32_t AtPartyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Speech bubbles ----------------------------------------------------------------
// What an agent says, in white text on a bubble whose tail points at the
// agent; an attachment hung above the head. Creation datum a
// GameEvtCharAgentSaysRec* (Client/Event/GameEventApi.h): the agent, the
// encoded text, the life in milliseconds in zero1 (0: by the text's length)
// and, in zero2, non-zero to shorten a long text. It takes the filter-level
// event GameEvtUiChatFilterChanged.
uint32_t AtMonologProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Cleans a text in place for a bubble: link forms keep only their first part,
// paragraph tags go, the chat filter runs at `level`, and with `shorten` a
// text above 31 units keeps 28 and "...". Never lengthens the text.
void AtMonologCleanText(wchar* text, uint32_t level, uint32_t shorten);
// The text a bubble shows now (empty until its text has arrived); null when
// the frame is no bubble.
const wchar* AtMonologShownText(FrId frame);

// ---- Floating texts and numbers ----------------------------------------------------------
// Labels that rise from an agent for a moment and destroy their own frames.
// All of them, of the three kinds, are kept in one list in creation order; a
// new one is pushed sideways off those already there.
// Floating text: creation datum a GameEvtAvFloatTextRec* (textClass is the
// kind; motion 0 rises slowly, any other value fast).
uint32_t AtFloatProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Floating number: creation datum a GameEvtAvFloatNumberRec*; drawn from the
// digit sheet, with the skill's icon beside it (mode 1) or its text under it
// (mode 2).
uint32_t AtModelNumberProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Model text: creation datum a GameEvtAvFloatNumberRec* (colour, style and
// the text); drawn as a text model once the frame's text has arrived.
uint32_t AtModelTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The floating labels listed now, oldest first.
std::vector<AtLabel*> AtFloatLabels();
// Pushes `label` sideways off the listed labels it overlaps, alternately
// left and right from one call to the next, then `gap` further.
void AtFloatSeparate(AtLabel* label, float gap);

// A key of an animation curve.
struct AtFloatKey {
  float seconds, value;
};
// The curve's value at `t`: linear between keys, or Catmull-Rom (`smooth`)
// with the outer keys repeated at the ends; the end values outside them.
float AtModelFloatCurve(const AtFloatKey* keys, uint32_t count, bool smooth, float t);
// The digit sheet's glyphs: 0-9, then minus and plus.
constexpr uint32_t AT_GLYPH_MINUS = 10, AT_GLYPH_PLUS = 11;
// The glyphs a number draws: the sign (none for 0), then every digit.
std::vector<uint32_t> AtModelNumberGlyphs(int32_t value);
// The digit sheets by kind and sign are the UI art files floatDigitsGain
// (numbers above 0 of kind 0), floatDigitsKind2, floatDigitsLoss (0 and
// below from a source of a stance other than 3), floatDigitsLossStance3
// (from a source of stance 3 or without a view) and floatDigitsOther (any
// other kind); the bubble's texture is labelBubble.
