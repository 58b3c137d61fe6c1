// The compass frame: the square radar of the game screen. It owns the
// geometry, the smoothed centre and the heading, routes the mouse and the
// game events to its layers and handles the flag keys; the layers draw.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Compass/CompassInternal.h"
#include "Platform/Os/OsMouseApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiTipApi.h"
#include "Ui/UiArtApi.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kCompassPrefNorthUp = 92;
// The time constant handed to CompassSpring. Its rate is 2 / t, so 0.5 gives 4: a larger value
// here makes the centre lag further behind the followed agent.
constexpr float kCompassSmoothing = 0.5f;
constexpr float kCompassDoublePress = 0.2f;
constexpr uint32_t kCompassTimer = 0;
constexpr uint32_t kCompassDragKind = 0;
constexpr uint32_t kCompassModifierAlt = 0x1;
constexpr float kCompassTipOffset = 12;
constexpr uint32_t kCompassTipFrameAlign = 3;
constexpr uint32_t kCompassTipLeft = 2, kCompassTipRight = 4, kCompassTipBottom = 1, kCompassTipTop = 8;
// Compared with the squared horizontal length of the view vector, so the length itself must exceed
// about 0.032.
constexpr float kCompassHeadingMin = 0.001f;

class CompassFrame;
// The last compass made, for the tests' reads.
const CompassFrame* s_compassLive = nullptr;
// Null means the default maker; Paint reads both when it creates the layer, so a change does not
// reach layers that already exist.
CompassButtonsMaker s_compassButtonsMaker = nullptr;
CompassCanvasMaker s_compassCanvasMaker = nullptr;

// The constructor subscribes the frame to these, and Event dispatches them. A new event needs both
// an entry here and a case there.
const uint32_t kCompassEvents[] = {
    GameEvtCharCompassNotice::kNumber,   GameEvtCharCompassNotice2::kNumber,  GameEvtPartyMemberValue::kNumber,
    GameEvtPartyNamedAdded::kNumber,     GameEvtPartyNamedRemoved::kNumber,   GameEvtPartyFollowerAdded::kNumber,
    GameEvtPartyFollowerRemoved::kNumber, GameEvtPartyLeader::kNumber,        0x1000013F,
    GameEvtCharMapCellsUncovered::kNumber, GameEvtCharMarkerChanged::kNumber, GameEvtCharHeroMove::kNumber,
    GameEvtCharWaypointSet::kNumber,     GameEvtCharQuestAdded::kNumber,      GameEvtCharActiveQuestCleared::kNumber,
    GameEvtCharActiveQuestMarker::kNumber, GameEvtCharQuestRemoved::kNumber,  GameEvtCharQuestActivated::kNumber,
    GameEvtCharQuestMarkerSet::kNumber,
};

// The cursor of a drag by the flag it carries.
uint32_t CompassCursorArt(uint32_t flag) {
  switch (flag) {
    case 1: case 4: case 5: case 6: case 7: return UI_ART_COMPASS_CURSOR_HERO;
    case 2: return UI_ART_COMPASS_CURSOR_HERO_2;
    case 3: return UI_ART_COMPASS_CURSOR_HERO_3;
    default: return UI_ART_COMPASS_CURSOR_PARTY;
  }
}

