// The attributes window's factions page: a row per faction with its icon,
// name and the player's standing against its maximum; factions 0, 1 and 3
// show once the player has met them (or on a map of mission type 2).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Attrib/AttribApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>

namespace {

// Builds a scrolling list with one row per faction and keeps it in step with the character's
// counters. The page creates the rows once, then a visibility pass hides or shows them, puts one
// row in front and tells each row whether it is the first or last shown. A row turns those flags
// into its gap and separator, and listens itself for the events that change its bar, so the page
// handles nothing but visibility. Three tables share the faction index as their key. The functions
// after the namespace give bounds-checked access to them and hold the rule for showing all rows.
constexpr uint32_t kAttribFactionsViewStyle = 0x20080, kAttribFactionRowStyle = 0;
constexpr uint32_t kAttribFRowPartStyle = 0x300, kAttribFRowNameStyle = 0x80300;
constexpr uint32_t kAttribFRowNameColour = 0xFFFFEAB8;
constexpr float kAttribSeparatorOpacity = 0.5f;
constexpr uint32_t kAttribFRowBarType = 6;
constexpr uint32_t kAttribFRowTipFrame = 10, kAttribFRowTipAnchor = 3;
constexpr uint32_t kAttribFactionTextNone = 3;
// The map kind that shows every faction, and the counters that say the player met them.
constexpr uint32_t kAttribFactionsMapKind = 2;
// Read by the rule in AttribFactionsAllShown and by the page's event filter, so a counter added
// here takes effect in both. The numbers are also the last column of rows 0, 1 and 3 of
// kAttribFactions.
constexpr uint32_t kAttribFactionsMetCounters[] = {2, 4, 6};
// Bounds the map id before it indexes the mission constants; an id of 877 or more is not looked
// up.
constexpr uint32_t kAttribMissionCount = 877;
// The row that always shows, first.
constexpr int32_t kAttribFactionFirst = 2;

// Indexed by faction, like kAttribFactionMaxima and kAttribFactionEvents below. Moving an entry
// means moving it in all three and checking kAttribFactionFirst, which is an index into the same
// order.
const AttribFaction kAttribFactions[ATTRIB_FACTIONS] = {
    {191406, 1, 695, 2}, {191408, 3, 696, 4}, {191412, 11, 27708, 12}, {369945, 5, 95124, 6},
};

// The faction values the character client keeps as the standings' maxima, by faction.
uint32_t (*const kAttribFactionMaxima[ATTRIB_FACTIONS])() = {ChCliGetFaction1, ChCliGetFaction2, ChCliGetFaction3,
                                                             ChCliGetFaction4};
// The events that refresh faction 0 to 3's bar.
constexpr uint32_t kAttribFactionEvents[ATTRIB_FACTIONS] = {GameEvtCharFaction1::kNumber, GameEvtCharFaction2::kNumber,
                                                            GameEvtCharFaction3::kNumber, GameEvtCharFaction4::kNumber};

// The view is the page's child 0 and the list is the view's content, not a direct child of the
// page. Answers 0 when the view does not exist, which callers test for.
FrId AttribFactionList(FrId page) {
  const FrId view = FrGetChild(page, 0);
  return view ? CtlViewGetContent(view) : 0;
}

// Shows the rows by the rule, faction 2 first, and tells every row its place.
void AttribFactionsVisibility(FrId page) {
  const FrId list = AttribFactionList(page);
  if (!list) return;
  // Read once, so all rows of a pass are judged by the same answer.
  const bool all = AttribFactionsAllShown();
  for (int32_t f = 0; f < int32_t(ATTRIB_FACTIONS); ++f)
    if (CtlFrameListGetItem(list, f)) CtlFrameListShowItem(list, f, f == kAttribFactionFirst || all);
  // The items keep their faction numbers as ids when moved, so lookups by faction go on working
  // after the reorder.
  if (CtlFrameListGetItem(list, kAttribFactionFirst))
    CtlFrameListMoveItem(list, kAttribFactionFirst, CTL_FLIST_FRONT, 0);
  // Has to come last: the positions depend on both the order and the shown state set above. With
  // faction 2 alone on show, it is told that it is first and last at once.
  AttribListSendPositions(list);
}

// The page itself. Its one child is the view, sized to fill it; the rows live in the list inside
// that view.
class AttribFactions : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const CtlViewContentRec content{0, CtlFrameListProc, 0};
    const FrId view = FrCreate(frameId, kAttribFactionsViewStyle, 0, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), nullptr);
    FrAddHandler(view, UiCtlPanelBackgroundProc, 0);
    // The list was made by the view as its content, from the record passed at creation, so it is
    // fetched here rather than created.
    const FrId list = CtlViewGetContent(view);
    // The faction index is passed twice: as the item id, by which the visibility pass finds the
    // row, and as the creation datum, from which the row learns its faction.
    for (uint32_t f = 0; f < ATTRIB_FACTIONS; ++f)
      CtlFrameListAddFrame(list, kAttribFactionRowStyle, int32_t(f), AttribFactionRowProc, f);
    // Needs the rows to be in the list already, because it skips ids it cannot find.
    AttribFactionsVisibility(frameId);
    FrListen(frameId, GameEvtCharCounterChanged::kNumber);
  }

  // The parameter points at two floats, width and height.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (const FrId view = FrGetChild(frameId, 0)) FrSetRect(view, Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  // Reruns the visibility pass when a counter of the rule changes. A change of counter 4 does so;
  // a change of counter 1 does not, and is left to the row whose bar shows it.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GameEvtCharCounterChanged::kNumber) return 0;
    const uint32_t counter = GameEvtValueOf<GameEvtCharCounterChanged>(p);
    // Every counter the rule reads, not only the first two of them.
    for (uint32_t met : kAttribFactionsMetCounters)
      if (counter == met) AttribFactionsVisibility(frameId);
    return 0;
  }
};

