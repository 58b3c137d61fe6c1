// The stylist's and the mercenary roster's shared parts: the rules of the
// stylist's word, the turning preview, the swatch picker and its swatches.
// The preview and the swatches are character dolls; each turn runs 1 s from
// opacity 0 to 1 on a 0.015-s frame timer.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Game/Windows/Panels/GmStylistApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

namespace {

// The turn's timer id. Step compares it with the id in the timer record, so any other timer on the
// same frame leaves the fade alone.
constexpr uint32_t kGmStylistTurnTimer = 1;
constexpr float kGmStylistTurnStep = 0.015f, kGmStylistTurnSeconds = 1.0f;
constexpr uint32_t kGmStylistMouseMask = 1 | 8;
// The item slots run from 0 to 8. Slots 7 and 8 are the two whose items depend on the player's
// display flags.
constexpr uint32_t kGmStylistDollSlots = 9;
// The item types that ShowLook leaves off the doll while the helm switch is off.
constexpr uint32_t kGmStylistHelmTypes[] = {45, 16};
constexpr uint32_t kGmStylistSwatchStyle = 0x1040, kGmStylistViewStyle = 0xA000;
// The gap equals the growth of a selected swatch's frame, so that frame reaches exactly to the
// neighbour's edge and does not cover it.
constexpr float kGmStylistSwatchSize = 84, kGmStylistSwatchGap = 4, kGmStylistSelectedGrow = 4;
constexpr uint32_t kGmStylistGridSize[2] = {32, 32};
// The layer numbers serve as bit positions in the paint mask: layer 8 is tested as 0x100 and layer
// 9 as 0x200.
constexpr uint32_t kGmStylistGridOp = 7, kGmStylistGridFlags = 26, kGmStylistLayerSelected = 8,
                   kGmStylistLayerPlain = 9;
constexpr uint32_t kGmRosterEquipWords = 5, kGmRosterDefaultSlot = 43;

// Preview-hair rows: a profession and sex whose styles (the first `count`)
// show as `shown`.
struct GmStylistHairRow {
  uint32_t profession, sex, count;
  // Entries past the count are zero-filled. A search must therefore stop at the count, or style 0
  // would match nearly every row.
  uint32_t styles[9];
  uint32_t shown;
};
// Each profession and sex pair has one row at most, so the order of the rows does not matter. No
// row lists its own shown style, so applying the mapping twice gives the same result as once.
const GmStylistHairRow kGmStylistHairRows[] = {
    {4, 0, 1, {19}, 15},  {3, 0, 9, {0, 4, 5, 6, 7, 8, 17, 18, 19}, 3},
    {3, 1, 1, {4}, 3},    {1, 0, 3, {0, 1, 21}, 3},
    {1, 1, 1, {20}, 10},  {2, 0, 2, {17, 20}, 4},
    {2, 1, 1, {22}, 2},   {10, 0, 1, {1}, 0},
    {10, 1, 1, {6}, 3},   {8, 0, 1, {2}, 3},
    {9, 0, 1, {3}, 2},
};

// The message texts already logged. The value logged with a text is not part of the key.
std::set<std::string> s_gmStylistLogged;

// The record lives in this function's stack frame and goes out by address, so the pointer is good
// only until the send returns.
void GmStylistSend3(FrId doll, uint32_t msg, uint32_t a, uint32_t b, uint32_t c) {
  const uint32_t rec[3] = {a, b, c};
  FrSendMsg(doll, msg, reinterpret_cast<uintptr_t>(rec), 0);
}
void GmStylistSend2(FrId doll, uint32_t msg, uint32_t a, uint32_t b) {
  const uint32_t rec[2] = {a, b};
  FrSendMsg(doll, msg, reinterpret_cast<uintptr_t>(rec), 0);
}
// The opacity travels as the float's bits because a message argument is an integer.
void GmStylistOpacity(FrId doll, float value) { FrSendMsg(doll, GM_DOLL_MSG_OPACITY, GmDollOpacityBits(value), 0); }

// A mercenary's look entries as doll message 83: model, equipment slot (43
// when the word names none), colour.
void GmRosterSendEntries(FrId doll, const ChCliHeroEntry& e) {
  // The loop stops at the smaller of the two limits, which keeps it inside the entry's look arrays
  // if either constant changes.
  for (uint32_t k = 0; k < kGmRosterEquipWords && k < CH_CLI_HERO_LOOK_WORDS; ++k) {
    const uint32_t word = e.lookItems[k];
    // A zero word is an empty place and sends nothing. The colour is read with the same index, so
    // skipping a word keeps the pairs aligned.
    if (!word) continue;
    // The high half is the slot and the low half the model. 0x0007012C gives model 300 in slot 7,
    // and 0x0000012C gives model 300 in slot 43.
    const uint32_t slot = word >> 16 ? word >> 16 : kGmRosterDefaultSlot;
    GmStylistSend3(doll, GM_DOLL_MSG_SLOT, word & 0xFFFF, slot, e.lookColors[k]);
  }
}

// A mercenary slot's hero when it holds a copy (look word not 0).
const ChCliHeroEntry* GmRosterUsed(uint32_t slot) {
  // The pointer belongs to the peers. Callers here look it up for each use and do not keep it.
  const ChCliHeroEntry* e = GmStylistPeersGet().Mercenary(slot);
  return e && e->lookComposite ? e : nullptr;
}

// The one-second turn a frame runs on its own timer; Step answers the position.
class GmStylistTurn {
 public:
  // Going back to 0 and restarting the timer lets a new turn replace one still running. The
  // callers set the opacity to 0 themselves, since the first step comes only with the timer.
  void Start(FrId frame) {
    elapsed_ = 0;
    FrRestartTimer(frame, kGmStylistTurnTimer, kGmStylistTurnStep);
  }
  // The new position, or a negative value when `p` is not the turn's timer.
  float Step(FrId frame, uintptr_t p) {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    // The negative answer cannot be mistaken for a position, because a turn that starts at 0 gives
    // values from 0 to 1.
    if (!rec || rec->id != kGmStylistTurnTimer) return -1;
    // The step adds the time that really passed, not the nominal 0.015 s. A slow frame makes a
    // bigger jump, and the turn still lasts about one second.
    elapsed_ += rec->elapsed;
    const float value = std::min(elapsed_ / kGmStylistTurnSeconds, 1.0f);
    // The timer is armed again only while the position is below 1. After 0.4 s the value is 0.4
    // and another step follows; at 1.02 s it is capped to 1 and the turn ends.
    if (value < 1) FrSetTimer(frame, kGmStylistTurnTimer, kGmStylistTurnStep);
    return value;
  }