// Infinity stands for "no position" in this code as well as in bad input, so both coordinates must
// be finite before a point is used.
bool CompassValidPoint(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// Selection, key press and drag form one small state machine. `selected` is the flag slot being
// carried, `pending` the slot of a key pressed once, and the drag follows the selection: handlers
// ask for one with AskDrag and the next Update begins it. Slot 0 is the party's flag and slot n
// the n-th entry of the hero table. The layers do not exist until the first Paint, because they
// need the frame's size, so handlers that can run earlier test for null.
class CompassFrame {
 public:
  explicit CompassFrame(FrId frame);
  ~CompassFrame();
  void Paint(const FrPaintRec* paint);
  uint32_t Hit(const FrHitRec* hit);
  void ButtonDown(const FrMouseMsgRec* m);
  void MouseMove(const FrMouseMsgRec* m);
  void ButtonUp(const FrMouseMsgRec* m);
  void Hover(uintptr_t p);
  void DragEnded(const FrDragMsgRec* rec);
  void DragMoved(const FrDragMsgRec* rec);
  void Drop(const FrDragMsgRec* rec);
  void DropTarget(uintptr_t entered);
  void DragOver(const FrDragMsgRec* rec);
  void Timer();
  void Update(float dt);
  uint32_t Control(uint32_t message, uintptr_t p1, uintptr_t p2);
  void Event(uint32_t number, uintptr_t p1);
  void FlagKey(uint32_t k);
  uint32_t FlagPlaced(uint32_t slot) const;

  // Test reads.
  uint32_t selected = COMPASS_FLAG_NONE;
  // Set only between a first flag key press and its timer, a second press or a cancel. It is not
  // yet a selection.
  uint32_t pending = COMPASS_FLAG_NONE;
  // Unit vector of the camera's horizontal view direction. It keeps its last value while the
  // camera looks almost straight up or down.
  Vec2 heading{0, 1};
  // `centre` chases `target` through the spring, and `velocity` is the spring's state between
  // frames, so it must be zeroed whenever the centre is set directly.
  Vec2 centre{0, 0}, target{0, 0}, velocity{0, 0};
  // The world direction shown as up: the heading, or fixed +y when the north-up preference is on.
  Vec2 dir{0, 1};
  // Marker id under a dragged flag, 0 for none. DragOver compares against it so that the tip is
  // rebuilt only when the marker changes.
  uint32_t hovered = 0;
  CompassRect rect{};
  // Owned by the frame, like the five layer pointers below: created in Paint, resized there
  // afterwards and deleted in the destructor.
  CompassModel* model = nullptr;
  CompassMap* map = nullptr;
  CompassMarker* marker = nullptr;
  CompassTarget* targets = nullptr;
  CompassCanvas* canvas = nullptr;
  CompassButtons* buttons = nullptr;

 private:
  void EndDrag();
  // Only records the wish. Update starts the drag, and EndDrag can still withdraw it before then.
  void AskDrag() { dragPending_ = true; }
  uint32_t ButtonAt(Vec2 p) const { return buttons ? buttons->At(p) : COMPASS_BUTTON_MISS; }
  bool WantsButtons() const;
  void Tip(uint32_t id, Vec2 at);
  void Quest(uint32_t number, uintptr_t p1);

  FrId frame_;
  // `dragPending_` is a drag asked for but not begun, `dragging_` one handed to the frame system.
  // EndDrag has to clear both.
  bool dragPending_ = false;
  bool dragging_ = false;
  HFrameImageList buttonImages_ = nullptr;
  HFrameImageList flagImages_ = nullptr;
  // The tooltip is given a raw pointer to this text, so the tooltip is cleared before the text is
  // released or replaced.
  std::unique_ptr<UiTipText> tip_;
};

CompassFrame::CompassFrame(FrId frame) : frame_(frame) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_COMPASS_FLAG_BUTTONS, name);
  buttonImages_ = FrImgListLoad(PIXEL_ARGB4444, 7, 18, 64, 64, 256, 512, name, 27);
  FileIdToName(UI_ART_COMPASS_FLAGS, name);
  flagImages_ = FrImgListLoad(PIXEL_DXT3, 7, 18, 32, 32, 128, 64, name, 8);
  // This broadcast carries the elapsed time and is what drives Update from frame to frame.
  FrListen(frame, FR_BCAST_LAID_OUT);
  for (uint32_t e : kCompassEvents) FrListen(frame, e);
  // A drop target: flags are dragged onto its markers, buttons and disc.
  FrSetMouseMask(frame, FrMaskDrop, 0);
  s_compassLive = this;
}

// The layers go before the image lists, since the buttons and the canvas were made with those
// handles. Deleting a layer that was never created is harmless because its pointer is null.
CompassFrame::~CompassFrame() {
  if (s_compassLive == this) s_compassLive = nullptr;
  delete buttons;
  delete canvas;
  delete model;
  delete map;
  delete targets;
  delete marker;
  HandleCloseSafe(buttonImages_);
  HandleCloseSafe(flagImages_);
}

// Buttons are wanted outside instance type 0 when the party has members in either of its two lists
// (and flag 7 is set), or when the hero table has at least one entry. The cursor starts at 0, so a
// single call is enough to learn whether the table is empty.
bool CompassFrame::WantsButtons() const {
  if (MsCliGetInstanceType() == 0) return false;
  const uint32_t party = PyCliGetPlayerPartyId();
  const bool henchmen =
      PyCliTestFlag7() && party && (PyCliGetPartyListBCount(party) > 0 || PyCliGetPartyListCCount(party) > 0);
  uint32_t cursor = 0;
  return henchmen || ChCliGetHeroTable(&cursor) != nullptr;
}