// Supplies a row's tooltip text and decides which broadcasts make that text out of date. It keeps
// just the faction index, so each request for the text reads the counter afresh.
class AttribFactionTipSource : public UiTipSource {
 public:
  explicit AttribFactionTipSource(uint32_t faction) : faction_(faction) {}
  const wchar* GetText() override { return AttribFactionTipText(faction_); }
  // The range test comes first so that a bad index never reaches AttribFactionOf, which would
  // assert and then answer with faction 0's entry. The counter compared is the tooltip's, not the
  // one the bar shows.
  bool Affects(const FrMsgRec* msg, uintptr_t p1, uintptr_t) override {
    return faction_ < ATTRIB_FACTIONS && msg->message == GameEvtCharCounterChanged::kNumber &&
           GameEvtValueOf<GameEvtCharCounterChanged>(p1) == AttribFactionOf(faction_).tooltipCounter;
  }
  // Names the message that Affects then filters by counter. A new message tested there has to be
  // added here as well.
  void GetBroadcasts(Array<uint32_t>* out) override { out->Add(GameEvtCharCounterChanged::kNumber); }

 private:
  uint32_t faction_;
};

// Factory stored in the row's tip provider; the provider's argument is the faction index. The new
// object is handed to the caller and no pointer to it is kept here.
UiTipSource* AttribFactionMakeTip(const UiTipProvider* provider) {
  return new AttribFactionTipSource(uint32_t(provider->argument));
}