 private:
  float elapsed_ = 0;
};

// ---- Swatch ------------------------------------------------------------------------------------
class GmStylistSwatch : public UiCtlInstance {
 public:
  // The swatch frame becomes a doll by taking the doll handler, which has to be in place before
  // the doll messages below can reach it. The colour is the one OnControl uses for an unselected
  // swatch, so a new swatch agrees with its selected_ of false.
  void OnAttach(uintptr_t p) override {
    FrAddHandler(frameId, GmDollProc, 0);
    GmStylistSend2(frameId, GM_DOLL_MSG_RANGE, GmDollColour(16, 0, 96), 0);
    // The picker passes its roster mark as the creation datum for roster swatches and 0 for all
    // others. The datum decides only this last word of the view message.
    const uint32_t focus = CtlCreationDatum(p) == GM_PICKER_ROSTER ? 0 : 14;
    GmStylistSend3(frameId, GM_DOLL_MSG_VIEW, 0, 0, focus);
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    const uint32_t layer = selected_ ? kGmStylistLayerSelected : kGmStylistLayerPlain;
    // The frame is drawn on one layer, chosen by the selection. A paint pass that does not include
    // that layer adds nothing.
    if (!rec || !(rec->mask & (1u << layer))) return;
    const float grow = selected_ ? kGmStylistSelectedGrow : 0;
    // A selected frame extends 4 beyond the swatch on each side: an 84 by 84 swatch gets a box
    // from -4 to 88, which is 92 wide.
    const FrRect box = {-grow, -grow, rec->width + grow, rec->height + grow};
    wchar name[FILE_NAME_CHARS];
    FileIdToName(selected_ ? GM_STYLIST_FRAME_SELECTED : GM_STYLIST_FRAME_PLAIN, name);
    FrAddNineGrid(frameId, &box, name, kGmStylistGridSize, kGmStylistGridOp, kGmStylistGridFlags, layer, nullptr);
  }
  // The swatch does not select itself. It reports the click, the picker passes the index to its
  // own parent, and the highlight changes only when a select message comes back.
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (mouse && mouse->value == FrButtonLeft) FrNotifyParent(frameId, GM_STYLIST_NOTIFY_CHOSEN, 0, 0);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = {kGmStylistSwatchSize, kGmStylistSwatchSize};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GM_SWATCH_SELECT) return 0;
    // Any nonzero argument selects. OnPaint reads this flag for both the layer and the frame
    // picture, hence the repaint request at the end.
    selected_ = p != 0;
    const uint32_t colour = selected_ ? GmDollColour(240, 208, 80) : GmDollColour(16, 0, 96);
    GmStylistSend2(frameId, GM_DOLL_MSG_RANGE, colour, 0);
    FrSendMsg(frameId, GM_DOLL_MSG_HIGHLIGHT, selected_ ? 1 : 0, 0);
    FrInvalidate(frameId);
    return 0;
  }

 private:
  bool selected_ = false;
};