// Doubles as the layers' lazy constructor and their resize: the first paint creates what is
// missing, later ones pass on the new rectangle. `rect` is set first because the layers and Hit
// work from it.
void CompassFrame::Paint(const FrPaintRec* paint) {
  rect = CompassRectFor(paint->width, paint->height);
  const Vec2 side{rect.width, rect.height};
  // Asked again at each paint until it succeeds, which is why party changes invalidate the frame.
  // Once made, the buttons stay even if the party empties.
  if (!buttons && WantsButtons())
    buttons = (s_compassButtonsMaker ? s_compassButtonsMaker : CompassButtonsMake)(side, buttonImages_);
  if (buttons) buttons->SetSize(side);
  if (marker) marker->SetRect(rect); else marker = new CompassMarker(rect);
  if (model) model->SetRect(rect); else model = new CompassModel(rect);
  if (map) map->SetRect(rect); else map = new CompassMap(rect);
  if (targets) targets->SetRect(rect); else targets = new CompassTarget(frame_, rect);
  if (canvas) canvas->SetRect(rect);
  else canvas = (s_compassCanvasMaker ? s_compassCanvasMaker : CompassCanvasMake)(frame_, rect, flagImages_);
  const uint32_t mask = paint->mask;
  if (buttons) buttons->AddModels(frame_, mask);
  marker->AddModels(frame_, mask);
  if (canvas) canvas->AddModels(frame_, mask);
  model->AddModels(frame_, mask);
  map->AddModels(frame_, mask);
  targets->AddModels(frame_, mask);
  // A step of zero time places the new or resized layers at once. With dt 0 the spring leaves
  // centre and velocity as they are, so repainting does not speed up the motion.
  Update(0);
}

// Tests the buttons first, then the markers, then the disc. A result of 0 makes CompassProc clear
// the hit code, which lets the click through to what lies behind.
uint32_t CompassFrame::Hit(const FrHitRec* hit) {
  const Vec2 p{hit->x, hit->y};
  if (buttons && buttons->Claims(p)) return 1;
  Vec2 at;
  if (marker && marker->AtPoint(p, &at)) return 1;
  // The disc is the canvas's to draw on: without it, clicks there reach the world.
  if (!canvas || rect.width <= 0) return 0;
  // Offset from the square's middle as a fraction of its size. With left 0 and width 200, x 150
  // gives 0.25 and the left edge gives -0.5. The width test above also keeps this from dividing by
  // zero.
  const Vec2 d{(p.x - rect.left) / rect.width - 0.5f, (p.y - rect.base) / rect.height - 0.5f};
  return CompassInDisc(d) ? 1 : 0;
}

void CompassFrame::ButtonDown(const FrMouseMsgRec* m) {
  if (m->value != FrButtonLeft || !CompassValidPoint(m->x, m->y)) return;
  const Vec2 p{m->x, m->y};
  // A press on a button must not start a drawing stroke; the button itself acts on release, in
  // ButtonUp.
  if (buttons && buttons->Claims(p)) return;
  if (canvas) canvas->BeginStroke(p);
}

void CompassFrame::MouseMove(const FrMouseMsgRec* m) {
  if (!CompassValidPoint(m->x, m->y)) return;
  const Vec2 p{m->x, m->y};
  if (buttons) buttons->Hover(p, true);
  if (canvas) canvas->ContinueStroke(p);
}

void CompassFrame::Hover(uintptr_t p) {
  // A zero parameter means the pointer has left. Infinity is a point outside every button, so the
  // highlight goes out.
  if (buttons && !p) buttons->Hover(Vec2{INFINITY, INFINITY}, false);
}

// A button of the band or none: the selection that follows from it.
void CompassFrame::ButtonUp(const FrMouseMsgRec* m) {
  if (!CompassValidPoint(m->x, m->y)) return;
  // The timer and `pending` are dropped together. A timer left running would later overwrite the
  // selection made by this click.
  FrKillTimer(frame_, kCompassTimer);
  pending = COMPASS_FLAG_NONE;
  if (buttons) {
    // Disabled and clear buttons both end as "no selection". A drag is asked for only when nothing
    // was selected: otherwise one is already under way, and changing `selected` is enough to
    // change what it carries.
    uint32_t slot = buttons->At(Vec2{m->x, m->y});
    if (slot == COMPASS_BUTTON_DISABLED) {
      slot = COMPASS_FLAG_NONE;
    } else if (slot == COMPASS_BUTTON_CLEAR) {
      if (canvas) canvas->ClearAll();
      slot = COMPASS_FLAG_NONE;
    } else if (slot == COMPASS_BUTTON_MISS) {
      EndDrag();
    } else if (selected == COMPASS_FLAG_NONE) {
      AskDrag();
    }
    selected = slot;
  }
  if (canvas) canvas->EndStroke();
}

