// The mission selection window: a list of the missions offered (a random
// one first), a variant panel with a drop list of variants (a random one
// first), confirm and cancel. Confirm hands the chosen pair to the parent;
// the random entries are drawn when the player confirms.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Dialogs/GmDialogsInternal.h"
#include "Game/Windows/Dialogs/GmNpcMissionApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlMissionImageApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds the mission picker from three cooperating controls: a window, a scrolling list of entries
// and a variant panel. The window and the panel each read the creation record while attaching and
// copy what they need into their own arrays. A list entry's child id is its mission id, with 0 for
// the random one, so the list's selection is itself the chosen mission. Picking an entry notifies
// the list, whose notice makes the window send the id to the panel, which shows the name.
// Confirming reads the list's selection, asks the panel for a variant by message, notifies the
// parent with both and destroys the window.
constexpr uint32_t kGmSelMisStyleButton = 0x20100, kGmSelMisStyleView = 0x20000, kGmSelMisStyleList = 0x18000,
                   kGmSelMisStylePanel = 0x100, kGmSelMisStyleDescView = 0x20100, kGmSelMisStyleName = 0x80100,
                   kGmSelMisStylePicture = 0x100, kGmSelMisStyleDrop = 0x100;
constexpr uint32_t kGmSelMisTextConfirm = 31436, kGmSelMisTextCancel = 24, kGmSelMisTextLabel = 837,
                   kGmSelMisTextRandomVariant = 838, kGmSelMisTextRandomVariantDesc = 839,
                   kGmSelMisTextRandomDesc = 840, kGmSelMisTextRandomName = 841;
constexpr uint32_t kGmSelMisTextStyleName = 8;
constexpr uint32_t kGmSelMisNotifyClick = 6, kGmSelMisNotifyPick = 7, kGmSelMisNotifyDouble = 8;
constexpr float kGmSelMisButtonMin = 100, kGmSelMisEntryHeight = 100, kGmSelMisPanelHeight = 160;
// Placement flags.
constexpr uint32_t kGmSelMisPlaceButton = 137, kGmSelMisPlaceBottomRow = 289, kGmSelMisPlaceFill = 96,
                   kGmSelMisPlaceLeftColumn = 196, kGmSelMisPlaceTopLeft = 276, kGmSelMisPlaceTopRow = 304,
                   kGmSelMisPlaceLabel = 134;
constexpr uint32_t kGmSelMisEdgeLeft = 0x4, kGmSelMisEdgeRight = 0x8, kGmSelMisEdgeBottom = 0x1,
                   kGmSelMisEdgeTop = 0x10;

// Each mend of a broken record logs once a window.
void GmSelMisLogOnce(bool* logged, const char* what) {
  // The flag belongs to the caller. Here it is a member of the window or the panel, so a newly
  // opened window can log the same mend again.
  if (*logged) return;
  *logged = true;
  LogMsg(2, "SelectMission: %s", what);
}

uint32_t GmSelMisNameText(uint32_t mission) {
  // Id 0 is the random entry and has no record to look up. An id without a record gives the
  // placeholder text, so callers can pass the result to TextFromId unchecked.
  if (!mission) return kGmSelMisTextRandomName;
  const ConstMissionRec* m = ConstGetMission(mission);
  return m ? m->words[MISSION_W_NAME] : TextIdPlaceholder;
}
uint32_t GmSelMisDescText(uint32_t mission) {
  if (!mission) return kGmSelMisTextRandomDesc;
  const ConstMissionRec* m = ConstGetMission(mission);
  return m ? m->words[MISSION_W_DESC] : TextIdPlaceholder;
}