// The swatches stand in one row.
void GmStylistRowPlace(const Array<FrId>* items, const float* layout) {
  // The second layout value is the row's height. A height of 92 puts the swatches at y 4, and a
  // height below 84 puts them at 0 instead of a negative position.
  const float h = layout[1];
  // Starting at 4 leaves room for the first swatch's selected frame. The swatches then stand at x
  // 4, 92, 180 and so on, one every 88.
  float x = kGmStylistSelectedGrow;
  for (uint32_t i = 0; i < items->Count(); ++i) {
    FrSetRect((*items)[i], {x, std::max(0.0f, (h - kGmStylistSwatchSize) / 2)},
              {kGmStylistSwatchSize, kGmStylistSwatchSize});
    x += kGmStylistSwatchSize + kGmStylistSwatchGap;
  }
}
void GmStylistRowSize(const Array<FrId>* items, const FrPreferredSizeRec* rec) {
  // Three swatches ask for 3 * 88 + 8 = 272 by 92. The third ends at 264 and its selected frame at
  // 268, so a selected last swatch still fits.
  const float n = float(items->Count());
  *rec->answer = {n * (kGmStylistSwatchSize + kGmStylistSwatchGap) + 2 * kGmStylistSelectedGrow,
                  kGmStylistSwatchSize + 2 * kGmStylistSelectedGrow};
}

