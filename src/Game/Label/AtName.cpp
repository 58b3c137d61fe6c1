// Name plates: an agent's name over its head, with an optional second line,
// a background, a marker beside the name and a fade with the distance from
// the camera. The record is the label event's (GameEvtAvLabelRec):
// prominent draws the background, prominent2 makes the plate clickable,
// labelClass is the frame layer (-2 and above the darker background), the
// colours are used when their alpha is set, lastWord and secondWord are the
// text styles and hover the name's text flag word.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Label/AtApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kAtNameTextStyle = 768;
constexpr uint32_t kAtNameMsgSpanColour = 77, kAtNameMsgTextFlags = 79;
constexpr uint32_t kAtNameTextFlagsAdded = 0x10;
constexpr uint32_t kAtNamePrefOpaque = 60;
constexpr float kAtNameMaxWidth = 400;
constexpr float kAtNameLineGap = 5;
constexpr uint32_t kAtNameArtCombine = 7;
constexpr uint32_t kAtNameMarkerLayer = 5, kAtNameMarkerBit = 1u << kAtNameMarkerLayer;

class AtName : public AtAttachment {
 public:
  // Kept in the handler's word, which the plate clears when it goes: the
  // module's stop destroys the objects of frames that live on until the game
  // view goes, and their messages then find no plate.
  AtName(FrId labelFrame, uintptr_t* word) : AtAttachment(labelFrame), word_(word) {
    if (word_) *word_ = reinterpret_cast<uintptr_t>(this);
  }
  ~AtName() override {
    if (word_ && *word_ == reinterpret_cast<uintptr_t>(this)) *word_ = 0;
  }
  void Init(const GameEvtAvLabelRec* rec);
  void Refresh(const GameEvtAvLabelRec* rec);
  void ChooseFade();
  void Fade();
  void PreferredSize(const FrPreferredSizeRec* rec);
  void Layout(const float* sized);
  void Draw(const FrPaintRec* paint);

 private:
  void TakeRecord(const GameEvtAvLabelRec* rec);
  void SetLine(FrId child, const wchar* text, uint32_t colour, uint32_t textFlags, uint32_t style);
  // The two lines' frames, both set when both are there.
  bool HasChildren(const char* what, FrId* name, FrId* desc) const;

  uintptr_t* word_;
};

AtName* AtNameOf(const FrMsgRec* msg) { return msg->userData ? reinterpret_cast<AtName*>(*msg->userData) : nullptr; }

bool AtNameHasText(const wchar* text) { return text && text[0] != 0; }

void AtName::SetLine(FrId child, const wchar* text, uint32_t colour, uint32_t textFlags, uint32_t style) {
  CtlTextMlSetText(child, text);
  if (colour >> 24) CtlSendMsg(child, kAtNameMsgSpanColour, colour);
  CtlSendMsg(child, kAtNameMsgTextFlags, textFlags | kAtNameTextFlagsAdded);
  FrSetTextStyle(child, style);
}

// The texts, the layer and the flags the record gives.
void AtName::TakeRecord(const GameEvtAvLabelRec* rec) {
  const FrId name = FrGetChild(frame, 0), desc = FrGetChild(frame, 1);
  SetLine(name, rec->text, rec->colour, rec->hover, rec->lastWord);
  const bool described = AtNameHasText(rec->secondText);
  if (described) SetLine(desc, rec->secondText, rec->secondColour, 0, rec->secondWord);
  FrShow(desc, described ? 1 : 0);
  FrSetLayer(frame, rec->labelClass);
  flags = rec->labelClass >= -2 ? flags | AT_FLAG_DARK : flags & ~AT_FLAG_DARK;
  flags = rec->prominent ? flags | AT_FLAG_BACKGROUND : flags & ~AT_FLAG_BACKGROUND;
  flags = rec->prominent2 ? flags | AT_FLAG_CLICKABLE : flags & ~AT_FLAG_CLICKABLE;
}

