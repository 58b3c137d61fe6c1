// The location info panel: built once for the clicked location from its
// form, refreshed whenever the chosen map changes (district chooser, port
// list) or the guild's hall list changes, and painted with the wedge that
// points at the tag.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Map/GmMapApi.h"
#include "Game/Windows/Map/GmMapInfoApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlDistrictApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiTabardApi.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kGmInfoClassFlags = 0x28;
constexpr uint32_t kGmInfoCancelStyle = 0x222000, kGmInfoTravelStyle = 0x224000, kGmInfoDistrictStyle = 0x1000,
                   kGmInfoGapStyle = 0x4000, kGmInfoViewStyle = 0x20000, kGmInfoListStyle = 0x18000,
                   kGmInfoRowStyle = 0x4000, kGmInfoThumbStyle = 0x1000, kGmInfoPortsTextStyle = 0x80000,
                   kGmInfoTitleStyle = 0xA4000;
constexpr uint32_t kGmInfoTextCancel = 24, kGmInfoTextTravel = 687, kGmInfoTextPorts = 697;
constexpr uint32_t kGmInfoTextHeld = 692, kGmInfoTextHolderName = 510, kGmInfoTextBreak = 2,
                   kGmInfoTextAllegiance = 694, kGmInfoTextUnheld = 693, kGmInfoTextGap = 7,
                   kGmInfoTextUnknownKind = 3;
constexpr uint32_t kGmInfoTextStyle = 8, kGmInfoTextStyleMsg = 75;
constexpr uint32_t kGmInfoKindGuildHall = 4;
// The same number is used to listen in OnAttach and to recognise the event in OnControl.
constexpr uint32_t kGmInfoHallListEvent = GameEvtGuildListDone::kNumber;
constexpr uint32_t kGmInfoTabardFrame = 175175, kGmInfoTabardLayer = 7;
constexpr uint32_t kGmInfoThumbOp = 7, kGmInfoThumbStage = 18, kGmInfoThumbFormat = 992;
constexpr uint32_t kGmInfoListItem = 6, kGmInfoRowActivated = 8;
constexpr const wchar* kGmInfoForm = u"GmMapInfo";
constexpr const wchar* kGmInfoFormHall = u"GmMapInfo-GuildHall";
constexpr const wchar* kGmInfoFormPorts = u"GmMapInfo-UsingPortList";

// ---- The tabard in its frame -------------------------------------------------------------------
// The tabard control with a nine-grid border on its own layer.
uint32_t GmInfoTabardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiTabardProc);
      return 0;
    case FR_MSG_PAINT_LAYERS: {
      // The tabard control handles the message first and its answer is what gets returned; the
      // border is added only when the paint mask has bit 1.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      if (paint && (paint->mask & 0x2)) {
        wchar name[FILE_NAME_CHARS];
        FileIdToName(kGmInfoTabardFrame, name);
        const uint32_t size[2] = {32, 32};
        FrAddNineGrid(msg->frameId, &paint->outer, name, size, 7, 0, kGmInfoTabardLayer, nullptr);
      }
      return answer;
    }
    case FR_MSG_MARGINS: {
      // The base runs first because its margins are then overwritten, not added to. A null p2
      // leaves nothing to write.
      FrCallNextProc(msg, p1, p2);
      // Left, bottom, right, top.
      if (auto* margins = reinterpret_cast<float*>(p2)) {
        margins[0] = 8, margins[1] = 8, margins[2] = 8, margins[3] = 5;
      }
      return 0;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

// ---- The thumbnail -----------------------------------------------------------------------------
// An image control that message 70 points at a location's world-map picture.
uint32_t GmInfoThumbProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlClassSetBase(p1, CtlImgProc);
    return 0;
  }
  // The message has two meanings: sent to the thumbnail it carries the map to show, sent to the
  // panel it asks for the travel record.
  if (msg->message != GM_MAP_INFO_MSG_TRAVEL) return FrCallNextProc(msg, p1, p2);
  const uint32_t map = uint32_t(p1);
  // Stays null when the map is out of range, has no picture or its texture fails to load. The
  // image message is sent all the same, so the control is told about the change in those cases
  // too.
  HGrMaterial material = nullptr;
  if (map < CONST_MAP_COUNT)
    if (const uint32_t file = GmMapMissionOf(map).mapImage()) {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(file, name);
      HGrTexture texture = GrTextureLoad(name, 0);
      if (texture)
        material = GrMaterialCreate(1, &texture, &kGmInfoThumbOp, &kGmInfoThumbStage, nullptr, nullptr,
                                    kGmInfoThumbFormat, 0);
      HandleCloseSafe(texture);
    }
  CtlImgRec rec{material, Vec2{1, 1}, Vec2{0, 0}, Vec2{0, 0}};
  FrSendMsg(msg->frameId, 72, reinterpret_cast<uintptr_t>(&rec), 0);
  // Released only after the send, because the record carries the handle itself. Closing it safely
  // covers the null case.
  HandleCloseSafe(material);
  return 0;
}