// ---- Picker ------------------------------------------------------------------------------------
class GmStylistPicker : public UiCtlInstance {
 public:
  // The creation datum is either the look field this picker varies or the roster mark, and
  // Roster() tests it from then on. The view has to be created first, because List() finds the
  // list through it.
  void OnAttach(uintptr_t p) override {
    field_ = uint32_t(CtlCreationDatum(p));
    CtlViewContentRec content = {0, CtlFrameListProc, 0};
    FrCreate(frameId, kGmStylistViewStyle, GM_STYLIST_PICKER_VIEW, UiCtlViewProc,
             reinterpret_cast<uintptr_t>(&content), u"Icons");
    // The two functions below go to the list by address and take over its placing and measuring.
    // They must agree on size, gap and margin.
    FrSendMsg(List(), 82, reinterpret_cast<uintptr_t>(&GmStylistRowPlace), 0);
    FrSendMsg(List(), 83, reinterpret_cast<uintptr_t>(&GmStylistRowSize), 0);
    FrApplyForm(frameId, u"GmView-StylistOptions");
  }
  void OnChildNotify(uintptr_t p) override {
    // A click arrives wrapped: the outer record comes from the view, and its p1 points to the
    // record the swatch sent. Both levels are checked before the inner one is trusted as a choice.
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != GM_STYLIST_PICKER_VIEW || n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (item->code != GM_STYLIST_NOTIFY_CHOSEN) return;
    // The swatch's child id is its index, because Recreate numbers the frames from 0.
    const auto index = uint32_t(item->childId);
    EDASSERTMSG(index < Count(), "GmStylistPicker: a swatch past the highest index");
    FrNotifyParent(frameId, GM_STYLIST_NOTIFY_CHOSEN, index, 0);
  }
  void OnTimer(uintptr_t p) override {
    const float value = turn_.Step(frameId, p);
    if (value < 0) return;
    // Empty roster slots are passed over and so keep the opacity of 0 that Rebuild gave them.
    // Every other swatch fades in together on the picker's single timer.
    for (uint32_t i = 0; i < Count(); ++i)
      if (!Roster() || GmRosterUsed(i)) GmStylistOpacity(Swatch(i), value);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      // The base is the look word from which the swatches' words are made, so a new base dresses
      // them all again.
      case GM_PICKER_BASE: base_ = uint32_t(p); Rebuild(); return 0;
      case GM_PICKER_SELECT: {
        const auto index = uint32_t(p);
        // A selection may come before any swatch exists. It is kept in selected_, and Recreate
        // applies it once the swatches are there.
        EDASSERTMSG(index == GM_STYLIST_NONE || index < Count() || Count() == 0,
                    "GmStylistPicker: a selection past the highest index");
        // The old swatch is cleared before selected_ changes, since that index is the only record
        // of which one is lit. Swatch() answers 0 for an index past the count, and then nothing is
        // sent.
        if (const FrId old = Swatch(selected_)) FrSendMsg(old, GM_SWATCH_SELECT, 0, 0);
        selected_ = index;
        if (const FrId now = Swatch(selected_)) {
          FrSendMsg(now, GM_SWATCH_SELECT, 1, 0);
          ScrollTo(now);
        }
        return 0;
      }
      // The roster sends a count, but a look picker sends its highest index: 6 makes seven
      // swatches. The new swatches have no look until a base or rebuild message follows.
      case GM_PICKER_COUNT: Recreate(Roster() ? uint32_t(p) : uint32_t(p) + 1); return 0;
      case GM_PICKER_FIELD:  // the roster's rebuild
        if (Roster()) Rebuild();
        else field_ = uint32_t(p);
        return 0;
      case GM_PICKER_REBUILD: Rebuild(); return 0;
      default: return 0;
    }
  }

 private:
  bool Roster() const { return field_ == GM_PICKER_ROSTER; }
  FrId List() const { return CtlViewGetContent(FrGetChild(frameId, GM_STYLIST_PICKER_VIEW)); }
  // The bounds check comes first, so callers may pass any index, and 0 means there is no such
  // swatch.
  FrId Swatch(uint32_t i) const { return i < Count() ? CtlFrameListGetItem(List(), int32_t(i)) : 0; }
  uint32_t Count() const { return count_; }

  // The chosen swatch, frame included, scrolled into the row's view (once laid out).
  void ScrollTo(FrId swatch) const {
    Vec2 pos{}, size{};
    FrGetGeometry(swatch, &pos, &size, nullptr, nullptr);
    // Before the first layout the swatch has no width, and there is no position to scroll to.
    if (size.x <= 0) return;
    // The rectangle is widened at both sides for the selected frame: a swatch at x 180 asks for
    // 176 to 268.
    const FrRect rect = {pos.x - kGmStylistSelectedGrow, pos.y, pos.x + size.x + kGmStylistSelectedGrow, pos.y + size.y};
    CtlViewScrollRectIntoView(FrGetChild(frameId, GM_STYLIST_PICKER_VIEW), &rect);
  }

  void Recreate(uint32_t count) {
    const FrId list = List();
    // The old frames are destroyed while count_ still holds the old number. Setting the new count
    // first would miss frames or ask for ones that never existed.
    for (uint32_t i = 0; i < count_; ++i)
      if (const FrId s = CtlFrameListGetItem(list, int32_t(i))) FrDestroy(s);
    count_ = count;
    for (uint32_t i = 0; i < count_; ++i)
      CtlFrameListAddFrame(list, kGmStylistSwatchStyle, int32_t(i), GmStylistSwatchProc, Roster() ? GM_PICKER_ROSTER : 0);
    // New swatches start unselected, so the remembered selection has to be sent again.
    if (const FrId s = Swatch(selected_)) FrSendMsg(s, GM_SWATCH_SELECT, 1, 0);
    FrRequestLayout(list);
  }

  // Gives every swatch its look and starts one common turn. Each swatch is set to opacity 0 first,
  // and OnTimer brings it up.
  void Rebuild() {
    for (uint32_t i = 0; i < Count(); ++i) {
      const FrId s = Swatch(i);
      if (Roster()) {
        if (const ChCliHeroEntry* e = GmRosterUsed(i)) {
          // The composite look goes in first and the equipment entries with their colours follow.
          FrSendMsg(s, GM_DOLL_MSG_ENTRY, e->lookComposite, 0);
          GmRosterSendEntries(s, *e);
          GmStylistOpacity(s, 0);
          GmStylistSend2(s, GM_DOLL_MSG_LOOK, 0, 1);
        } else {
          // An unused slot keeps its swatch, so the indexes still match the roster slots, but the
          // doll is emptied and stays invisible.
          FrSendMsg(s, GM_DOLL_MSG_ENTRY, 0, 0);
          GmStylistOpacity(s, 0);
        }
        continue;
      }
      FrSendMsg(s, GM_DOLL_MSG_ENTRY, WordOf(i), 0);
      GmStylistSend2(s, GM_DOLL_MSG_LOOK, 3, 1);
      GmStylistOpacity(s, 0);
    }
    turn_.Start(frameId);
  }

  // Swatch i's word: the base with the field set to i where the field holds it.
  uint32_t WordOf(uint32_t i) const {
    // The largest number of values a swatch index can stand for: 0 to 63 for hair style and 0 to
    // 31 for other fields. A higher index shows the base unchanged.
    const uint32_t limit = field_ == GM_STYLIST_FIELD_HAIR_STYLE ? 64 : 32;
    if (i >= limit) return base_;
    // Packing all ones gives the field's mask, which clears the old value before the new one is
    // put in.
    uint32_t word = (base_ & ~ChCliPackField(field_, 0xFFFFFFFFu)) | ChCliPackField(field_, i);
    // Hair colour swatches may show another style than the player's. For profession 1, sex 1 and
    // style 20 the swatch shows style 10. Only the swatch's word changes; base_ keeps the real
    // style.
    if (field_ == GM_STYLIST_FIELD_HAIR_COLOUR) {
      const uint32_t style = ChCliUnpackField(GM_STYLIST_FIELD_HAIR_STYLE, word);
      const uint32_t shown = GmStylistPreviewHair(ChCliUnpackField(GM_STYLIST_FIELD_PROFESSION, word),
                                                  ChCliUnpackField(GM_STYLIST_FIELD_SEX, word), style);
      word = (word & ~ChCliPackField(GM_STYLIST_FIELD_HAIR_STYLE, 0xFFFFFFFFu)) |
             ChCliPackField(GM_STYLIST_FIELD_HAIR_STYLE, shown);
    }
    return word;
  }

  // selected_ outlives both a rebuild and a change of count. The picker holds no look words except
  // base_; each swatch's word is worked out when it is needed.
  uint32_t field_ = 0, base_ = 0, count_ = 0, selected_ = GM_STYLIST_NONE;
  GmStylistTurn turn_;
};