void CompassFrame::DragEnded(const FrDragMsgRec* rec) {
  if (rec->kind != kCompassDragKind) return;
  // Cleared so that a later EndDrag does not cancel a drag that is already over.
  dragging_ = false;
  FrClearCursor(frame_);
  hovered = 0;
  if (marker) marker->SetHighlighted(0);
  FrClearTooltip(frame_);
  tip_.reset();
  // Without an answer the drop was refused, so the flag is put away. With one, the selection stays
  // as the handlers left it.
  if (!rec->answer) selected = COMPASS_FLAG_NONE;
}

void CompassFrame::DragMoved(const FrDragMsgRec* rec) {
  if (rec->kind != kCompassDragKind) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(CompassCursorArt(selected), name);
  FrSetCursorImage(frame_, name, 0, 0);
  // The flag's image stays on the cursor; the no-drop shape is added to it while the spot below
  // does not accept the drag.
  if (!rec->answer) {
    FileIdToName(UI_ART_COMPASS_CURSOR_NO_DROP, name);
    FrSetCursorName(frame_, name);
  }
}

// The button under the point decides. Disabled cancels; Alt clears that slot's flag, or all flags
// when no slot button is hit; the clear button clears all; a miss places the flag on the map;
// another slot's button switches to that slot. Dropping on the selected slot's own button just
// puts the flag away.
void CompassFrame::Drop(const FrDragMsgRec* rec) {
  const Vec2 p{rec->x, rec->y};
  const uint32_t button = ButtonAt(p);
  if (button == COMPASS_BUTTON_DISABLED) {
    selected = COMPASS_FLAG_NONE;
    return;
  }
  if (rec->modifiers & kCompassModifierAlt) {
    if (canvas) {
      if (button < COMPASS_FLAG_NONE) canvas->ClearFlag(button);
      else canvas->ClearAll();
    }
  } else if (button == COMPASS_BUTTON_CLEAR) {
    if (canvas) canvas->ClearAll();
  } else if (button == COMPASS_BUTTON_MISS) {
    Vec2 at;
    const uint32_t id = marker ? marker->AtPoint(p, &at) : 0;
    ChCliMarkerInfo info{};
    // A drop on a marker uses the marker's exact world point and plane rather than the less
    // precise compass position. If the lookup fails nothing is placed, because the branch below
    // needs a point with no marker.
    if (id && selected != COMPASS_FLAG_NONE && ChCliGetMarker(id, &info)) {
      if (selected == 0) {
        ChCliSendPartyFlag(info.point.x, info.point.y, info.point.plane);
      } else if (const uint32_t hero = CompassGetHeroAgent(selected)) {
        ChCliSendHeroFlag(hero, info.point.x, info.point.y, info.point.plane);
      }
    } else if (!id && selected != COMPASS_FLAG_NONE && canvas) {
      canvas->PlaceFlagAtCompass(selected, p);
    }
  } else if (button != selected) {
    // The drop has used up the current drag, so the new slot needs another one. The early return
    // keeps the selection from being reset below.
    AskDrag();
    selected = button;
    return;
  }
  selected = COMPASS_FLAG_NONE;
}

void CompassFrame::DropTarget(uintptr_t entered) {
  // Nonzero means the drag entered, and DragOver takes care of that; only leaving needs the
  // highlight and tip removed.
  if (entered) return;
  hovered = 0;
  if (marker) marker->SetHighlighted(0);
  FrClearTooltip(frame_);
  tip_.reset();
}

void CompassFrame::DragOver(const FrDragMsgRec* rec) {
  // Here `answer` holds the address of the result, and writing 1 accepts the drag. The other drag
  // handlers only test it for zero.
  if (rec->kind == kCompassDragKind && rec->answer) *reinterpret_cast<int32_t*>(rec->answer) = 1;
  const Vec2 p{rec->x, rec->y};
  if (buttons) buttons->Hover(p, true);
  Vec2 at{0, 0};
  const uint32_t id = marker ? marker->AtPoint(p, &at) : 0;
  if (marker) marker->SetHighlighted(id);
  // Stops the tip from being rebuilt with every movement over the same marker, or over empty
  // ground, where both ids are 0.
  if (id == hovered) return;
  hovered = id;
  Tip(id, at);
}

