// Party markers: a clickable label over another party member's head. Kinds
// 0 and 1 hold the party window's member control; higher kinds show the kind
// as a number followed by an icon of the module's party image list.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Label/AtApi.h"
#include "Game/Label/AtInternal.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>

namespace {

// Builds the label from child frames and leaves the remaining messages to the shared label
// handler. On attach AtPartyProc creates an AtParty, whose Init makes the children for the
// record's kind; the kind is not kept, so later calls tell the two forms apart by which child ids
// exist. ContentSize answers the size request and Layout places the children, both measuring
// through AtPartyLeadSize so that they agree. The icon image list is module-wide: AtPartyListStart
// has to run before a marker with an icon is attached, because Init passes on the handle it finds
// at that moment.
constexpr int32_t kAtPartyTextChild = 4, kAtPartyMemberChild = 5, kAtPartyIconChild = 6;
constexpr uint32_t kAtPartyMemberStyle = 0xA300, kAtPartyTextStyle = 0xA4000, kAtPartyIconStyle = 768;
constexpr uint32_t kAtPartyMsgPlayer = 74, kAtPartyMsgColour = 71, kAtPartyMsgMemberFlags = 73;
constexpr uint32_t kAtPartyMemberFlags = 0x10;
constexpr uint32_t kAtPartyMsgTextFlags = 75, kAtPartyTextFlags = 16;
constexpr uint32_t kAtPartyLoneNumber = 4;
constexpr float kAtPartyIcon = 16, kAtPartyIconGap = 1, kAtPartyPad = 4;

HFrameImageList s_atPartyList = nullptr;

class AtParty : public AtAttachment {
 public:
  explicit AtParty(FrId labelFrame) : AtAttachment(labelFrame) {}
  void Init(const AtPartyRec* rec);
  Vec2 ContentSize() const;
  void Layout(const float* sized) const;
};

// Found by frame rather than kept in the handler's word: the module's stop
// destroys the objects of frames that live on until the game view goes.
AtParty* AtPartyOf(const FrMsgRec* msg) { return static_cast<AtParty*>(AtFindAttachment(msg->frameId)); }

void AtParty::Init(const AtPartyRec* rec) {
  agent = ChCliGetAgentChar(rec->player);
  if (rec->kind < 2) {
    const FrId member = FrCreate(frame, kAtPartyMemberStyle, kAtPartyMemberChild, PtMemberProc, 0, nullptr);
    CtlSendMsg(member, kAtPartyMsgPlayer, rec->player);
    CtlSendMsg(member, kAtPartyMsgColour, reinterpret_cast<uintptr_t>(&rec->colour));  // the word's address
    CtlSendMsg(member, kAtPartyMsgMemberFlags, kAtPartyMemberFlags);
  } else {
    // The cell is a local and goes to the control by address, so that address is good only until
    // this branch ends.
    CtlPairRec cell{reinterpret_cast<uintptr_t>(s_atPartyList), 0};
    FrCreate(frame, kAtPartyIconStyle, kAtPartyIconChild, CtlImageListProc, reinterpret_cast<uintptr_t>(&cell),
             nullptr);
    const wchar* text = TextFormatId(kAtPartyLoneNumber, 1, rec->kind, 0);
    const FrId label = FrCreate(frame, kAtPartyTextStyle, kAtPartyTextChild, CtlTextProc,
                                reinterpret_cast<uintptr_t>(text), nullptr);
    CtlTextMlSetColor(label, rec->colour);
    CtlSendMsg(label, kAtPartyMsgTextFlags, kAtPartyTextFlags);
  }
  FrSetTextStyle(frame, 0);
  // Or-ed in so that flags already there stay. AT_FLAG_HIDDEN goes with the FrShow below: flag and
  // frame start in the same state.
  flags |= AT_FLAG_HIDDEN | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE | AT_FLAG_ABOVE_HEAD;
  FrShow(frame, 0);
}

// The text's (else the member control's) preferred size.
Vec2 AtPartyLeadSize(FrId frame) {
  FrId lead = FrGetChild(frame, kAtPartyTextChild);
  if (!lead) lead = FrGetChild(frame, kAtPartyMemberChild);
  return lead ? FrGetPreferredSize(lead, Vec2{0, 0}) : Vec2{0, 0};
}

// A text of 10 by 14 with an icon gives 10 + 16 + 1 + 4 = 31 wide and max(14, 16) + 4 = 20 high.
Vec2 AtParty::ContentSize() const {
  Vec2 s = AtPartyLeadSize(frame);
  if (FrGetChild(frame, kAtPartyIconChild)) {
    s.x += kAtPartyIcon + kAtPartyIconGap;
    s.y = std::max(s.y, kAtPartyIcon);
  }
  return Vec2{s.x + kAtPartyPad, s.y + kAtPartyPad};
}

void AtParty::Layout(const float* sized) const {
  const float h = sized[1];
  FrId lead = FrGetChild(frame, kAtPartyTextChild);
  if (!lead) lead = FrGetChild(frame, kAtPartyMemberChild);
  // In a frame of 31 by 20 a text of 10 by 14 lands at x 2, y 3 and the icon at x 13, y 2. The
  // icon ends at 29, which leaves 2 on the right as on the left.
  const Vec2 s = AtPartyLeadSize(frame);
  if (lead) FrSetRect(lead, Vec2{2, (h - s.y) * 0.5f}, s);
  if (const FrId icon = FrGetChild(frame, kAtPartyIconChild)) {
    FrSetRect(icon, Vec2{s.x + 3, (h - kAtPartyIcon) * 0.5f}, Vec2{kAtPartyIcon, kAtPartyIcon});
  }
}

}  // namespace

void AtPartyListStart() {
  EDASSERTMSG(!s_atPartyList, "AtParty: the party image list started twice");
  // A second start is turned away as well as asserted: loading again would overwrite the handle of
  // the first list.
  if (s_atPartyList) return;
  s_atPartyList = UiCtlLoadArtCells(UI_ART_LABEL_PARTY_ICONS, 16, 16, 1, PIXEL_DXT3, 0);
}

void AtPartyListStop() {
  EDASSERTMSG(s_atPartyList, "AtParty: the party image list stopped without a start");
  HandleCloseSafe(s_atPartyList);
  // Cleared so that AtPartyImageList stops handing out the closed list and a later start passes
  // its test.
  s_atPartyList = nullptr;
}

HFrameImageList AtPartyImageList() { return s_atPartyList; }

uint32_t AtPartyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  AtParty* marker = AtPartyOf(msg);
  switch (msg->message) {
    // Painting goes straight to the next handler and so never reaches AtLabelHandleMessage.
    case FR_MSG_PAINT_LAYERS:
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: {
      // The creation datum comes by address.
      const auto* rec = reinterpret_cast<const AtPartyRec*>(*reinterpret_cast<const uintptr_t*>(p1));
      EDASSERTMSG(rec, "AtPartyProc: a marker without its record");
      EDASSERTMSG(!marker, "AtPartyProc: the marker made twice");
      if (!rec || marker) return 0;
      marker = new AtParty(msg->frameId);
      marker->Init(rec);
      return 0;
    }
    case FR_MSG_DETACH:
      if (marker) marker->Destroy();
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_SIZE_CHANGED:
      if (marker) marker->Layout(reinterpret_cast<const float*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE:
      if (marker) *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = marker->ContentSize();
      return 0;
    default:
      break;
  }
  return AtLabelHandleMessage(msg, p1, p2, marker);
}