// ---- Preview -------------------------------------------------------------------------------------
class GmStylistPreview : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // Any nonzero datum makes this the roster's preview. The mode is fixed here and decides which
    // messages OnControl accepts and which Show method Refresh calls.
    roster_ = CtlCreationDatum(p) != 0;
    FrAddHandler(frameId, UiWindowBackgroundProc, 1);
    FrAddHandler(frameId, GmDollProc, 0);
    if (!roster_) FrSendMsg(frameId, GM_DOLL_MSG_ENTRY, GmStylistPeersGet().Appearance(), 0);
    GmStylistSend2(frameId, GM_DOLL_MSG_RANGE, GmDollColour(128, 128, 128), 0);
    GmStylistSend3(frameId, GM_DOLL_MSG_VIEW, 1, 1, roster_ ? 6 : 3);
    GmStylistSend2(frameId, GM_DOLL_MSG_LOOK, roster_ ? 6 : 3, 1);
    FrSetMouseMask(frameId, kGmStylistMouseMask, 0);
    // The doll can show the player's own equipment in either mode, so both modes listen for
    // changes to it.
    FrListen(frameId, GameEvtInvEquipped::kNumber);
    FrListen(frameId, GameEvtInvUnequipped::kNumber);
  }
  void OnTimer(uintptr_t p) override {
    const float value = turn_.Step(frameId, p);
    if (value >= 0) GmStylistOpacity(frameId, value);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // The equipment events are handled before the modes part, because the roster mode leaves this
    // method early.
    if (message == GameEvtInvEquipped::kNumber || message == GameEvtInvUnequipped::kNumber) {
      Refresh(true);
      return 0;
    }
    if (roster_) {
      if (message == GM_PREVIEW_SLOT) {
        slot_ = uint32_t(p);
        Refresh(true);
      }
      return 0;
    }
    // The plain choices share one path: the switch picks the field to fill, and the value is
    // stored as it came. GmStylistCompose later ignores values out of range.
    uint32_t* choice = nullptr;
    switch (message) {
      case GM_PREVIEW_FACE: choice = &choices_.face; break;
      case GM_PREVIEW_HAIR_COLOUR: choice = &choices_.hairColour; break;
      case GM_PREVIEW_HAIR_STYLE: choice = &choices_.hairStyle; break;
      case GM_PREVIEW_HEIGHT: choice = &choices_.height; break;
      case GM_PREVIEW_SKIN: choice = &choices_.skin; break;
      case GM_PREVIEW_SEX: choices_.sexToggle = p != 0; Refresh(true); return 0;
      case GM_PREVIEW_HELM: helm_ = p != 0; Refresh(true); return 0;
      default: return 0;
    }
    *choice = uint32_t(p);
    // A height change updates the doll without a new turn, so the opacity stays where it is. The
    // other choices fade in again from 0.
    Refresh(message != GM_PREVIEW_HEIGHT);
    return 0;
  }

 private:
  // The doll is changed first and only then made invisible, and the timer raises it again.
  void Refresh(bool turn) {
    if (roster_) ShowSlot();
    else ShowLook();
    if (!turn) return;
    GmStylistOpacity(frameId, 0);
    turn_.Start(frameId);
  }

  void ShowLook() {
    GmStylistPeers& peers = GmStylistPeersGet();
    // Here bit 0x20 allows slot 7 and bit 0x80 allows slot 8. ShowSlot tests 0x10 and 0x40 for the
    // same slots, so flags of 0x50 show both there and neither here.
    const uint32_t flags = peers.DisplayFlags();
    for (uint32_t slot = 0; slot < kGmStylistDollSlots; ++slot) {
      uint32_t item = peers.EquipItem(slot);
      if ((slot == 7 && !(flags & 0x20)) || (slot == 8 && !(flags & 0x80))) item = 0;
      if (item && !helm_ && std::find(std::begin(kGmStylistHelmTypes), std::end(kGmStylistHelmTypes),
                                      peers.ItemType(item)) != std::end(kGmStylistHelmTypes))
        item = 0;
      // The message goes out for item 0 too, so every pass states all nine slots, including those
      // whose item is now hidden.
      GmStylistSend3(frameId, GM_DOLL_MSG_SLOT_ITEM, item, slot, 0);
    }
    // The word is composed from the player's present appearance each time, not from the last
    // preview. A choice that is withdrawn therefore falls back to the real look.
    FrSendMsg(frameId, GM_DOLL_MSG_ENTRY, GmStylistCompose(peers.Appearance(), choices_), 0);
  }

  void ShowSlot() {
    GmStylistPeers& peers = GmStylistPeersGet();
    FrSendMsg(frameId, GM_DOLL_MSG_MODEL, 0, 0);
    // The range is checked before the lookup. An unset or too high slot takes the same path as an
    // unused one and shows the player.
    if (const ChCliHeroEntry* e = slot_ < GM_ROSTER_SLOTS_MOST ? GmRosterUsed(slot_) : nullptr) {
      FrSendMsg(frameId, GM_DOLL_MSG_ENTRY, e->lookComposite, 0);
      // The nine item slots are emptied before the mercenary's own entries go in, so the player's
      // equipment from an earlier view does not mix with them.
      for (uint32_t slot = 0; slot < kGmStylistDollSlots; ++slot)
        GmStylistSend3(frameId, GM_DOLL_MSG_SLOT_ITEM, 0, slot, 0);
      GmRosterSendEntries(frameId, *e);
      return;
    }
    FrSendMsg(frameId, GM_DOLL_MSG_ENTRY, peers.Appearance(), 0);
    const uint32_t flags = peers.DisplayFlags();
    // The player's view here begins at slot 2, so slots 0 and 1 are not sent.
    for (uint32_t slot = 2; slot < kGmStylistDollSlots; ++slot) {
      if ((slot == 7 && !(flags & 0x10)) || (slot == 8 && !(flags & 0x40))) continue;
      GmStylistSend3(frameId, GM_DOLL_MSG_SLOT_ITEM, peers.EquipItem(slot), slot, 0);
    }
  }

  bool roster_ = false, helm_ = false;
  // Until the roster sends a slot the preview shows the player's own look.
  uint32_t slot_ = GM_STYLIST_NONE;
  GmStylistChoices choices_;
  GmStylistTurn turn_;
};

}  // namespace