// A scroll view whose content is a marked-up text; an entry's leaves the
// mouse to the entry below it.
FrId GmSelMisDescView(FrId parent, int32_t child, const wchar* name, bool mouseThrough) {
  // The content record is a local whose address travels through FrCreate, so it is valid only
  // until this function returns. The text control becomes the view's content and is reached
  // through CtlViewGetContent.
  const CtlViewContentRec content{0, CtlTextMlProc, 0};
  const FrId view = FrCreate(parent, kGmSelMisStyleDescView, child, UiCtlViewProc,
                             reinterpret_cast<uintptr_t>(&content), name);
  if (!mouseThrough) return view;
  FrSetMouseMask(view, 0, ~0u);
  // The text is a frame of its own inside the view. Masking the view alone would leave the text
  // catching clicks and hovers meant for the entry.
  if (const FrId text = CtlViewGetContent(view)) FrSetMouseMask(text, 0, ~0u);
  return view;
}
void GmSelMisSetDesc(FrId view, uint32_t textId) {
  // A zero view, or a view without content, is skipped, which lets callers pass the result of
  // FrGetChild straight in.
  if (const FrId text = view ? CtlViewGetContent(view) : 0) CtlTextMlSetText(text, TextFromId(textId));
}

// ---- Entry -------------------------------------------------------------------------------------------

class GmSelMisEntry : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // The creation datum is the mission id itself, not a pointer to a record.
    const uint32_t mission = uint32_t(CtlCreationDatum(p));
    const FrId highlight = FrCreate(frameId, 0, GM_SELMIS_ENTRY_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
    // The highlight covers the whole entry, so it goes on layer -1 to keep it from lying over the
    // name, text and picture. Like the other children it gives up the mouse, so that OnButtonDown
    // and OnHover run on the entry.
    FrSetLayer(highlight, -1);
    FrSetMouseMask(highlight, 0, ~0u);
    GmSelMisSetDesc(GmSelMisDescView(frameId, GM_SELMIS_ENTRY_DESC, u"ViewDesc", true), GmSelMisDescText(mission));
    const FrId name = FrCreate(frameId, kGmSelMisStyleName, GM_SELMIS_ENTRY_NAME, CtlTextProc, 0, u"TxtName");
    FrSetTextStyle(name, kGmSelMisTextStyleName);
    FrSetMouseMask(name, 0, ~0u);
    CtlTextSetText(name, TextFromId(GmSelMisNameText(mission)));
    const FrId picture =
        FrCreate(frameId, kGmSelMisStylePicture, GM_SELMIS_ENTRY_PICTURE, UiMissionImageProc, mission, u"ImgMission");
    FrSetMouseMask(picture, 0, ~0u);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!mouse || mouse->value != FrButtonLeft) return;
    // The frame id and the double-click bit are copied out first, because the parent may destroy
    // this entry while handling the notification, and then neither the members nor the mouse
    // record may be read.
    const FrId self = frameId;
    const bool twice = (mouse->doubleClick & 1) != 0;
    FrNotifyParent(self, kGmSelMisNotifyPick, 0, 0);
    // A double click sends the pick first and the double second, so the entry is reported as
    // picked before the window reacts by confirming.
    if (FrExists(self) && twice) FrNotifyParent(self, kGmSelMisNotifyDouble, 0, 0);
  }

  // The message's own value serves as the on or off argument, so the entry keeps no hover state.
  void OnHover(uintptr_t p) override { Highlight(GM_SELECTION_HIGHLIGHT, p); }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    // One rect runs through all the placements, so their order is the layout: the highlight and
    // picture are placed before the margins come off. With a line height of 17, half is 8, so in
    // an entry 100 high the name starts 8 below the top and the lowest 17 stay free.
    const float line = FrGetLineHeight(frameId), half = std::floor(line / 2);
    FrRect rect{0, 0, size[0], size[1]};
    Place(GM_SELMIS_ENTRY_HIGHLIGHT, kGmSelMisPlaceFill, rect);
    Place(GM_SELMIS_ENTRY_PICTURE, kGmSelMisPlaceLeftColumn, rect);
    FrInsetRect(kGmSelMisEdgeLeft | kGmSelMisEdgeTop, &rect, half);
    FrInsetRect(kGmSelMisEdgeBottom, &rect, line);
    Place(GM_SELMIS_ENTRY_NAME, kGmSelMisPlaceTopLeft, rect);
    FrInsetRect(kGmSelMisEdgeTop, &rect, line);
    Place(GM_SELMIS_ENTRY_DESC, kGmSelMisPlaceTopRow, rect);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // The entry takes all the width on offer and a fixed height, whatever the length of its
    // description, which scrolls in its own view.
    if (rec && rec->answer) *rec->answer = {rec->availWidth, kGmSelMisEntryHeight};
  }

  // The selected state is kept by the highlight child, not here; the list's message is only
  // translated into the 1 or 0 that the child expects.
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    // The list's deselection (70) and selection (71).
    if (message == 70 || message == 71) Highlight(GM_SELECTION_SELECT, message == 71 ? 1 : 0);
    return 0;
  }

 private:
  void Highlight(uint32_t message, uintptr_t on) const {
    if (const FrId highlight = FrGetChild(frameId, GM_SELMIS_ENTRY_HIGHLIGHT)) FrSendMsg(highlight, message, on, 0);
  }
  void Place(int32_t child, uint32_t flags, FrRect& rect) const {
    // Insets can turn the rect inside out when the frame is small. The child is then left where it
    // was instead of being placed in a negative area.
    if (rect.x1 < rect.x0 || rect.y1 < rect.y0) return;
    if (const FrId frame = FrGetChild(frameId, child)) FrPlaceInRect(frame, flags, &rect, nullptr);
  }
};