// The marker's name beside it, away from the screen's nearer edges.
void CompassFrame::Tip(uint32_t id, Vec2 at) {
  FrClearTooltip(frame_);
  tip_.reset();
  ChCliMarkerInfo info{};
  if (!id || !ChCliGetMarker(id, &info) || !info.name || !info.name[0]) return;
  // Counts bytes at two per character: a name of three characters gives 6, and the 2 added below
  // takes in the terminator.
  uint32_t bytes = 0;
  while (info.name[bytes / 2]) bytes += 2;
  tip_ = std::make_unique<UiTipText>(info.name, bytes + 2);
  FrSetTooltip(frame_, 0, UiTipDynamicProc, tip_.get(), 0);
  const Vec2 screen = FrGetScreenSize();
  Vec2 size;
  FrGetGeometry(frame_, nullptr, &size, nullptr, nullptr);
  // The frame's visual top-left corner in root units (y up).
  const Vec2 topLeft = FrMapPoint(frame_, Vec2{0, size.y}, 0);
  // The tip hangs towards the screen's middle. On a screen 1000 wide with the frame's corner at x
  // 100, a marker at x 40 gets the left alignment and offset 52; with the corner at x 800 it gets
  // the right alignment and offset 28.
  uint32_t align = 0;
  Vec2 offset = at;
  if (topLeft.x < screen.x / 2) align |= kCompassTipLeft, offset.x += kCompassTipOffset;
  else align |= kCompassTipRight, offset.x -= kCompassTipOffset;
  // Above the middle it opens downwards (its top on the point), else upwards.
  if (topLeft.y > screen.y / 2) align |= kCompassTipTop, offset.y -= kCompassTipOffset;
  else align |= kCompassTipBottom, offset.y += kCompassTipOffset;
  FrSetTooltipPlacement(frame_, kCompassTipFrameAlign, align, offset);
}

void CompassFrame::EndDrag() {
  // Withdrawing the request matters as much as cancelling the drag: otherwise the next Update
  // would begin a drag for a selection that is gone.
  dragPending_ = false;
  if (dragging_) FrCancelDrag();
  dragging_ = false;
}

// Tells single from double presses. A first press of slot 2 stores it in `pending` and starts the
// 0.2 timer; if the timer fires, Timer selects slot 2. A second press before that stops the timer
// and removes flag 2 if it is placed. Passing COMPASS_FLAG_NONE puts the current selection away.
void CompassFrame::FlagKey(uint32_t k) {
  if (!buttons) return;
  if (k == COMPASS_FLAG_NONE) {
    FrKillTimer(frame_, kCompassTimer);
    if (selected != COMPASS_FLAG_NONE) {
      selected = COMPASS_FLAG_NONE;
      EndDrag();
      pending = COMPASS_FLAG_NONE;
    }
    return;
  }
  EDASSERTMSG(k < COMPASS_FLAG_NONE, "Compass: a flag key above 7");
  if (k >= COMPASS_FLAG_NONE || !buttons->Available(k)) return;
  FrKillTimer(frame_, kCompassTimer);
  // A different key replaces the waiting one and restarts the timer, so pressing 1 and quickly 2
  // selects only 2.
  if (k != pending) {
    pending = k;
    FrSetTimer(frame_, kCompassTimer, kCompassDoublePress);
    return;
  }
  if (FlagPlaced(k)) {
    if (canvas) canvas->ClearFlag(k);
    selected = COMPASS_FLAG_NONE;
    EndDrag();
  }
  pending = COMPASS_FLAG_NONE;
}

void CompassFrame::Timer() {
  // The single press toggles: a slot already selected is put away, any other takes over. A drag is
  // asked for only when none can be running yet, that is when nothing was selected.
  if (selected == pending) {
    selected = COMPASS_FLAG_NONE;
    EndDrag();
  } else {
    if (selected == COMPASS_FLAG_NONE) AskDrag();
    selected = pending;
  }
  pending = COMPASS_FLAG_NONE;
}

uint32_t CompassFrame::FlagPlaced(uint32_t slot) const {
  // An unplaced flag has infinite coordinates, so one finite coordinate is enough to count as
  // placed.
  if (slot == 0) {
    AgPos flag{};
    ChCliGetPartyFlag(&flag);
    return std::isfinite(flag.x) || std::isfinite(flag.y) ? 1 : 0;
  }
  if (slot >= COMPASS_FLAG_NONE) return 0;
  uint32_t cursor = 0;
  const ChCliActiveHero* hero = nullptr;
  // Walks the hero table from its start; slot 2 makes two calls and ends on the second hero. Since
  // slot is at least 1 here, `hero` is set after the loop, and a table with too few heroes answers
  // 0.
  for (uint32_t n = 0; n < slot; ++n)
    if (!(hero = ChCliGetHeroTable(&cursor))) return 0;
  return std::isfinite(hero->moveX) || std::isfinite(hero->moveY) ? 1 : 0;
}