// ---- Rules -----------------------------------------------------------------------------------------
uint32_t GmStylistCompose(uint32_t current, const GmStylistChoices& c) {
  uint32_t word = current;
  auto set = [&word](uint32_t field, uint32_t value) {
    word = (word & ~ChCliPackField(field, 0xFFFFFFFFu)) | ChCliPackField(field, value);
  };
  // A choice outside its field's range means nothing was chosen and leaves that field alone. 0 is
  // a real choice, so it cannot serve as the empty value.
  if (c.hairStyle < 64) set(GM_STYLIST_FIELD_HAIR_STYLE, c.hairStyle);
  if (c.hairColour < 32) set(GM_STYLIST_FIELD_HAIR_COLOUR, c.hairColour);
  if (c.skin < 32) set(GM_STYLIST_FIELD_SKIN, c.skin);
  if (c.face < 32) set(GM_STYLIST_FIELD_FACE, c.face);
  // The height is stored shifted by 8 within four bits: choice 8 is stored as 0, 15 as 7, 7 as 15
  // and 0 as 8.
  if (c.height < 16) set(GM_STYLIST_FIELD_HEIGHT, (c.height - 8) & 0xF);
  // The switch reads the sex from the word passed in, so composing again from the same word gives
  // the same result and does not flip back.
  if (c.sexToggle) set(GM_STYLIST_FIELD_SEX, ChCliUnpackField(GM_STYLIST_FIELD_SEX, current) ? 0 : 1);
  return word;
}