// ---- The panel ---------------------------------------------------------------------------------
class GmMapInfoPanel;
// The attached panels, not owned. OnAttach adds and OnDetach removes, and GmMapInfoOf finds a
// frame's panel here.
std::vector<GmMapInfoPanel*> s_gmInfoPanels;

// `info` is the panel's whole state. Choose replaces it for a new map and calls Refresh, which
// pushes it into the children; the district drop-down writes its choice straight back into it;
// OnControl copies it out as the travel record.
class GmMapInfoPanel : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) {
      CtlClassSetBase(p1, UiCtlDlgProc);
      // The flags are added with an or, so what the dialog base has put into the style survives.
      if (const auto* q = reinterpret_cast<const FrClassQueryRec*>(p1); q && q->style) *q->style |= kGmInfoClassFlags;
      return 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  // The children are made first, then the form is applied, and only then is a map chosen, because
  // Choose ends in Refresh, which sends to those children.
  void OnAttach(uintptr_t p) override {
    s_gmInfoPanels.push_back(this);
    info.frame = frameId;
    const auto* create = reinterpret_cast<const GmMapInfoCreate*>(CtlCreationDatum(p));
    EDASSERTMSG(create && create->map < CONST_MAP_COUNT, "GmMapInfo: a panel for no location");
    // A bad creation record leaves the panel without children, though it is already listed and
    // OnDetach will remove it.
    if (!create || create->map >= CONST_MAP_COUNT) return;
    const GmMapMission m = GmMapMissionOf(create->map);
    // The two kinds exclude each other. The hall is tested first when the form is picked.
    const bool hall = m.type() == kGmInfoKindGuildHall, ports = (m.flags() & GM_MAP_FLAG_PORT) != 0;
    EDASSERTMSG(!(hall && ports), "GmMapInfo: a guild hall with a port list");
    FrSetLayer(FrCreate(frameId, 0, GM_MAP_INFO_CHILD_BORDER, UiCtlPanelBackgroundProc, 0, u"BorderThumb"), 2);
    FrCreate(frameId, kGmInfoCancelStyle, GM_MAP_INFO_CHILD_CANCEL, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kGmInfoTextCancel)), u"BtnCancel");
    FrCreate(frameId, kGmInfoTravelStyle, GM_MAP_INFO_CHILD_TRAVEL, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kGmInfoTextTravel)), u"BtnTravel");
    // A guild hall has no district child, which is why Refresh checks for it before sending to it.
    if (!hall) FrCreate(frameId, kGmInfoDistrictStyle, GM_MAP_INFO_CHILD_DISTRICT, UiCtlDistrictListProc, 0, u"District");
    FrSetLayer(FrCreate(frameId, kGmInfoThumbStyle, GM_MAP_INFO_CHILD_THUMB, GmInfoThumbProc, 0, u"ImgThumb"), 0);
    const FrId tabard = FrCreate(frameId, 0, GM_MAP_INFO_CHILD_TABARD, GmInfoTabardProc, 0, u"TabardAlliance");
    FrSetLayer(tabard, 1);
    // Hidden until Refresh finds a guild that holds the hall.
    FrShow(tabard, 0);
    CtlViewContentRec desc{0, CtlTextMlProc, 0};
    FrCreate(frameId, kGmInfoViewStyle, GM_MAP_INFO_CHILD_DESC, UiCtlViewProc, reinterpret_cast<uintptr_t>(&desc),
             u"TxtDesc");
    const FrId title = FrCreate(frameId, kGmInfoTitleStyle, GM_MAP_INFO_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
    FrSendMsg(title, kGmInfoTextStyleMsg, kGmInfoTextStyle, 0);
    if (ports) MakePortList(m.region());
    FrApplyForm(frameId, hall ? kGmInfoFormHall : ports ? kGmInfoFormPorts : kGmInfoForm);
    // Kept in the parent's coordinates; OnPaint maps it into the panel's own.
    info.anchor = Vec2{create->anchorX, create->anchorY};
    if (ports) {
      int32_t selected = -1;
      // The rows carry map ids as their item ids, so the selection is itself the map to choose.
      // The start value of -1 fails the range test below if nothing is written.
      const bool any = CtlFrameListGetSelection(List(), &selected) != 0;
      // Which home maps a port offers follows the player's unlocks: an empty
      // list leaves nothing chosen and Travel disabled.
      if (any && selected >= 0 && uint32_t(selected) < CONST_MAP_COUNT) Choose(uint32_t(selected));
      else Refresh();
    } else {
      // Without a port list the clicked location is the choice, and it stays so for the panel's
      // life.
      Choose(create->map);
    }
    FrListen(frameId, kGmInfoHallListEvent);
  }

  void OnDetach() override {
    // Without this GmMapInfoOf could hand out a pointer into a panel that is gone.
    s_gmInfoPanels.erase(std::remove(s_gmInfoPanels.begin(), s_gmInfoPanels.end(), this), s_gmInfoPanels.end());
  }

  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    if (!paint || !(paint->mask & (1u << GM_MAP_INFO_WEDGE_LAYER))) return;
    const FrId parent = FrGetParent(frameId);
    if (!parent) return;
    // Mapped anew at each paint rather than stored, so the wedge keeps pointing at the tag after
    // the panel has moved.
    const Vec2 anchor = FrMapPoint(parent, info.anchor, frameId);
    GmMapAddCallout(frameId, anchor, paint->outer, GM_MAP_INFO_WEDGE_LAYER);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case GM_MAP_INFO_CHILD_CANCEL:
        // Returns straight after the destroy, since the panel must not be touched any more.
        if (n->code == 6) FrDestroy(frameId);
        return;
      case GM_MAP_INFO_CHILD_TRAVEL:
        // The panel does not travel itself: it tells the parent, and the details are available
        // through GM_MAP_INFO_MSG_TRAVEL.
        if (n->code == 6) FrNotifyParent(frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
        return;
      case GM_MAP_INFO_CHILD_DISTRICT:
        if (n->code == UI_CTL_DISTRICT_LIST_NOTIFY_CHOSEN)
          if (const auto* c = reinterpret_cast<const DistrictChoice*>(n->p1)) {
            // The names cross over: the choice's language goes into info.district and its district
            // into info.extra. Refresh builds its DistrictChoice with the same crossing, so change
            // both together. No Refresh is needed here, as the drop-down already shows the choice.
            info.territory = c->territory;
            info.district = uint32_t(c->language);
            info.extra = c->district;
          }
        return;
      case GM_MAP_INFO_CHILD_PORTS:
        if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
          // p1 is the item id of the selected row, which MakePortList set to the map id.
          Choose(uint32_t(n->p1));
        } else if (n->code == kGmInfoListItem) {
          // A row's own notification arrives wrapped: p1 of the list's notification points at the
          // row's, whose p1 in turn points at the mouse record. Each level is checked for null
          // before it is read.
          const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
          const auto* mouse = item ? reinterpret_cast<const FrMouseMsgRec*>(item->p1) : nullptr;
          // A double click on a row acts like the Travel button. The button is disabled while no
          // map is chosen, so the same condition is tested here by hand.
          if (item && item->code == kGmInfoRowActivated && mouse && (mouse->doubleClick & 1) && info.map < CONST_MAP_COUNT)
            FrNotifyParent(frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
        }
        return;
      default:
        return;
    }
  }

  // Answers 1 only to the request for the travel record. The hall list event refreshes the panel,
  // since the holder, the tabard and the description may all have changed.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GM_MAP_INFO_MSG_TRAVEL) {
      auto* out = reinterpret_cast<GmMapInfoTravelRec*>(p);
      EDASSERTMSG(out, "GmMapInfo: the travel record asked into nothing");
      if (out) *out = {info.district, info.extra, info.map, info.territory};
      return 1;
    }
    if (message == kGmInfoHallListEvent) Refresh();
    return 0;
  }

  GmMapInfo info;

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // The list is the content inside the scrolling view, not the child itself; selection queries
  // have to go to this frame.
  FrId List() const { return CtlViewGetContent(Child(GM_MAP_INFO_CHILD_PORTS)); }

  void MakePortList(uint32_t region) {
    FrCreate(frameId, kGmInfoGapStyle, GM_MAP_INFO_CHILD_GAP, UiCtlSeparatorProc, 0, u"GapPorts");
    CtlViewContentRec content{kGmInfoListStyle, CtlFrameListSelectProc, 0};
    const FrId view = FrCreate(frameId, kGmInfoViewStyle, GM_MAP_INFO_CHILD_PORTS, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), u"ListPorts");
    const FrId list = CtlViewGetContent(view);
    FrAddHandler(list, UiCtlPanelBackgroundProc, 0);
    const FrId text = FrCreate(frameId, kGmInfoPortsTextStyle, GM_MAP_INFO_CHILD_PORTS_TEXT, CtlTextProc, 0, u"TxtPorts");
    FrSendMsg(text, kGmInfoTextStyleMsg, kGmInfoTextStyle, 0);
    CtlTextSetText(text, TextFromId(kGmInfoTextPorts));
    GmMapHomeList homes;
    GmMapHomeMaps(region, &homes);
    for (uint32_t i = 0; i < homes.count; ++i) {
      const uint32_t home = homes.ids[i];
      // A port offers only homes in other regions than its own, so the list can end up empty even
      // if the player has homes.
      if (home >= CONST_MAP_COUNT || GmMapMissionOf(home).region() == region) continue;
      // The map id serves as the row's item id; OnAttach and OnChildNotify read it back as the map
      // to choose.
      CtlFrameListAddFrame(list, kGmInfoRowStyle, int32_t(home), UiCtlSelectItemProc,
                           reinterpret_cast<uintptr_t>(TextFromId(GmMapMissionOf(home).titleText())));
    }
  }

  // Starts a map from its default territory and language. Both are set to none beforehand in case
  // UiChooseDistrict leaves them alone, and info.extra goes back to 0 because the district picked
  // for the previous map means nothing for this one.
  void Choose(uint32_t map) {
    int32_t territory = UI_DISTRICT_TERRITORY_NONE;
    uint32_t language = UI_DISTRICT_LANGUAGE_NONE;
    UiChooseDistrict(map, &territory, &language);
    info.territory = territory;
    info.district = language;
    info.map = map;
    info.extra = 0;
    Refresh();
  }

  void Refresh() {
    const bool chosen = info.map < CONST_MAP_COUNT;
    // Done before the early return, so that a panel without a chosen map still gets its Travel
    // button disabled.
    FrEnable(Child(GM_MAP_INFO_CHILD_TRAVEL), chosen ? 1 : 0);
    if (!chosen) return;
    const GmMapMission m = GmMapMissionOf(info.map);
    // Only a location with a nonzero word10 is looked up. A null holder can thus mean either no
    // such hall or a hall without an entry in the list.
    const GuCliListEntry* holder = m.word10() ? GuCliFindHallEntry(info.map) : nullptr;
    if (const FrId district = Child(GM_MAP_INFO_CHILD_DISTRICT)) {
      // The drop-down is given the redirect's target, while info.map, and with it the travel
      // record, keeps the location's own id.
      uint32_t shown = info.map;
      if (m.flags() & GM_MAP_FLAG_REDIRECT) {
        shown = m.redirectMap();
        EDASSERTMSG(shown < CONST_MAP_COUNT, "GmMapInfo: a redirect without target");
      }
      const DistrictChoice choice{shown, info.territory, int32_t(info.district), info.extra};
      FrSendMsg(district, UI_CTL_DISTRICT_LIST_MSG_SET, reinterpret_cast<uintptr_t>(&choice), 0);
    }
    FrSendMsg(Child(GM_MAP_INFO_CHILD_THUMB), GM_MAP_INFO_MSG_TRAVEL, info.map, 0);
    CtlTextSetText(Child(GM_MAP_INFO_CHILD_TITLE), TextFromId(m.titleText()));
    CtlTextMlSetText(CtlViewGetContent(Child(GM_MAP_INFO_CHILD_DESC)), GmMapInfoDescription(info.map));
    const FrId tabard = Child(GM_MAP_INFO_CHILD_TABARD);
    // The tabard gets the holder's detail before it is shown; with no holder it is just hidden,
    // and whatever it was last given stays in place.
    if (holder) {
      const UiTabardSource source{0, holder->detail};
      FrSendMsg(tabard, UI_TABARD_MSG_SET, reinterpret_cast<uintptr_t>(&source), 0);
    }
    FrShow(tabard, holder ? 1 : 0);
  }
};