void AtName::Init(const GameEvtAvLabelRec* rec) {
  agent = rec->agent;
  for (int32_t id = 0; id < 2; ++id) {
    const FrId child = FrCreate(frame, kAtNameTextStyle, id, CtlTextMlProc, 0, nullptr);
    FrSetMouseMask(child, 0, ~0u);
  }
  TakeRecord(rec);
  if (static_cast<int32_t>(AvGetCharState(agent)) < 0) flags |= AT_FLAG_MARKER;
  flags |= AT_FLAG_HIDDEN;
  FrShow(frame, 0);
  ChooseFade();
  FrListen(frame, AT_NAME_MSG_UPDATE);
  FrListen(frame, PR_MSG_BOOL_CHANGED);
}

void AtName::Refresh(const GameEvtAvLabelRec* rec) {
  FrId name = 0, desc = 0;
  if (!HasChildren("update", &name, &desc)) return;
  TakeRecord(rec);
  FrInvalidateLayers(frame, (flags & AT_FLAG_MARKER) ? 1 | kAtNameMarkerBit : 1);
}

bool AtName::HasChildren(const char* what, FrId* name, FrId* desc) const {
  *name = FrGetChild(frame, 0), *desc = FrGetChild(frame, 1);
  if (*name && *desc) return true;
  LogMsg(2, "AtName with no name or desc; child codes: %u %u (%s)", *name, *desc, what);
  EDASSERTMSG(false, "AtName: a child is missing");
  return false;
}

// Opaque names by preference; else faded with the distance from the eye.
void AtName::ChooseFade() {
  if (PrGetBool(kAtNamePrefOpaque)) {
    FrUnlisten(frame, FR_BCAST_TICK);
    FrSetOpacity(frame, 1.0f);
  } else {
    FrListen(frame, FR_BCAST_TICK);
    Fade();
  }
}

void AtName::Fade() {
  Vec3 eye{}, target{}, at{};
  float fov = 0;
  GmCamGetView(&eye, &target, &fov);
  AvGetAgentPos(agent, &at);
  const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
  const float f = (dx * dx + dy * dy + dz * dz - 1000000.0f) * 1.25e-7f;
  const float factor = f >= 1 ? 0.0f : f < 0 ? 1.0f : 1 - f;
  FrSetOpacity(frame, 0.55f + 0.45f * factor);
}

void AtName::PreferredSize(const FrPreferredSizeRec* rec) {
  FrId name = 0, desc = 0;
  if (!HasChildren("preferred size", &name, &desc)) return;
  // No room given means any room: the name still keeps within the cap.
  const float a = rec->availWidth > 0 ? std::min(rec->availWidth, kAtNameMaxWidth) : kAtNameMaxWidth;
  const Vec2 s0 = FrGetPreferredSize(name, Vec2{a, rec->availHeight});
  const Vec2 s1 = FrIsVisible(desc) ? FrGetPreferredSize(desc, Vec2{a, rec->availHeight}) : Vec2{0, 0};
  *rec->answer = Vec2{std::max(s0.x, s1.x) + 2, s0.y + s1.y + (s1.y != 0 ? kAtNameLineGap : 0) + 1};
}

void AtName::Layout(const float* sized) {
  FrId name = 0, desc = 0;
  if (!HasChildren("layout", &name, &desc)) return;
  const float w = sized[0], h = sized[1];
  const Vec2 s0 = FrGetPreferredSize(name, Vec2{std::min(w - 2, kAtNameMaxWidth), h - 1});
  FrSetRect(name, Vec2{1, h - s0.y - 1}, s0);
  if (FrIsVisible(desc)) FrSetRect(desc, Vec2{1, 1}, Vec2{w - 2, h - s0.y - 1 - kAtNameLineGap});
}