// One faction's row. Its faction is fixed at attach, while its position flags change whenever the
// list sends them.
class AttribFactionRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    faction_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(faction_ < ATTRIB_FACTIONS, "AttribFactions.cpp: faction index out of range");
    const AttribFaction f = AttribFactionOf(faction_);
    const FrId name = FrCreate(frameId, kAttribFRowNameStyle, ATTRIB_FROW_CHILD_NAME, CtlTextProc, 0, nullptr);
    FrSendMsg(name, 74, kAttribFRowNameColour, 0);
    CtlTextSetText(name, TextFromId(ConstGetCharKindWord(faction_)));
    const FrId bar = FrCreate(frameId, kAttribFRowPartStyle, ATTRIB_FROW_CHILD_BAR, UiCtlValueBarProc, 0, nullptr);
    FrSetMouseMask(bar, 0, ~0u);
    CtlSendMsg(bar, 84, kAttribFRowBarType);
    const FrId icon = FrCreate(frameId, 0, ATTRIB_FROW_CHILD_ICON, CtlImgProc, 0, nullptr);
    Icon(icon, f.icon);
    // The provider carries a factory and an index instead of finished text, so the tooltip can
    // follow its counter without the row setting it again.
    const UiTipProvider tip{AttribFactionMakeTip, faction_};
    FrSetTooltip(frameId, 0, UiTipDynamicProc, &tip, sizeof tip);
    FrSetTooltipPlacement(frameId, kAttribFRowTipFrame, kAttribFRowTipAnchor, Vec2{0, 0});
    // A new row has position_ 0, neither first nor last, and such a row has a separator. The two
    // must agree from the start, because later position messages act on changed flags alone.
    Separator(true);
    // Fills the bar for the first time; it looks the bar up by child id, so the bar must have been
    // created.
    Refresh();
    FrListen(frameId, GameEvtCharCounterChanged::kNumber);
    // Each row listens for all four events and picks out its own in OnControl.
    for (uint32_t e : kAttribFactionEvents) FrListen(frameId, e);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    Walk(&r, nullptr);
  }

  // Measures with the same Walk that places the children, so the two cannot drift apart. The
  // rectangle's y1 is its top and moves down as room is taken, so the unlimited height less the
  // final y1 is the height used. An available width of 0 is taken as no limit.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    Walk(&r, &used);
    *rec->answer = Vec2{used.x, std::max(ATTRIB_FACTION_ICON, CTL_LAYOUT_UNLIMITED - r.y1)};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // Sent by AttribListSendPositions. The XOR leaves the flags that differ: going from first and
    // last to first alone leaves the last flag, so the separator is created and a layout
    // requested. The same flags sent again change nothing and cost no layout.
    if (message == ATTRIB_ROW_MSG_POSITION) {
      const uint32_t flags = uint32_t(p) & (ATTRIB_ROW_FIRST | ATTRIB_ROW_LAST);
      const uint32_t changed = flags ^ position_;
      position_ = flags;
      if (changed & ATTRIB_ROW_LAST) Separator(!(flags & ATTRIB_ROW_LAST));
      if (changed) FrRequestLayout(frameId);
      return 0;
    }
    // Compares with the counter shown in the bar; the tooltip's counter is watched by the tip
    // source.
    if (message == GameEvtCharCounterChanged::kNumber) {
      if (GameEvtValueOf<GameEvtCharCounterChanged>(p) == AttribFactionOf(faction_).counter) Refresh();
      return 0;
    }
    // The event table is indexed directly here, without the fallback of AttribFactionOf, so the
    // range test has to precede it.
    if (faction_ < ATTRIB_FACTIONS && message == kAttribFactionEvents[faction_]) Refresh();
    return 0;
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }

  // Loads the icon file into a material and gives it to the image. If either step fails the image
  // stays without a picture, but the frame keeps its place in the row.
  void Icon(FrId image, uint32_t file) {
    wchar fileName[FILE_NAME_CHARS];
    FileIdToName(file, fileName);
    HGrTexture texture = GrTextureLoad(fileName, uint32_t(ATTRIB_FACTION_ICON));
    if (!texture) {
      LogMsg(2, "AttribFactions: icon file %u not loaded", file);
      return;
    }
    const uint32_t code = 7, stage = 18;
    HGrMaterial material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, 992, 0);
    // Closed before the material is checked, so the texture handle is released when creating the
    // material fails too.
    HandleClose(texture);
    if (!material) return;
    CtlImgSetImage(image, material, Vec2{ATTRIB_FACTION_ICON, ATTRIB_FACTION_ICON}, Vec2{1, 1}, Vec2{0, 0});
    HandleClose(material);
  }

  // Brings the separator to the wanted state. The child's existence is the state, so no flag has
  // to be kept in step with it.
  void Separator(bool wanted) {
    const FrId separator = Kid(ATTRIB_FROW_CHILD_SEPARATOR);
    // Already as wanted: without this, a repeated call could create a second child under the same
    // id.
    if (wanted == (separator != 0)) return;
    if (separator) {
      FrDestroy(separator);
      return;
    }
    const FrId made =
        FrCreate(frameId, kAttribFRowPartStyle, ATTRIB_FROW_CHILD_SEPARATOR, UiCtlSeparatorProc, 0, nullptr);
    FrSetOpacity(made, kAttribSeparatorOpacity);
  }

  // Reads the counter and maximum again and sends both to the bar, followed by the label. The
  // label's arguments are pairs of placeholder and value closed by 0: with 1500 of 5000,
  // placeholder 1 gets 1500 and placeholder 2 gets 5000.
  void Refresh() {
    const FrId bar = Kid(ATTRIB_FROW_CHILD_BAR);
    if (!bar) return;
    const uint32_t value = ChCliGetCharWord(AttribFactionOf(faction_).counter);
    const uint32_t maximum = AttribFactionMaximum(faction_);
    CtlSendMsg(bar, 74, maximum);
    CtlSendMsg(bar, 72, value);
    CtlSendMsg(bar, 76, reinterpret_cast<uintptr_t>(TextFormatId(ATTRIB_TEXT_FACTION_LABEL, 1, value, 2, maximum, 0)));
  }

  // Unless first, a gap above; the icon at 32 x 32 at the left, the name and
  // bar beside it, at least as tall as the icon; unless last, the separator.
  void Walk(FrRect* r, Vec2* used) {
    // Measures when used is given and places otherwise. A missing child is skipped, as happens
    // with the separator when it does not exist.
    auto place = [&](FrId f, uint32_t flags, FrSizeSpec* spec) {
      if (!f) return;
      if (used) FrMeasureInRect(f, flags, r, used, spec);
      else FrPlaceInRect(f, flags, r, spec);
    };
    if (!(position_ & ATTRIB_ROW_FIRST)) FrInsetRect(FR_PLACE_MAX_Y, r, ATTRIB_ROW_GAP);
    // The top is taken below the gap, so the gap does not count towards the icon's height. The
    // left edge is kept because the inset for the name and bar moves it.
    const float left = r->x0, top = r->y1;
    FrSizeSpec icon{1 | 8, ATTRIB_FACTION_ICON, ATTRIB_FACTION_ICON, 0, 0, 0, 0};
    place(Kid(ATTRIB_FROW_CHILD_ICON), 0x94, &icon);
    FrInsetRect(FR_PLACE_MIN_X, r, ATTRIB_FACTION_NAME_INSET);
    place(Kid(ATTRIB_FROW_CHILD_NAME), 0x130, nullptr);
    place(Kid(ATTRIB_FROW_CHILD_BAR), 0x130, nullptr);
    const float usedHeight = top - r->y1;
    // Tops the row up to the icon's height. If name and bar take 20 of the icon's 32, the
    // remaining 12 are taken here; if they take 40, nothing is added.
    if (usedHeight < ATTRIB_FACTION_ICON) FrInsetRect(FR_PLACE_MAX_Y, r, ATTRIB_FACTION_ICON - usedHeight);
    // Back to the full width, so the separator runs under the icon as well.
    r->x0 = left;
    if (position_ & ATTRIB_ROW_LAST) return;
    FrInsetRect(FR_PLACE_MAX_Y, r, ATTRIB_ROW_GAP);
    place(Kid(ATTRIB_FROW_CHILD_SEPARATOR), 0x130, nullptr);
  }

  uint32_t faction_ = 0;
  // The flags last received, limited to first and last; Walk reads them for the gap and the
  // separator.
  uint32_t position_ = 0;
};

}  // namespace