uint32_t GmStylistClampChoice(uint32_t value, uint32_t highest) {
  // One step past the end wraps to 0, while anything further is held at the end. With a highest of
  // 6, 7 gives 0 and 9 gives 6. A step below 0 becomes the largest unsigned value and also gives
  // 6.
  if (value == highest + 1) return 0;
  return value > highest ? highest : value;
}

GmStylistCounts GmStylistCountsOf(uint32_t profession, uint32_t sex) {
  // A profession outside the tables (server data) offers no choices.
  if (profession < 1 || profession > 10) {
    GmStylistLogOnce("HairStyle: a look of no known profession", profession);
    return {};
  }
  GmStylistCounts c{};
  // The faces are counted in three variants, and the sum is the number offered.
  for (uint32_t variant = 0; variant < 3; ++variant)
    c.face += ConstGetAppearanceCount(GM_STYLIST_FIELD_FACE, variant, profession, sex);
  c.hairColour = ConstGetHairColorCount(profession);
  c.hairStyle = ConstGetHairStyleCount(profession, sex);
  c.skin = ConstGetSkinColorCount(profession);
  return c;
}

GmStylistHighest GmStylistHighestOf(uint32_t profession, uint32_t sex) {
  const GmStylistCounts c = GmStylistCountsOf(profession, sex);
  // A count of 0 leaves the highest at 0.
  auto highest = [](uint32_t count) { return count ? count - 1 : 0; };
  // Five faces give a highest index of 4. Because a count of 0 also gives 0, callers cannot tell
  // no choices from a single one here.
  return {highest(c.face), highest(c.hairColour), highest(c.hairStyle), highest(c.skin)};
}