// ---- Panel -------------------------------------------------------------------------------------------

class GmSelMisPanel : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmSelectMissionRec*>(CtlCreationDatum(p));
    // The variants are copied because Variant and ShowDescription need them long after attaching,
    // and no pointer to the record is kept.
    if (rec && rec->variants)
      for (uint32_t i = 0; i < rec->variantCount; ++i) variants_.Add(rec->variants[i]);
    if (!variants_.Count()) GmSelMisLogOnce(&loggedVariants_, "no variants offered; the variant is 0");
    const FrId drop = FrCreate(frameId, kGmSelMisStyleDrop, GM_SELMIS_PANEL_DROP, UiCtlDropListProc, 0, u"DropVariant");
    GmSelMisDescView(frameId, GM_SELMIS_PANEL_DESC, u"ViewVariant", false);
    const FrId label = FrCreate(frameId, kGmSelMisStyleName, GM_SELMIS_PANEL_LABEL, CtlTextProc, 0, u"TxtVariant");
    CtlTextSetText(label, TextFromId(kGmSelMisTextLabel));
    const FrId name = FrCreate(frameId, kGmSelMisStyleName, GM_SELMIS_PANEL_NAME, CtlTextProc, 0, u"TxtMission");
    FrSetTextStyle(name, kGmSelMisTextStyleName);
    // Item 0 is the random choice and item i + 1 stands for variants_[i]; with three variants,
    // item 2 means variants_[1]. ShowDescription and Variant both undo this offset, so the three
    // must change together.
    CtlDropListAddItem(drop, TextFromId(kGmSelMisTextRandomVariant), 0);
    for (uint32_t i = 0; i < variants_.Count(); ++i) CtlDropListAddItem(drop, TextFromId(variants_[i].nameText), i + 1);
    CtlSendMsg81(drop, 0);
    // The description is set directly, so the panel shows the random text from the start without
    // depending on a notification from the drop list.
    ShowDescription(0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // From the drop list this code carries the chosen item's number in p1, counted as in OnAttach.
    if (n && n->childId == GM_SELMIS_PANEL_DROP && n->code == kGmSelMisNotifyClick) ShowDescription(uint32_t(n->p1));
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float line = FrGetLineHeight(frameId), half = std::floor(line / 2);
    FrRect rect{0, 0, size[0], size[1]};
    FrInsetRect(kGmSelMisEdgeLeft, &rect, half);
    FrInsetRect(kGmSelMisEdgeTop, &rect, line);
    FrInsetRect(kGmSelMisEdgeBottom, &rect, half);
    Place(GM_SELMIS_PANEL_NAME, kGmSelMisPlaceTopLeft, rect);
    FrInsetRect(kGmSelMisEdgeLeft | kGmSelMisEdgeTop, &rect, half);
    // The label and the drop list share a row as high as the drop list wants.
    const FrId drop = FrGetChild(frameId, GM_SELMIS_PANEL_DROP);
    // The drop list is measured at the width left over, before the label takes its share of the
    // row. Without a drop list, one text line stands in for the row's height.
    const float rowHeight = drop ? FrGetPreferredSize(drop, {rect.x1 - rect.x0, 0}).y : line;
    // The upper edge is y1, so the row is cut from y1 downwards, and max keeps it from passing the
    // lower edge. With y0 at 8, y1 at 120 and a row of 24, it spans 96 to 120.
    FrRect row{rect.x0, std::max(rect.y0, rect.y1 - rowHeight), rect.x1, rect.y1};
    Place(GM_SELMIS_PANEL_LABEL, kGmSelMisPlaceLabel, row);
    FrInsetRect(kGmSelMisEdgeLeft, &row, half);
    Place(GM_SELMIS_PANEL_DROP, kGmSelMisPlaceTopRow, row);
    // The row was a copy, so its height must still come off the main rect, capped at the height
    // left. In the same example y1 drops from 120 to 96, and the next inset adds a gap before the
    // description.
    FrInsetRect(kGmSelMisEdgeTop, &rect, std::min(rowHeight, rect.y1 - rect.y0));
    FrInsetRect(kGmSelMisEdgeLeft | kGmSelMisEdgeRight | kGmSelMisEdgeTop, &rect, half);
    Place(GM_SELMIS_PANEL_DESC, kGmSelMisPlaceTopRow, rect);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = {rec->availWidth, kGmSelMisPanelHeight};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // For the variant query p is the address of a uint32_t that receives the answer during the
    // call; for the mission message p is the id itself. The window is the sender of both.
    if (message == GM_SELMIS_PANEL_MSG_VARIANT && p) {
      *reinterpret_cast<uint32_t*>(p) = Variant();
    } else if (message == GM_SELMIS_PANEL_MSG_MISSION) {
      // After the assertion an id beyond the table still shows the placeholder text. Id 0 passes
      // and shows the random name.
      EDASSERTMSG(p < GM_SELMIS_MISSION_END, "GmSelectMissionPanel: a mission id above 876");
      if (const FrId name = FrGetChild(frameId, GM_SELMIS_PANEL_NAME))
        CtlTextSetText(name, TextFromId(p < GM_SELMIS_MISSION_END ? GmSelMisNameText(uint32_t(p)) : TextIdPlaceholder));
    }
    return 0;
  }

 private:
  void Place(int32_t child, uint32_t flags, FrRect& rect) const {
    if (rect.x1 < rect.x0 || rect.y1 < rect.y0) return;
    if (const FrId frame = FrGetChild(frameId, child)) FrPlaceInRect(frame, flags, &rect, nullptr);
  }

  void ShowDescription(uint32_t item) {
    EDASSERTMSG(item <= variants_.Count(), "GmSelectMissionPanel: a drop-list item beyond the variants");
    // The order of the tests protects the index: item 0 has no variant, and an item beyond the
    // array falls through to the placeholder instead of reading past the end.
    const uint32_t text = item == 0 ? kGmSelMisTextRandomVariantDesc
                          : item <= variants_.Count() ? variants_[item - 1].descText
                                                      : TextIdPlaceholder;
    GmSelMisSetDesc(FrGetChild(frameId, GM_SELMIS_PANEL_DESC), text);
  }

  uint32_t Variant() const {
    // This test must come before the random draw, whose remainder by a count of 0 would be a
    // division by zero.
    if (!variants_.Count()) return 0;
    const FrId drop = FrGetChild(frameId, GM_SELMIS_PANEL_DROP);
    const int32_t item = drop ? CtlDropListGetSelection(drop) : 0;
    // Item 0, a negative selection and one out of range all lead to a draw. With four variants and
    // a random number of 10, the index is 10 % 4 = 2. Each query draws anew, so one confirmation
    // should ask only once.
    if (item <= 0 || uint32_t(item) > variants_.Count()) return variants_[RandUint() % variants_.Count()].value;
    return variants_[uint32_t(item) - 1].value;
  }

  // Filled in OnAttach and unchanged afterwards; its order is that of the drop list's items,
  // shifted by one.
  Array<GmSelectMissionVariant> variants_;
  bool loggedVariants_ = false;
};