// Walks the list twice, since which shown row is the last is not known until the first walk ends.
// Hidden rows are passed over: in the order 2, 0, 1, 3 with 3 hidden, row 1 is told that it is
// last.
void AttribListSendPositions(FrId list) {
  // A first of -1 means no shown row has been met yet, so item ids must not be negative.
  int32_t first = -1, last = -1, id = 0;
  for (FrId item = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); item;
       item = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id)) {
    if (!CtlFrameListIsItemShown(list, id)) continue;
    if (first < 0) first = id;
    last = id;
  }
  for (FrId item = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); item;
       item = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id)) {
    // Hidden rows are sent 0, so a row that was first or last before it was hidden drops the flag.
    uint32_t flags = 0;
    if (CtlFrameListIsItemShown(list, id))
      flags = (id == first ? ATTRIB_ROW_FIRST : 0) | (id == last ? ATTRIB_ROW_LAST : 0);
    FrSendMsg(item, ATTRIB_ROW_MSG_POSITION, flags, 0);
  }
}

// Returns a copy of the entry. After the assert, an index out of range gets faction 0's entry, so
// the result is always a real one.
AttribFaction AttribFactionOf(uint32_t faction) {
  EDASSERTMSG(faction < ATTRIB_FACTIONS, "AttribFactions.cpp: faction index out of range");
  return kAttribFactions[faction < ATTRIB_FACTIONS ? faction : 0];
}

// Unlike AttribFactionOf, an index out of range gives 0 here and not faction 0's value.
uint32_t AttribFactionMaximum(uint32_t faction) {
  EDASSERTMSG(faction < ATTRIB_FACTIONS, "AttribFactions.cpp: faction index out of range");
  return faction < ATTRIB_FACTIONS ? kAttribFactionMaxima[faction]() : 0;
}

// An index out of range gets a fixed text without an assert. Otherwise the tooltip counter's
// present value fills placeholder 1.
const wchar* AttribFactionTipText(uint32_t faction) {
  if (faction >= ATTRIB_FACTIONS) return TextFromId(kAttribFactionTextNone);
  const AttribFaction f = kAttribFactions[faction];
  return TextFormatId(f.tooltip, 1, ChCliGetCharWord(f.tooltipCounter), 0);
}

// Tries the map first, then the counters. The range test must stay left of ConstGetMission, whose
// result is dereferenced at once: map 900 skips the lookup and the counters decide. A single
// counter above 0 is enough to show all the rows, not just the one it belongs to.
bool AttribFactionsAllShown() {
  const uint32_t map = MsCliGetMapId();
  if (map < kAttribMissionCount && ConstGetMission(map)->words[MISSION_W_KIND] == kAttribFactionsMapKind) return true;
  for (uint32_t met : kAttribFactionsMetCounters)
    if (ChCliGetCharWord(met)) return true;
  return false;
}

uint32_t AttribFactionsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AttribFactions>(msg, p1, p2);
}
uint32_t AttribFactionRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AttribFactionRow>(msg, p1, p2);
}