// One buffer for all descriptions: the next call of GmMapInfoDescription rewrites it, so a
// returned text has to be used or copied at once.
TextArray s_gmInfoDesc;

// The HUD's "District" is the same district drop-down as this panel's: with
// the travel style it asks the player and requests the move itself.
const bool s_gmMapInfoDistrictFilled = (GmWindowsFill({.UiDistrictSelectProc = UiCtlDistrictListProc}), true);

}  // namespace

// An ordinary location yields its description alone. One with a nonzero word10 gets the hall's
// state in front: the holder's name and allegiance, or the unheld line, then a gap and the
// description. An id out of range yields the text of TextIdNone.
const wchar* GmMapInfoDescription(uint32_t map) {
  if (map >= CONST_MAP_COUNT) return TextArraySetId(&s_gmInfoDesc, TextIdNone);
  const GmMapMission m = GmMapMissionOf(map);
  const uint32_t desc = m.W(MISSION_W_DESC);
  if (!m.word10()) return TextArraySetId(&s_gmInfoDesc, desc);
  if (const GuCliListEntry* h = GuCliFindHallEntry(map)) {
    // The format calls take pairs of argument number and value, ended by a 0. The holder's name
    // and tag are joined first, and the result then fills argument 10 of the held line.
    const wchar* name = TextFormatId(kGmInfoTextHolderName, 7, h->name, 8, h->tag, 0);
    TextArraySetIdFormat(&s_gmInfoDesc, kGmInfoTextHeld, 10, name, 0);
    TextArrayAppendId(&s_gmInfoDesc, kGmInfoTextBreak);
    // Only kinds 0 and 1 are looked up in the constants; a higher value takes the fallback text.
    const uint32_t side = h->kind <= 1 ? ConstGetCharKindWord(h->kind) : kGmInfoTextUnknownKind;
    TextArrayAppendIdFormat(&s_gmInfoDesc, kGmInfoTextAllegiance, 11, TextFromId(side), 1, h->valueA, 0);
  } else {
    TextArraySetId(&s_gmInfoDesc, kGmInfoTextUnheld);
  }
  TextArrayAppendId(&s_gmInfoDesc, kGmInfoTextGap);
  return TextArrayAppendId(&s_gmInfoDesc, desc);
}

// Each axis is decided alone: from the middle on the panel goes before the anchor, otherwise after
// it, always GM_MAP_INFO_GAP away. In a frame 1000 wide, a panel of 300 starts at 300 minus the
// gap for an anchor at 600, and at 400 plus the gap for one at 400.
Vec2 GmMapInfoPlace(Vec2 anchor, Vec2 size, Vec2 frame) {
  const auto axis = [](float a, float s, float f) { return a >= f / 2 ? a - s - GM_MAP_INFO_GAP : a + GM_MAP_INFO_GAP; };
  return Vec2{axis(anchor.x, size.x, frame.x), axis(anchor.y, size.y, frame.y)};
}

// Null for a frame that is not an attached panel. The pointer leads into the panel itself, so it
// must not be kept past the panel's detach.
GmMapInfo* GmMapInfoOf(FrId frame) {
  for (GmMapInfoPanel* p : s_gmInfoPanels)
    if (p->frameId == frame) return &p->info;
  return nullptr;
}

uint32_t GmMapInfoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmMapInfoPanel>(msg, p1, p2);
}