// The per-frame step: begins a requested drag, finds the point to follow, moves the centre,
// derives the directions and passes them to the layers. It is also called by Paint and the test
// step.
void CompassFrame::Update(float dt) {
  if (dragPending_) {
    dragPending_ = false;
    dragging_ = true;
    FrBeginDrag(frame_, FrButtonLeft, FR_DRAG_UNTIL_PRESS, kCompassDragKind, nullptr, 0);
    FrInvalidate(frame_);
  }
  // Paint creates map, model, targets and marker together, so this one test covers all four below.
  // The canvas is tested on its own.
  if (!map) return;
  // The followed agent's view, else its recorded place, else where it was.
  if (const uint32_t agent = AvGetFocusAgent(); agent && AvViewedAgentFlag(agent)) {
    Vec3 p{0, 0, 0};
    AvGetAgentPos(agent, &p);
    target = Vec2{p.x, p.y};
  } else if (const uint32_t entry = AvGetFocusEntryAgent()) {
    ChCliMarkerInfo info{};
    if (ChCliGetAgentEntry(entry, &info) && std::isfinite(info.point.x) && std::isfinite(info.point.y))
      target = Vec2{info.point.x, info.point.y};
  }
  // Without the mission flag or with a non-finite time the centre jumps to its target. Zeroing the
  // velocity lets the spring later start from rest instead of with an old speed.
  if (MsCliTestMissionFlag4() && std::isfinite(dt)) {
    CompassSpring(&centre.x, &velocity.x, target.x, kCompassSmoothing, dt);
    CompassSpring(&centre.y, &velocity.y, target.y, kCompassSmoothing, dt);
  } else {
    centre = target;
    velocity = Vec2{0, 0};
  }
  const Vec3 view = GmCamGetViewVector(0);
  const float len2 = view.x * view.x + view.y * view.y;
  // Looking almost straight up or down leaves too little horizontal direction to normalise, so the
  // previous heading is kept rather than spinning or dividing by nearly zero.
  if (len2 > kCompassHeadingMin) {
    const float len = std::sqrt(len2);
    heading = Vec2{view.x / len, view.y / len};
  }
  dir = PrGetBool(kCompassPrefNorthUp) ? Vec2{0, 1} : heading;
  if (canvas) canvas->Update(centre, dir);
  model->Update(dir);
  map->Update(centre, dir);
  targets->Update(centre, dir, heading, dt);
  marker->Update(centre, dir);
}

uint32_t CompassFrame::Control(uint32_t message, uintptr_t p1, uintptr_t p2) {
  switch (message) {
    case COMPASS_MSG_PLACE_AT_SCREEN: {
      // Placing uses up the selection. The return of 1 tells the caller that a flag was being
      // carried, as opposed to 0 when there was none.
      if (selected == COMPASS_FLAG_NONE) return 0;
      const auto* rec = reinterpret_cast<const FrDragMsgRec*>(p1);
      if (canvas && rec) canvas->PlaceFlagAtScreen(selected, Vec2{rec->x, rec->y});
      selected = COMPASS_FLAG_NONE;
      return 1;
    }
    case COMPASS_MSG_PLACE_AT_WORLD: {
      if (selected == COMPASS_FLAG_NONE) return 0;
      const auto* point = reinterpret_cast<const Vec2*>(p1);
      if (canvas && point) canvas->PlaceFlag(selected, *point, 0);
      // The selection is consumed here too, even if the point was null, but this message returns 0
      // in both cases.
      selected = COMPASS_FLAG_NONE;
      return 0;
    }
    case COMPASS_MSG_HAS_SELECTION:
      return selected != COMPASS_FLAG_NONE ? 1 : 0;
    case COMPASS_MSG_SHOW_PATH:
      if (canvas && p2) canvas->ShowPath(uint32_t(p1), reinterpret_cast<const Vec2*>(p2));
      return 0;
    case COMPASS_MSG_FLAG_KEY:
      FlagKey(uint32_t(p1));
      return 0;
    case COMPASS_MSG_CLEAR_FLAGS:
      if (canvas) canvas->ClearAll();
      selected = COMPASS_FLAG_NONE;
      EndDrag();
      return 0;
    case COMPASS_MSG_SELECTED:
      return selected;
    case COMPASS_MSG_FLAG_PLACED:
      return FlagPlaced(uint32_t(p1));
    default:
      return 0;
  }
}

