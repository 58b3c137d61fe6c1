// The join panel of the formation: the parties that invite the player's
// party, in a roster of the first collection, with accept and decline for
// the party's leader. An answer disables both buttons until the next
// selection or change of the lead, so a double click sends one request.
#include "Base/rtl/AssertApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <utility>

namespace {

// Builds two buttons and a scroll view around a roster, then keeps the buttons in step with the
// roster. Update decides whether they are shown and enabled; it runs after creation, on each
// selection notice and on each leader event. A click asks the roster which party is selected,
// sends the answer for it and disables both buttons. The panel stores nothing itself: the
// selection stays in the roster and is asked for each time it is needed.
constexpr uint32_t kPtJoinViewStyle = 0x20200, kPtJoinButtonStyle = 0x20300, kPtJoinButtonFlags = 1;
constexpr uint32_t kPtJoinPlaceButton = 259, kPtJoinPlaceView = 96, kPtJoinMeasureView = 289;
// Sent to the parent when the roster reports PT_ROSTER_NOTIFY_EMPTY. Clicks on the two buttons are
// dealt with in OnChildNotify and are not passed up.
constexpr uint32_t kPtJoinNotifyClick = 6;

class PtJoin : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // Both buttons start disabled, so neither can answer before Update has looked at the
    // selection.
    for (auto [id, text] : {std::pair{PT_JOIN_CHILD_ACCEPT, PT_TEXT_JOIN_ACCEPT}, std::pair{PT_JOIN_CHILD_DECLINE, PT_TEXT_JOIN_DECLINE}}) {
      const FrId b = FrCreate(frameId, kPtJoinButtonStyle, id, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(text)), nullptr);
      FrSetHandlerFlags(b, UiCtlBtnProc, kPtJoinButtonFlags, 0);
      FrEnable(b, 0);
    }
    const PtRosterCreateRec roster{0};
    const CtlViewContentRec content{PT_ROSTER_STYLE_JOIN, PtRosterProc, reinterpret_cast<uintptr_t>(&roster)};
    FrCreate(frameId, kPtJoinViewStyle, PT_JOIN_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
    // Must follow the creation of all three children: it looks up both buttons and may ask the
    // view for the selection.
    Update();
    FrListen(frameId, GameEvtPartyLeader::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == PT_JOIN_CHILD_VIEW) {
      if (n->code == PT_ROSTER_NOTIFY_EMPTY) FrNotifyParent(frameId, kPtJoinNotifyClick, n->p1, 0);
      else if (n->code == PT_ROSTER_NOTIFY_SELECTION) Update();
      return;
    }
    if (n->code != CTL_NOTIFY_BTN_CLICKED || (n->childId != PT_JOIN_CHILD_ACCEPT && n->childId != PT_JOIN_CHILD_DECLINE))
      return;
    // An answer disables both buttons: a second click of a double click answers nothing.
    if (!FrIsEnabled(FrGetChild(frameId, n->childId))) return;
    // Read at the moment of the click. With nothing selected no request goes out, but the buttons
    // are still disabled below.
    const uint32_t party = Selected();
    if (party) {
      if (n->childId == PT_JOIN_CHILD_ACCEPT) PyCliAcceptParty(party);
      else PyCliDeclineParty(party);
    }
    // They stay disabled until Update runs again, on a new selection or a leader event.
    for (int32_t id : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE}) FrEnable(FrGetChild(frameId, id), 0);
  }

  // Each placement takes its share out of r, so decline gets its place first, accept the next, and
  // the view what is left. Hidden buttons are skipped and leave their room to the view.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrSizeSpec spec = Spec();
    for (int32_t id : {PT_JOIN_CHILD_DECLINE, PT_JOIN_CHILD_ACCEPT})
      if (const FrId b = FrGetChild(frameId, id); b && FrIsVisible(b)) FrPlaceInRect(b, kPtJoinPlaceButton, &r, &spec);
    FrPlaceInRect(FrGetChild(frameId, PT_JOIN_CHILD_VIEW), kPtJoinPlaceView, &r, nullptr);
  }

  // Goes through the children in the same order as OnLayout with the same button size, so the size
  // asked for matches the later placement. An available extent of 0 means no limit: 300 by 0
  // measures within width 300 and unlimited height.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
             rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    FrSizeSpec spec = Spec();
    for (int32_t id : {PT_JOIN_CHILD_DECLINE, PT_JOIN_CHILD_ACCEPT})
      if (const FrId b = FrGetChild(frameId, id); b && FrIsVisible(b)) FrMeasureInRect(b, kPtJoinPlaceButton, &r, &used, &spec);
    // The view has a measuring code separate from its placing code, while the buttons use one code
    // for both.
    FrMeasureInRect(FrGetChild(frameId, PT_JOIN_CHILD_VIEW), kPtJoinMeasureView, &r, &used, nullptr);
    *rec->answer = used;
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message == GameEvtPartyLeader::kNumber) Update();
    return 0;
  }

 private:
  // The buttons at least 100 wide.
  static FrSizeSpec Spec() {
    FrSizeSpec spec{};
    spec.flags = 4;
    spec.width = 100;
    return spec;
  }

  // The selected party of the roster; 0 for none. The join roster selects
  // only parties of the first collection.
  uint32_t Selected() const {
    // Zeroed first, so a roster that writes no answer counts as no selection.
    PtPendingAction s{};
    FrSendMsg(FrGetChild(frameId, PT_JOIN_CHILD_VIEW), PT_ROSTER_MSG_SELECTION, 0, reinterpret_cast<uintptr_t>(&s));
    if (!s.present) return 0;
    EDASSERTMSG(s.kind == PT_PICK_PARTY_A && s.key, "PtJoin: a selection that is no party of the first collection");
    return s.key;
  }

  // Flag 7 decides whether the buttons are seen, and the selection whether they can be pressed.
  // With the flag set and nothing selected they are shown but disabled; with the flag clear the
  // roster is not even asked.
  void Update() {
    const bool wanted = PyCliTestFlag7() != 0;
    const bool enabled = wanted && Selected() != 0;
    bool changed = false;
    for (int32_t id : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE}) {
      const FrId b = FrGetChild(frameId, id);
      // Set on every run, not just on a change: this is what makes the buttons usable again after
      // an answer has disabled them.
      FrEnable(b, enabled ? 1 : 0);
      // Only a button whose visibility differs is switched. Hidden buttons take no room, so a
      // switch calls for a new layout, while enabling alone does not.
      if ((FrIsVisible(b) != 0) != wanted) FrShow(b, wanted ? 1 : 0), changed = true;
    }
    if (changed) FrRequestLayout(frameId);
  }
};

}  // namespace

uint32_t PtJoinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiCtlInstanceProc<PtJoin>(msg, p1, p2); }