// A style without a row for this profession and sex comes back unchanged, so any style may be
// passed.
uint32_t GmStylistPreviewHair(uint32_t profession, uint32_t sex, uint32_t hairStyle) {
  for (const GmStylistHairRow& row : kGmStylistHairRows)
    if (row.profession == profession && row.sex == sex &&
        std::find(row.styles, row.styles + row.count, hairStyle) != row.styles + row.count)
      return row.shown;
  return hairStyle;
}

uint32_t GmRosterChatterText(uint32_t chatter) {
  // The ids step by 16, but the last four are out of order: chatters 12 and 13 take the places
  // that 10 and 11 would have had. Chatter 9 gives 93879, 10 gives 93927 and 12 gives 93895.
  static constexpr uint32_t kLate[4] = {93927, 93943, 93895, 93911};
  EDASSERTMSG(chatter < GM_ROSTER_CHATTERS, "GmMercenaryRoster: no such chatter");
  return chatter < 10 ? 93735 + 16 * chatter : kLate[chatter - 10];
}

void GmStylistLogOnce(const char* what, uint32_t value) {
  // insert reports whether the text was new. A second call with the same text logs nothing even if
  // its value differs.
  if (!s_gmStylistLogged.insert(what).second) return;
  LogMsg(2, "%s (%u)", what, value);
}
void GmStylistTestForgetLogs() { s_gmStylistLogged.clear(); }

uint32_t GmStylistPreviewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmStylistPreview>(msg, p1, p2);
}
uint32_t GmStylistPickerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmStylistPicker>(msg, p1, p2);
}
uint32_t GmStylistSwatchProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmStylistSwatch>(msg, p1, p2);
}