// ---- Window ------------------------------------------------------------------------------------------

class GmSelMisWindow : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return GmDlgClassBase(msg, p1, p2); }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmSelectMissionRec*>(CtlCreationDatum(p));
    // The game view builds the record from the party window's notification.
    EDASSERTMSG(rec, "SelectMission: created without its record");
    // A null record or a null mission array leaves missions_ empty, which ends with the confirm
    // button disabled below.
    for (uint32_t i = 0; rec && rec->missions && i < rec->missionCount; ++i) {
      // Dropping the id here keeps it out of the list as well as out of the random draw, since
      // both are fed from missions_.
      if (rec->missions[i] >= GM_SELMIS_MISSION_END) {
        GmSelMisLogOnce(&loggedId_, "a mission id of 877 or above is dropped");
        continue;
      }
      missions_.Add(rec->missions[i]);
    }
    const FrId confirm =
        FrCreate(frameId, kGmSelMisStyleButton, GM_SELMIS_CHILD_CONFIRM, UiCtlBtnProc, 0, u"BtnConfirm");
    CtlBtnSetText(confirm, TextFromId(kGmSelMisTextConfirm));
    const FrId cancel = FrCreate(frameId, kGmSelMisStyleButton, GM_SELMIS_CHILD_CANCEL, UiCtlBtnProc, 0, u"BtnCancel");
    CtlBtnSetText(cancel, TextFromId(kGmSelMisTextCancel));
    // The list is the content of the scroll view, not a direct child of the window, so later code
    // has to reach it through List().
    const CtlViewContentRec content{kGmSelMisStyleList, CtlFrameListSelectProc, 0};
    const FrId view = FrCreate(frameId, kGmSelMisStyleView, GM_SELMIS_CHILD_LIST, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), u"ViewMissions");
    FrAddHandler(view, UiWindowBackgroundProc, 0);
    // The panel receives the same record and takes its variants from it. It exists before the list
    // is filled, so a selection notice sent from here on finds it.
    FrCreate(frameId, kGmSelMisStylePanel, GM_SELMIS_CHILD_PANEL, GmSelectMissionPanelProc,
             reinterpret_cast<uintptr_t>(rec), u"PanelVariant");
    if (const FrId list = List()) {
      // The child id and the creation datum both carry the mission id, 0 for this random entry.
      // Confirm relies on the child id, the entry's OnAttach on the datum.
      CtlFrameListAddFrame(list, 0, 0, GmSelectMissionEntryProc, 0);
      for (uint32_t i = 0; i < missions_.Count(); ++i)
        CtlFrameListAddFrame(list, 0, int32_t(missions_[i]), GmSelectMissionEntryProc, missions_[i]);
    }
    // The count is taken after filtering, so an offer made up only of dropped ids also disables
    // the button. The random entry is still listed then.
    if (!missions_.Count()) {
      // A random draw from nothing would divide by zero.
      GmSelMisLogOnce(&loggedEmpty_, "no mission offered; confirm stays disabled");
      FrEnable(confirm, 0);
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case GM_SELMIS_CHILD_CONFIRM:
        // Confirm can end by destroying this window, so nothing may touch the members after it;
        // the same goes for the cancel case.
        if (n->code == kGmSelMisNotifyClick) Confirm();
        return;
      case GM_SELMIS_CHILD_CANCEL:
        if (n->code == kGmSelMisNotifyClick) FrDestroy(frameId);
        return;
      case GM_SELMIS_CHILD_LIST:
        // Here p1 is the selected entry's child id, and therefore the mission id the panel
        // expects.
        if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
          if (const FrId panel = FrGetChild(frameId, GM_SELMIS_CHILD_PANEL))
            FrSendMsg(panel, GM_SELMIS_PANEL_MSG_MISSION, n->p1, 0);
        } else if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1) {
          // This notice wraps one that came from an entry: p1 points to the inner record, whose
          // code tells a double click from a plain pick.
          const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
          const FrId confirm = FrGetChild(frameId, GM_SELMIS_CHILD_CONFIRM);
          // The double click is passed to the confirm button, and only while that is enabled, so
          // it cannot get round the disabled state set for an empty offer.
          if (item->code == kGmSelMisNotifyDouble && confirm && FrIsEnabled(confirm)) CtlSendMsg70(confirm);
        }
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrRect rect{0, 0, size[0], size[1]};
    // The buttons use up the width of a copy, while rect keeps its full width for the panel and
    // the list.
    FrRect row = rect;
    float tallest = 0;
    for (int32_t id : {GM_SELMIS_CHILD_CANCEL, GM_SELMIS_CHILD_CONFIRM}) {
      const FrId button = FrGetChild(frameId, id);
      if (!button || row.x1 < row.x0) continue;
      // The spec carries the minimum width in and brings the button's height back in outHeight.
      FrSizeSpec spec{4, kGmSelMisButtonMin, 0, 0, 0, 0, 0};
      FrPlaceInRect(button, kGmSelMisPlaceButton, &row, &spec);
      tallest = std::max(tallest, spec.outHeight);
    }
    // The taller button decides how much comes off the bottom: heights of 30 and 34 take away 34.
    // The panel then takes its row from what is left, and the list must come last because it fills
    // the remainder.
    FrInsetRect(kGmSelMisEdgeBottom, &rect, std::min(tallest, rect.y1 - rect.y0));
    if (const FrId panel = FrGetChild(frameId, GM_SELMIS_CHILD_PANEL))
      FrPlaceInRect(panel, kGmSelMisPlaceBottomRow, &rect, nullptr);
    if (const FrId view = FrGetChild(frameId, GM_SELMIS_CHILD_LIST); view && rect.y1 >= rect.y0)
      FrPlaceInRect(view, kGmSelMisPlaceFill, &rect, nullptr);
  }

 private:
  FrId List() const {
    const FrId view = FrGetChild(frameId, GM_SELMIS_CHILD_LIST);
    return view ? CtlViewGetContent(view) : 0;
  }

  void Confirm() {
    int32_t child = 0;
    const FrId list = List();
    // The return value tells whether anything is selected; child alone cannot, because 0 is also
    // the id of the random entry.
    if (!list || !CtlFrameListGetSelection(list, &child)) {
      LogMsg(2, "SelectMission: confirmed without a selected entry");
      return;
    }
    // Guards the remainder below even if a click arrives while no mission is held. It shares its
    // flag with OnAttach, so the message is not logged twice.
    if (!missions_.Count()) {
      GmSelMisLogOnce(&loggedEmpty_, "no mission offered; confirm stays disabled");
      return;
    }
    // For the random entry one of the offered missions is drawn: with 5, 12 and 40 on offer and a
    // random number of 7, index 7 % 3 = 1 gives mission 12.
    const uint32_t mission = child ? uint32_t(child) : missions_[RandUint() % missions_.Count()];
    // Stays 0 if the panel is missing. Otherwise the panel writes into it before FrSendMsg
    // returns, so it can be used right away.
    uint32_t variant = 0;
    if (const FrId panel = FrGetChild(frameId, GM_SELMIS_CHILD_PANEL))
      FrSendMsg(panel, GM_SELMIS_PANEL_MSG_VARIANT, reinterpret_cast<uintptr_t>(&variant), 0);
    // The parent may destroy the window while handling the choice. The id is therefore copied to a
    // local, and the frame is destroyed here only if it still exists.
    const FrId self = frameId;
    FrNotifyParent(self, GM_SELMIS_NOTIFY_CHOSEN, mission, variant);
    if (FrExists(self)) FrDestroy(self);
  }

  Array<uint32_t> missions_;
  bool loggedId_ = false, loggedEmpty_ = false;
};

}  // namespace

// The three procedures lie outside the unnamed namespace because they are named elsewhere: the
// window above creates its entries and its panel through the other two.
uint32_t GmSelectMissionProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSelMisWindow>(msg, p1, p2);
}

uint32_t GmSelectMissionEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSelMisEntry>(msg, p1, p2);
}

uint32_t GmSelectMissionPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSelMisPanel>(msg, p1, p2);
}