void CompassFrame::Quest(uint32_t number, uintptr_t p1) {
  if (!targets) return;
  if (number == GameEvtCharActiveQuestCleared::kNumber) return targets->HideQuest();
  if (number == GameEvtCharQuestRemoved::kNumber) {
    const auto* rec = GameEvtRecordOf<GameEvtCharQuestRemoved>(p1);
    // Removing some other quest must not hide the target on show, so the ids are compared first.
    if (rec && targets->QuestId() == int32_t(rec->questId)) targets->HideQuest();
    return;
  }
  // The four remaining quest events are read through this one record type, so a quest event added
  // to the list in Event must carry the same layout.
  const auto* rec = reinterpret_cast<const GameEvtCharQuestRec*>(p1);
  if (!rec) return;
  // Only the active quest's target shows (any while none is active).
  ChCliQuestPosition active{};
  if (ChCliGetActiveQuest(&active) && active.questId != rec->questId) return;
  // A marker without finite coordinates means the quest has no place to show, and it hides the
  // target instead of leaving the old one up.
  const Vec2 point{rec->marker.x, rec->marker.y};
  if (CompassValidPoint(point.x, point.y)) targets->ShowQuest(rec->questId, point, true);
  else targets->HideQuest();
}

void CompassFrame::Event(uint32_t number, uintptr_t p1) {
  switch (number) {
    case GameEvtCharMapCellsUncovered::kNumber:
      if (marker) marker->RetestAll();
      return;
    case GameEvtCharMarkerChanged::kNumber:
      if (marker) marker->Refresh(uint32_t(p1));
      return;
    case GameEvtCharCompassNotice::kNumber:
    case GameEvtCharCompassNotice2::kNumber:
    case GameEvtPartyMemberValue::kNumber:
      if (canvas) canvas->OnEvent(number, p1, 0);
      return;
    case GameEvtCharHeroMove::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharHeroMove>(p1);
      // Id of the marker near the hero's destination, passed to the canvas with the event. It is 0
      // when the record or the marker layer is absent.
      const uint32_t near = rec && marker ? marker->NearWorldPoint(Vec2{rec->point.x, rec->point.y}) : 0;
      if (canvas) canvas->OnEvent(number, p1, near);
      return;
    }
    case GameEvtCharWaypointSet::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharWaypointSet>(p1);
      const uint32_t near = rec && marker ? marker->NearWorldPoint(Vec2{rec->x, rec->y}) : 0;
      if (canvas) canvas->OnEvent(number, p1, near);
      return;
    }
    case GameEvtPartyNamedAdded::kNumber:
    case GameEvtPartyNamedRemoved::kNumber:
    case GameEvtPartyFollowerAdded::kNumber:
    case GameEvtPartyFollowerRemoved::kNumber:
    case GameEvtPartyLeader::kNumber:
      // A repaint is all that is needed: Paint asks WantsButtons again and creates the buttons if
      // the change made them necessary.
      FrInvalidate(frame_);
      return;
    case GameEvtCharQuestAdded::kNumber:
    case GameEvtCharActiveQuestMarker::kNumber:
    case GameEvtCharQuestActivated::kNumber:
    case GameEvtCharQuestMarkerSet::kNumber:
    case GameEvtCharActiveQuestCleared::kNumber:
    case GameEvtCharQuestRemoved::kNumber:
      return Quest(number, p1);
    default:
      return;
  }
}

CompassFrame* CompassOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<CompassFrame*>(*msg->userData) : nullptr;
}

}  // namespace

// The largest square that leaves a tenth of its side free in height, since 0.9090909 is 1 / 1.1. A
// frame of 220 by 220 gives 200, one of 150 by 220 gives 150, and negative sizes give 0.
CompassRect CompassRectFor(float w, float h) {
  const float s = std::max(0.0f, std::min(w, h * 0.9090909f));
  return CompassRect{0, 0, s, s, s, s};
}

// A critically damped spring: it closes on the target without oscillating, and `e` approximates
// exp(-x) so that long frames stay stable. From 0 towards 10 at rest, with t 0.5 and dt 0.1: omega
// is 4, x 0.4, e about 0.671, temp -4, so velocity becomes about 10.7 and value about 0.61. t must
// not be zero.
void CompassSpring(float* value, float* velocity, float target, float t, float dt) {
  const float omega = 2 / t, x = omega * dt;
  const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
  const float change = *value - target;
  const float temp = (*velocity + omega * change) * dt;
  *velocity = (*velocity - omega * temp) * e;
  *value = target + (change + temp) * e;
}

// Must run before the first paint of the compass under test. Passing null restores the default
// maker.
void CompassTestSetMakers(CompassButtonsMaker buttons, CompassCanvasMaker canvas) {
  s_compassButtonsMaker = buttons;
  s_compassCanvasMaker = canvas;
}