void AtName::Draw(const FrPaintRec* paint) {
  const FrRect& r = paint->client;
  wchar name[FILE_NAME_CHARS];
  const uint32_t texSize[2] = {32, 32};
  if ((flags & AT_FLAG_MARKER) && (paint->mask & kAtNameMarkerBit)) {
    const FrRect marker{r.x1 - 2, r.y0 - 3, r.x1 + (r.y1 - r.y0) + 8, r.y1 + 7};
    const uint32_t origin[2] = {0, 0};
    FileIdToName(UI_ART_LABEL_MARKER, name);
    FrAddTexturedRect(frame, &marker, name, texSize, origin, texSize, kAtNameArtCombine, 0, kAtNameMarkerLayer,
                      nullptr);
  }
  const FrId desc = FrGetChild(frame, 1);
  if ((flags & AT_FLAG_BACKGROUND) && (paint->mask & 1) && desc && FrIsVisible(desc)) {
    const FrRect back{r.x0 - 7, r.y0 - 9, r.x1 + 7, r.y1 + 9};
    FileIdToName(UI_ART_LABEL_PLATE_BACK, name);
    FrAddNineGrid(frame, &back, name, texSize, kAtNameArtCombine, 0, 0, nullptr);
  }
}

}  // namespace

uint32_t AtNameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  AtName* plate = AtNameOf(msg);
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The creation datum comes by address.
      const auto* rec = reinterpret_cast<const GameEvtAvLabelRec*>(*reinterpret_cast<const uintptr_t*>(p1));
      EDASSERTMSG(rec && rec->text, "AtNameProc: a plate without its record or name");
      // Any attachment of the frame, whichever handler made it.
      const bool made = plate || AtFindAttachment(msg->frameId);
      EDASSERTMSG(!made, "AtNameProc: the plate made twice");
      if (!rec || !rec->text || made) return 0;
      plate = new AtName(msg->frameId, msg->userData);
      plate->Init(rec);
      return 0;
    }
    case FR_MSG_DETACH:
      if (plate) plate->Destroy();
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PAINT_LAYERS:
      // The background of a plate with a second line is its own nine-grid.
      if (plate) {
        plate->Draw(reinterpret_cast<const FrPaintRec*>(p1));
        const FrId desc = FrGetChild(msg->frameId, 1);
        if (desc && FrIsVisible(desc)) return FrCallNextProc(msg, p1, p2);
      }
      break;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
      EDASSERTMSG(!(note && note->code == FR_NOTIFY_DESTROYING && !FrIsDestroying(msg->frameId)),
                  "AtNameProc: a child destroyed from outside");
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_SIZE_CHANGED:
      if (plate) plate->Layout(reinterpret_cast<const float*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE:
      if (plate) plate->PreferredSize(reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0;
    case FR_BCAST_TICK:
      if (plate) plate->Fade();
      return 0;
    case GameEvtAvStateFlags::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtAvStateFlags>(p1);
      if (!plate || !rec) return 0;
      // The game view forwards by child id: another agent here is a fault there.
      if (rec->agent != plate->agent) {
        LogMsg(2, "AtNameProc: state flags of agent %u reached the plate of agent %u", rec->agent, plate->agent);
        return 0;
      }
      plate->flags = static_cast<int32_t>(rec->flags) < 0 ? plate->flags | AT_FLAG_MARKER
                                                           : plate->flags & ~AT_FLAG_MARKER;
      FrInvalidateLayers(msg->frameId, kAtNameMarkerBit);
      return 0;
    }
    case AT_NAME_MSG_UPDATE:
      if (plate && p1) {
        const auto* rec = reinterpret_cast<const GameEvtAvLabelRec*>(p1);
        // Heard as a broadcast too: only the plate's own agent's record counts.
        if (rec->agent == plate->agent) plate->Refresh(rec);
      }
      return 0;
    case PR_MSG_BOOL_CHANGED:
      if (plate && p1 == kAtNamePrefOpaque) plate->ChooseFade();
      return 0;
    default:
      break;
  }
  return AtLabelHandleMessage(msg, p1, p2, plate);
}