uint32_t CompassProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  CompassFrame* c = CompassOf(msg);
  const uint32_t message = msg->message;
  if (message == FR_MSG_ATTACH) {
    // The slot in userData must exist and be empty; a second attach would otherwise leak the first
    // frame object.
    EDASSERTMSG(msg->userData && !*msg->userData, "Compass: the state object made twice");
    if (!msg->userData || *msg->userData) return 0;
    // Built by placement new in MemAlloc memory, so the detach case has to call the destructor and
    // MemFree itself; a plain delete would be wrong.
    c = new (MemAlloc(sizeof(CompassFrame), 0, "Compass", __LINE__)) CompassFrame(msg->frameId);
    *msg->userData = reinterpret_cast<uintptr_t>(c);
    return FrCallNextProc(msg, p1, p2);
  }
  // Before attach and after detach there is no object, and messages just travel on down the chain.
  if (!c) return FrCallNextProc(msg, p1, p2);
  switch (message) {
    case FR_MSG_DETACH: {
      c->~CompassFrame();
      MemFree(c);
      *msg->userData = 0;
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_PAINT_LAYERS:
      c->Paint(reinterpret_cast<const FrPaintRec*>(p1));
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_HIT_CLIENT: {
      // The next procedure writes its hit code first; the compass then only takes the hit away
      // where Hit finds nothing of its own.
      FrCallNextProc(msg, p1, p2);
      const auto* hit = reinterpret_cast<const FrHitRec*>(p1);
      if (!c->Hit(hit)) *hit->code = 0;
      return 0;
    }
    case FR_MSG_MOUSE_DOWN:
      c->ButtonDown(reinterpret_cast<const FrMouseMsgRec*>(p1));
      return 0;
    case FR_MSG_HOVER:
      c->Hover(p1);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DRAG_END:
      c->DragEnded(reinterpret_cast<const FrDragMsgRec*>(p1));
      return 0;
    case FR_MSG_DRAG_MOVE:
      c->DragMoved(reinterpret_cast<const FrDragMsgRec*>(p1));
      return 0;
    case FR_MSG_DROP:
      c->Drop(reinterpret_cast<const FrDragMsgRec*>(p1));
      return 0;
    case FR_MSG_DROP_TARGET:
      c->DropTarget(p1);
      return 0;
    case FR_MSG_DRAG_OVER:
      c->DragOver(reinterpret_cast<const FrDragMsgRec*>(p1));
      return 0;
    case FR_MSG_MOUSE_MOVE:
      c->MouseMove(reinterpret_cast<const FrMouseMsgRec*>(p1));
      return 0;
    case FR_MSG_MOUSE_UP:
      c->ButtonUp(reinterpret_cast<const FrMouseMsgRec*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // Shrinks one side to keep height at 1.1 times width, matching CompassRectFor. An offer of
      // 200 by 200 becomes about 181.8 by 200, and 100 by 200 becomes 100 by 110.
      float w = rec->availWidth, h = rec->availHeight;
      if (w * 1.1f > h) w = h / 1.1f;
      else if (w < h / 1.1f) h = w * 1.1f;
      *rec->answer = Vec2{w, h};
      return 0;
    }
    case FR_MSG_TIMER:
      c->Timer();
      return 0;
    case FR_BCAST_LAID_OUT:
      c->Update(*reinterpret_cast<const float*>(p1));
      return 0;
    default:
      break;
  }
  // Messages below 0x10000000 are the compass's own controls and end here with Control's result.
  // Those from there up are broadcast events, passed on so that other procedures see them too.
  if (message >= FR_MSG_FIRST_CONTROL && message < 0x10000000u) return c->Control(message, p1, p2);
  if (message >= 0x10000000u) {
    c->Event(message, p1);
    return FrCallNextProc(msg, p1, p2);
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- Test reads ------------------------------------------------------------------------------
int CompassTestRead(CompassTestState* out) {
  // The snapshot copies the layer pointers, not the layers, so they are valid only while this
  // compass lives, and null before its first paint.
  const CompassFrame* c = s_compassLive;
  if (!c) return 0;
  *out = CompassTestState{c->selected, c->pending, c->heading, c->centre, c->target, c->velocity, c->dir,
                          c->rect,     c->model,   c->map,     c->marker, c->targets, c->canvas, c->buttons};
  return 1;
}

void CompassTestStep(float dt) {
  // Runs the same Update as a real frame, so a test can advance the spring by a chosen time. The
  // cast is sound because the frame object itself was not created const.
  if (s_compassLive) const_cast<CompassFrame*>(s_compassLive)->Update(dt);
}
