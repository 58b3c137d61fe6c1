// The guild tabard designer's three pickers (colours, pattern, emblem), the
// emblem entries they show and the arrow buttons' skin. The pickers only
// carry numbers; the doll on the designer page shows what they mean.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlColorPickApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cstdint>
#include <new>

namespace {

// A colour is an index and a brightness, each from 0 to 15. The colour picker's Read therefore
// accepts colour words below 16 * 16 = 256, and both values must keep to that range in every slot.
constexpr uint32_t kVnTabSlots = 3, kVnTabColours = 16, kVnTabBrightnessStart = 8, kVnTabMaxBrightness = 15;
constexpr uint32_t kVnTabPaletteRows = 4;
constexpr uint32_t kVnTabSlotFirstStyle = 0xC0000, kVnTabSlotStyle = 0x40000, kVnTabArrowStyle = 0x20000;
constexpr uint32_t kVnTabTextStyle = 0x4000, kVnTabViewStyle = 0xA000;
constexpr uint32_t kVnTabTextEmblem = 1029, kVnTabTextBackground = 1030, kVnTabTextPattern = 1031,
                   kVnTabTextPatternTitle = 1028;
constexpr uint32_t kVnTabBtnMsgChecked = 71, kVnTabBtnMsgHeld = 73;
// The value 71 serves both as a button message and as a slider message. Which one is meant depends
// on the frame that receives it, so these numbers must not be sent to another kind of control.
constexpr uint32_t kVnTabSliderMsgRange = 70, kVnTabSliderMsgSet = 71;
constexpr uint32_t kVnTabListMsgPlace = 82, kVnTabListMsgMeasure = 83;
// This bounds the emblem numbers an entry may carry. The working list gets one cell for each
// number from 0 to 173, and an entry uses its emblem number directly as the cell index.
constexpr uint32_t kVnTabIconCount = 174;
constexpr float kVnTabCell = 64;
constexpr uint32_t kVnTabTextureFlags = 80;
// The design words of the colour slots: slot 1 (emblem) and slot 2 (pattern)
// cross words 1 and 2, the order the server and the doll read.
constexpr uint32_t kVnTabSlotWord[kVnTabSlots] = {0, 2, 1};
// The three pickers fill one design between them: the colour picker writes words 0 to 2, the
// pattern picker words 3, 4 and 6, and the emblem picker word 5. A full design thus needs
// VN_TABARD_MSG_WRITE sent to all three with the same record.
constexpr uint32_t kVnTabWordPattern = 3, kVnTabWordVariant = 4, kVnTabWordEmblem = 5, kVnTabWordCarried = 6;

// These handles are shared by all entries and arrow buttons and owned here. Null means not loaded,
// and the painting code tests for it, because VnTabResetLists can drop the lists while frames that
// use them still exist.
HFrameImageList s_vnTabFrames = nullptr, s_vnTabCells = nullptr, s_vnTabButtons = nullptr;

// Sets each handle to null after closing it, so a second reset finds nothing to close and
// VnTabEntryOpenLists knows that it has to load again.
void VnTabResetLists() {
  for (HFrameImageList* list : {&s_vnTabFrames, &s_vnTabCells, &s_vnTabButtons}) {
    if (*list) HandleClose(*list);
    *list = nullptr;
  }
}
// Registration happens during static initialisation. The three handles above have constant
// initialisers, so they are already null by then.
const bool s_vnTabReset = GmWinResetRegister("VnGuildTabardLists", VnTabResetLists);

// A design word within [0, limit), else 0 with a log line: the words come
// from the server, and the colour unpacking and the pickers take only valid ones.
uint32_t VnTabWord(const VnGuildTabardDesign* design, uint32_t word, uint32_t limit) {
  const uint32_t value = design->words[word];
  if (value < limit) return value;
  LOG_AT(2, "VnGuildTabard: design word %u is %u, out of range; taken as 0", word, value);
  return 0;
}

// A text id of 0 leaves the button without a caption; the pattern picker's arrows use that, since
// their look comes from the skin handler added afterwards.
FrId VnTabButton(FrId parent, uint32_t style, int32_t id, const wchar* name, uint32_t text) {
  const FrId button = FrCreate(parent, style, id, UiCtlBtnProc, 0, name);
  if (text) CtlBtnSetText(button, TextFromId(text));
  return button;
}

// ---- Colour picker --------------------------------------------------------------------------
class VnGuildTabardColor : public UiCtlInstance {
 public:
  // The children come first, because both Read and ShowCurrent look up the slider and the palette
  // by child id. The creation datum is an optional design; with none, the picker starts from fixed
  // values.
  void OnAttach(uintptr_t p) override {
    const auto* design = reinterpret_cast<const VnGuildTabardDesign*>(CtlCreationDatum(p));
    const FrId emblem =
        VnTabButton(frameId, kVnTabSlotFirstStyle, VN_TABARD_COLOR_CHILD_EMBLEM, u"BtnEmblem", kVnTabTextEmblem);
    // Matches the initial value of current_, which names the emblem slot. If one changes, the
    // other has to follow, or the checked button and the edited slot disagree.
    FrSendMsg(emblem, kVnTabBtnMsgChecked, 1, 0);
    VnTabButton(frameId, kVnTabSlotStyle, VN_TABARD_COLOR_CHILD_BACKGROUND, u"BtnBackground", kVnTabTextBackground);
    VnTabButton(frameId, kVnTabSlotStyle, VN_TABARD_COLOR_CHILD_PATTERN, u"BtnPattern", kVnTabTextPattern);
    uint32_t colours[kVnTabColours];
    for (uint32_t i = 0; i < kVnTabColours; ++i) colours[i] = Pack(i, kVnTabBrightnessStart);
    const GmColorPickCreateRec palette{colours, 1, 0, kVnTabColours, kVnTabPaletteRows, -1};
    FrCreate(frameId, 0, VN_TABARD_COLOR_CHILD_PALETTE, GmCtlColorPickProc, reinterpret_cast<uintptr_t>(&palette),
             u"ColorPick");
    const FrId slider = FrCreate(frameId, 0, VN_TABARD_COLOR_CHILD_BRIGHTNESS, UiCtlSliderProc, 0, u"Brightness");
    const CtlSliderRange range{0, int32_t(kVnTabMaxBrightness)};
    FrSendMsg(slider, kVnTabSliderMsgRange, reinterpret_cast<uintptr_t>(&range), 0);
    if (design) {
      Read(design);
    } else {
      // The palette was just built at brightness 8, the value the slots get here, so the slider is
      // the one control that still has to be set.
      for (Slot& s : slots_) s = {0, kVnTabBrightnessStart};
      FrSendMsg(slider, kVnTabSliderMsgSet, kVnTabBrightnessStart, 0);
    }
    FrApplyForm(frameId, u"VnGuildTabardColor");
  }

  // Edits from the three controls all land in slots_[current_]. The parent hears
  // VN_TABARD_NOTIFY_CHANGED after a colour or brightness edit, but not after a change of slot,
  // which alters no design word.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_TABARD_COLOR_CHILD_BACKGROUND:
      case VN_TABARD_COLOR_CHILD_EMBLEM:
      case VN_TABARD_COLOR_CHILD_PATTERN:
        if (n->code != CTL_NOTIFY_BTN_CLICKED) return;
        // The child id of the clicked button doubles as the index into slots_, so the three button
        // ids have to stay within 0 to 2 and in the order of kVnTabSlotWord.
        current_ = uint32_t(n->childId);
        ShowCurrent();
        return;
      case VN_TABARD_COLOR_CHILD_PALETTE:
        // The palette reports the chosen cell in p1, and a cell number is a colour index. There is
        // no Refresh afterwards: the 16 colours on offer depend on the brightness, which a palette
        // click leaves alone.
        if (n->code != CTL_NOTIFY_BTN_CLICKED || n->p1 >= kVnTabColours) return;
        slots_[current_].index = uint32_t(n->p1);
        FrNotifyParent(frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
        return;
      case VN_TABARD_COLOR_CHILD_BRIGHTNESS:
        if (n->code != CTL_NOTIFY_SLIDER_CHANGED && n->code != CTL_NOTIFY_SLIDER_RELEASED) return;
        // Only 0 to 15 may enter a slot. The value 16 would be one step beyond what the colour
        // words are made for.
        if (int32_t(n->p1) < 0 || n->p1 > kVnTabMaxBrightness) return;
        slots_[current_].brightness = uint32_t(n->p1);
        // A new brightness changes all 16 palette colours, so the palette is refilled before the
        // parent is told.
        Refresh();
        FrNotifyParent(frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
        return;
      default: return;
    }
  }

  // The parent drives the picker through these messages. READ takes its design in p1, while WRITE
  // and STATE put their answer where p2 points. None of them sends VN_TABARD_NOTIFY_CHANGED, so
  // after RANDOM or READ the sender has to fetch the new values itself.
  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    switch (message) {
      case VN_TABARD_MSG_RANDOM:
        for (Slot& s : slots_) {
          // Masking with 15 gives 0 to 15, exactly the range of both values; for example 37 & 15
          // is 5.
          s.brightness = RandUint() & 15;
          s.index = RandUint() & 15;
        }
        ShowCurrent();
        return 0;
      case VN_TABARD_MSG_WRITE: {
        auto* design = reinterpret_cast<VnGuildTabardDesign*>(p2);
        EDASSERTMSG(design, "VnGuildTabardColor: no design to write");
        if (!design) return 0;
        // kVnTabSlotWord maps slot to word, so slot 1 goes to words[2] and slot 2 to words[1].
        // Read uses the same table, and that keeps a write followed by a read in agreement.
        for (uint32_t s = 0; s < kVnTabSlots; ++s)
          design->words[kVnTabSlotWord[s]] = Pack(slots_[s].index, slots_[s].brightness);
        return 0;
      }
      case VN_TABARD_MSG_READ:
        if (const auto* design = reinterpret_cast<const VnGuildTabardDesign*>(p1)) Read(design);
        return 0;
      case VN_TABARD_COLOR_MSG_STATE:
        // The receiver needs room for 1 + 2 * 3 = 7 words: the current slot, then index and
        // brightness for each slot. Slot 2, for instance, lands in out[5] and out[6].
        if (auto* out = reinterpret_cast<uint32_t*>(p2)) {
          out[0] = current_;
          for (uint32_t s = 0; s < kVnTabSlots; ++s) out[1 + 2 * s] = slots_[s].index, out[2 + 2 * s] = slots_[s].brightness;
        }
        return 0;
      default: return 0;
    }
  }

 private:
  struct Slot {
    uint32_t index, brightness;
  };
  static uint32_t Pack(uint32_t index, uint32_t brightness) {
    const uint32_t pair[2] = {index, brightness};
    return ConstColorPack(pair);
  }
  // All three slots are loaded before the controls are updated. The current slot stays selected,
  // so its new colour is what the slider and palette show.
  void Read(const VnGuildTabardDesign* design) {
    for (uint32_t s = 0; s < kVnTabSlots; ++s) {
      uint32_t pair[2];
      ConstColorUnpack(VnTabWord(design, kVnTabSlotWord[s], kVnTabColours * kVnTabColours), pair);
      slots_[s] = {pair[0], pair[1]};
    }
    ShowCurrent();
  }
  // The slider and the palette show the current slot.
  void ShowCurrent() {
    FrSendMsg(FrGetChild(frameId, VN_TABARD_COLOR_CHILD_BRIGHTNESS), kVnTabSliderMsgSet, slots_[current_].brightness,
              0);
    Refresh();
  }
  void Refresh() {
    uint32_t colours[kVnTabColours];
    // Shows every colour index at the current slot's brightness. Moving the slider to 12 gives the
    // pairs (0, 12) to (15, 12), with the slot's own index marked as the selection.
    for (uint32_t i = 0; i < kVnTabColours; ++i) colours[i] = Pack(i, slots_[current_].brightness);
    const GmColorPickFillRec fill{colours, int32_t(slots_[current_].index)};
    FrSendMsg(FrGetChild(frameId, VN_TABARD_COLOR_CHILD_PALETTE), GM_COLORPICK_FILL,
              reinterpret_cast<uintptr_t>(&fill), 0);
  }

  Slot slots_[kVnTabSlots] = {};
  uint32_t current_ = VN_TABARD_COLOR_CHILD_EMBLEM;
};

// ---- Pattern picker -------------------------------------------------------------------------
class VnGuildTabardPattern : public UiCtlInstance {
 public:
  // An absent design leaves pattern and variant at 0. The last argument of Arrow is the image
  // choice that VnGuildTabardBtnSkinProc turns into a cell, so it has to be one of the values that
  // procedure distinguishes.
  void OnAttach(uintptr_t p) override {
    const auto* design = reinterpret_cast<const VnGuildTabardDesign*>(CtlCreationDatum(p));
    CtlTextSetText(FrCreate(frameId, kVnTabTextStyle, VN_TABARD_PATTERN_CHILD_TEXT, CtlTextProc, 0, u"TxtPattern"),
                   TextFromId(kVnTabTextPatternTitle));
    Arrow(VN_TABARD_PATTERN_CHILD_LEFT_LARGE, u"BtnLeftLarge", 1);
    Arrow(VN_TABARD_PATTERN_CHILD_LEFT, u"BtnLeft", 0);
    Arrow(VN_TABARD_PATTERN_CHILD_RIGHT, u"BtnRight", 2);
    Arrow(VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, u"BtnRightLarge", 4);
    if (design) Read(design);
    FrApplyForm(frameId, u"VnGuldTabardPattern");
  }

  // Pattern and variant behave like two digits. The small arrows step the variant and carry into
  // the pattern at either end, while the large arrows step the pattern and keep the variant. Any
  // of the four clicks ends with one change notice to the parent.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != CTL_NOTIFY_BTN_CLICKED) return;
    switch (n->childId) {
      case VN_TABARD_PATTERN_CHILD_LEFT_LARGE: StepPattern(false); break;
      case VN_TABARD_PATTERN_CHILD_LEFT:
        // Going left from variant 0 lands on the last variant of the previous pattern. The test
        // comes before the decrement because variant_ is unsigned, and 0 - 1 would wrap to a huge
        // number.
        if (variant_ == 0) {
          variant_ = VN_TABARD_VARIANTS - 1;
          StepPattern(false);
        } else {
          --variant_;
        }
        break;
      case VN_TABARD_PATTERN_CHILD_RIGHT:
        // The mirror case: right from the last variant goes to variant 0 of the next pattern, so
        // repeated clicks visit every combination before starting over.
        if (variant_ == VN_TABARD_VARIANTS - 1) {
          variant_ = 0;
          StepPattern(true);
        } else {
          ++variant_;
        }
        break;
      case VN_TABARD_PATTERN_CHILD_RIGHT_LARGE: StepPattern(true); break;
      default: return;
    }
    FrNotifyParent(frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    switch (message) {
      case VN_TABARD_MSG_RANDOM:
        pattern_ = RandUint() % VN_TABARD_PATTERNS;
        variant_ = RandUint() % VN_TABARD_VARIANTS;
        return 0;
      case VN_TABARD_MSG_WRITE: {
        auto* design = reinterpret_cast<VnGuildTabardDesign*>(p2);
        EDASSERTMSG(design, "VnGuildTabardPattern: no design to write");
        if (!design) return 0;
        design->words[kVnTabWordPattern] = pattern_;
        design->words[kVnTabWordVariant] = variant_;
        // The carried word is no choice of this picker. It is copied from the same position in the
        // player's guild record on each write, or set to 0 when there is no such record; READ
        // ignores it.
        const uint32_t* guild = GuCliGetGuildDetail(GuCliGetPlayerGuildIndex());
        design->words[kVnTabWordCarried] = guild ? guild[kVnTabWordCarried] : 0;
        return 0;
      }
      case VN_TABARD_MSG_READ:
        if (const auto* design = reinterpret_cast<const VnGuildTabardDesign*>(p1)) Read(design);
        return 0;
      default: return 0;
    }
  }

 private:
  void Arrow(int32_t id, const wchar* name, uint32_t choice) {
    // The skin is added as a further handler on an ordinary button, and the choice travels as that
    // handler's creation datum.
    FrAddHandlerEx(VnTabButton(frameId, kVnTabArrowStyle, id, name, 0), VnGuildTabardBtnSkinProc, 0, choice);
  }
  void StepPattern(bool forward) {
    // Stepping back adds the count less one instead of subtracting, which keeps the unsigned sum
    // from going below zero. With 10 patterns, 0 would become (0 + 9) % 10 = 9.
    pattern_ = forward ? (pattern_ + 1) % VN_TABARD_PATTERNS : (pattern_ + VN_TABARD_PATTERNS - 1) % VN_TABARD_PATTERNS;
  }
  void Read(const VnGuildTabardDesign* design) {
    pattern_ = VnTabWord(design, kVnTabWordPattern, VN_TABARD_PATTERNS);
    variant_ = VnTabWord(design, kVnTabWordVariant, VN_TABARD_VARIANTS);
  }

  uint32_t pattern_ = 0, variant_ = 0;
};

// ---- Emblem picker --------------------------------------------------------------------------
// Half the entries along the top of the area, the rest in a row under them.
void VnTabPlaceRows(const Array<FrId>* items, const float* layout) {
  // The row height comes from the first entry alone, so the layout relies on entries of equal
  // height. With an odd count the lower row gets the extra one: 7 entries split into 3 and 4.
  const uint32_t n = items->Count();
  if (!n) return;
  const float h = FrGetPreferredSize((*items)[0], Vec2{0, 0}).y;
  FrRect area{0, 0, layout[0], layout[1]};
  const uint32_t top = n / 2;
  for (uint32_t i = 0; i < top; ++i) FrPlaceInRect((*items)[i], GM_WIN_PLACE_ROW_ITEM, &area, nullptr);
  area = FrRect{0, 0, layout[0], layout[1]};
  FrInsetRect(FR_PLACE_MAX_Y, &area, h);
  for (uint32_t i = top; i < n; ++i) FrPlaceInRect((*items)[i], GM_WIN_PLACE_ROW_ITEM, &area, nullptr);
}

// Has to split and walk the entries exactly as VnTabPlaceRows does, or the measured size would not
// fit the placed rows. With no entries the answer is left as the caller set it.
void VnTabMeasureRows(const Array<FrId>* items, const FrPreferredSizeRec* rec) {
  const uint32_t n = items->Count();
  if (!n) return;
  const float h = FrGetPreferredSize((*items)[0], Vec2{0, 0}).y;
  const uint32_t top = n / 2;
  FrRect area{0, 0, rec->availWidth, rec->availHeight};
  Vec2 first{0, 0};
  for (uint32_t i = 0; i < top; ++i) FrMeasureInRect((*items)[i], GM_WIN_PLACE_ROW_ITEM, &area, &first, nullptr);
  // The second row starts at the left again, under the first: its height adds.
  Vec2 second{0, first.y};
  area = FrRect{0, 0, rec->availWidth, rec->availHeight};
  FrInsetRectAccum(FR_PLACE_MAX_Y, &area, h, &second);
  // The inset is there for the height. Clearing x makes the second row's width count from its own
  // entries, and the wider of the two rows then decides the answer.
  second.x = 0;
  for (uint32_t i = top; i < n; ++i) FrMeasureInRect((*items)[i], GM_WIN_PLACE_ROW_ITEM, &area, &second, nullptr);
  *rec->answer = Vec2{first.x > second.x ? first.x : second.x, second.y};
}

class VnGuildTabardEmblem : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* design = reinterpret_cast<const VnGuildTabardDesign*>(CtlCreationDatum(p));
    const FrId view = FrCreate(frameId, kVnTabViewStyle, VN_TABARD_EMBLEM_CHILD_VIEW, UiCtlViewProc, 0, u"Emblems");
    CtlViewCreateContent(view, 0, CtlFrameListProc, 0);
    const FrId list = CtlViewGetContent(view);
    // The static_cast checks the function's signature against what the list calls. A
    // reinterpret_cast on its own would accept any function and hide a mismatch. Both layout
    // functions are installed before the first entry is added.
    FrSendMsg(list, kVnTabListMsgPlace, reinterpret_cast<uintptr_t>(static_cast<CtlFrameListPlaceFn>(VnTabPlaceRows)),
              0);
    FrSendMsg(list, kVnTabListMsgMeasure,
              reinterpret_cast<uintptr_t>(static_cast<CtlFrameListSizeFn>(VnTabMeasureRows)), 0);
    // The emblem number serves as the entry's id and as its creation datum. That is why a click's
    // child id can go straight to Select.
    for (uint32_t n = 0; n < VN_TABARD_EMBLEMS; ++n)
      CtlFrameListAddFrame(list, 0, int32_t(n), VnGuildTabardEmblemEntryProc, n);
    // The first emblem is selected from the start: it shows so.
    if (const FrId first = Entry(selected_)) FrSendMsg(first, VN_TABARD_ENTRY_MSG_HIGHLIGHT, 1, 0);
    FrApplyForm(frameId, u"VnGuildTabardEmblem");
    if (design) {
      Select(int32_t(VnTabWord(design, kVnTabWordEmblem, VN_TABARD_EMBLEMS)));
      Scroll();
    }
    // Scrolling has no effect to aim for until the view has a scroll range, so the timer repeats
    // the attempt once layout may have supplied one.
    FrSetTimer(frameId, VN_TABARD_EMBLEM_TIMER, VN_TABARD_EMBLEM_PERIOD);
  }
  void OnDetach() override { FrKillTimer(frameId, VN_TABARD_EMBLEM_TIMER); }

  void OnTimer(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    // A timer message without a record is taken as this picker's own.
    if (rec && rec->id != VN_TABARD_EMBLEM_TIMER) return;
    // A maximum of 0 means that there is no range yet, and the timer is armed again. Once there is
    // one, the selected emblem is scrolled to and the timer is not rearmed.
    if (CtlViewGetScrollH(View()).maximum == 0) {
      FrSetTimer(frameId, VN_TABARD_EMBLEM_TIMER, VN_TABARD_EMBLEM_PERIOD);
      return;
    }
    Scroll();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != VN_TABARD_EMBLEM_CHILD_VIEW || n->code != CTL_NOTIFY_FLIST_ITEM) return;
    // Two records are nested here: the view's notice says that a list item reported something, and
    // its p1 points to the entry's own notice with the emblem number and the click code.
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (!item || item->code != CTL_NOTIFY_BTN_CLICKED) return;
    EDASSERTMSG(item->childId >= 0 && uint32_t(item->childId) < VN_TABARD_EMBLEMS, "VnGuildTabardEmblem: an entry beyond the emblems");
    if (item->childId < 0 || uint32_t(item->childId) >= VN_TABARD_EMBLEMS) return;
    Select(item->childId);
    FrNotifyParent(frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    switch (message) {
      case VN_TABARD_MSG_RANDOM: {
        uint32_t k = RandUint() % VN_TABARD_EMBLEMS;
        // Moves on by one when the draw hits the current emblem, so a random request gives a
        // different one. The modulo takes the last emblem on to 0.
        if (int32_t(k) == selected_) k = (k + 1) % VN_TABARD_EMBLEMS;
        Select(int32_t(k));
        Scroll();
        return 0;
      }
      case VN_TABARD_MSG_WRITE: {
        auto* design = reinterpret_cast<VnGuildTabardDesign*>(p2);
        EDASSERTMSG(design, "VnGuildTabardEmblem: no design to write");
        if (design) design->words[kVnTabWordEmblem] = uint32_t(selected_);
        return 0;
      }
      case VN_TABARD_MSG_READ:
        if (const auto* design = reinterpret_cast<const VnGuildTabardDesign*>(p1)) {
          Select(int32_t(VnTabWord(design, kVnTabWordEmblem, VN_TABARD_EMBLEMS)));
          Scroll();
        }
        return 0;
      default: return 0;
    }
  }

 private:
  FrId View() const { return FrGetChild(frameId, VN_TABARD_EMBLEM_CHILD_VIEW); }
  FrId Entry(int32_t k) const {
    const FrId list = CtlViewGetContent(View());
    return list && k >= 0 ? CtlFrameListGetItem(list, k) : 0;
  }
  // Keeps one entry highlighted by clearing the old one before marking the new. Choosing the
  // current emblem returns early, which is why OnAttach has to highlight the first entry itself.
  // Entry may give 0, and the selection is still stored.
  void Select(int32_t k) {
    if (k == selected_) return;
    if (const FrId old = Entry(selected_)) FrSendMsg(old, VN_TABARD_ENTRY_MSG_HIGHLIGHT, 0, 0);
    selected_ = k;
    if (const FrId now = Entry(k)) FrSendMsg(now, VN_TABARD_ENTRY_MSG_HIGHLIGHT, 1, 0);
  }
  void Scroll() { CtlScrollToSelected(View(), selected_); }

  int32_t selected_ = 0;
};

// ---- Emblem entry ---------------------------------------------------------------------------
struct VnTabEntry {
  uint32_t emblem = 0;
  HGrTexture texture = nullptr;
  bool highlighted = false;
};

// The frame's user-data slot holds the entry object. The result is null before attach has filled
// the slot and after detach has cleared it.
VnTabEntry* VnTabEntryOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<VnTabEntry*>(*msg->userData) : nullptr;
}

// Safe to repeat: each list is tested by itself, so a call loads only what is absent and tries
// again after an earlier failure.
void VnTabEntryOpenLists() {
  if (!s_vnTabFrames) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(VN_TABARD_FILE_EMBLEM_FRAMES, name);
    s_vnTabFrames = FrImgListLoad(PixelFormat(19), 7, 0, 64, 64, 256, 64, name, 3);
    // A missing or damaged art file leaves the entries without frames; they paint without them.
    if (!s_vnTabFrames) LOG_AT(2, "VnGuildTabardEmblemEntry: the emblem frame images did not load");
  }
  if (!s_vnTabCells) {
    s_vnTabCells = FrImgListCreate(PixelFormat(19), 0, 0, 64, 64, kVnTabIconCount);
    EDASSERTMSG(s_vnTabCells, "VnGuildTabardEmblemEntry: no emblem working list");
    if (!s_vnTabCells) return;
    FrImgListAddPlane(s_vnTabCells, PixelFormat(19), 7, 0);
    for (uint32_t n = 0; n < kVnTabIconCount; ++n) FrImgListAlloc(s_vnTabCells);
  }
}

// Composes the emblem into its own working cell at each paint, then draws that cell. Both lists
// are required, but the emblem texture is optional: without it the frame art still appears.
void VnTabEntryPaint(FrId frame, const VnTabEntry* e, const FrPaintRec* rec) {
  if (!rec || !(rec->mask & 1) || !s_vnTabFrames || !s_vnTabCells) return;
  const uint32_t cell = e->emblem;
  FrImgListCopyCell(s_vnTabCells, cell, s_vnTabFrames, 2, 0);
  if (e->texture) FrImgListCopyTexture(s_vnTabCells, cell, e->texture, ImgPoint{0, 0}, 0, 1);
  // The highlight goes into the second plane first and cell 0 is blended over it. An entry without
  // highlight copies cell 0 there without blending, so a highlight from an earlier paint does not
  // remain.
  if (e->highlighted) FrImgListCopyCell(s_vnTabCells, cell, s_vnTabFrames, 1, FR_CELL_PLANE1);
  FrImgListCopyCell(s_vnTabCells, cell, s_vnTabFrames, 0, e->highlighted ? FR_CELL_PLANE1 | FR_CELL_BLEND : FR_CELL_PLANE1);
  HGrModel model = nullptr;
  FrAddImageListCell(frame, &rec->client, s_vnTabCells, cell, 0, &model);
  if (!model) return;
  // The cells stand on their side in the working list: a quarter turn upright.
  static const float kRow0[4] = {0, -1, 0, kVnTabCell}, kRow1[4] = {1, 0, 0, 0}, kRow2[4] = {0, 0, 1, 0};
  // These rows map a point (x, y) to (64 - y, x). The corner (0, 0) goes to (64, 0) and (0, 64) to
  // (0, 0), so the turned picture still covers the same 64 by 64 square. The push and pop keep the
  // turn from reaching other models.
  GrTransPush(GR_STACK_OBJECT);
  GrTransMultiply(GR_STACK_OBJECT, kRow0, kRow1, kRow2);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  HandleClose(model);
}

}  // namespace

// The three getters lend out the handle without giving up ownership. It can be null, and it stops
// being valid when the list is closed by a reset or with its class, so a caller should neither
// keep nor close it.
HFrameImageList VnGuildTabardEmblemFrames() { return s_vnTabFrames; }
HFrameImageList VnGuildTabardEmblemCells() { return s_vnTabCells; }
HFrameImageList VnGuildTabardButtonImages() { return s_vnTabButtons; }

uint32_t VnGuildTabardColorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnGuildTabardColor>(msg, p1, p2);
}
uint32_t VnGuildTabardPatternProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnGuildTabardPattern>(msg, p1, p2);
}
uint32_t VnGuildTabardEmblemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnGuildTabardEmblem>(msg, p1, p2);
}

uint32_t VnGuildTabardEmblemEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  (void)s_vnTabReset;
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE: VnTabEntryOpenLists(); break;
    case FR_MSG_CLASS_LAST_GONE:
      // The button images are left out because they belong to the skin handler's class, which
      // closes them when its own last user goes.
      for (HFrameImageList* list : {&s_vnTabFrames, &s_vnTabCells}) {
        if (*list) HandleClose(*list);
        *list = nullptr;
      }
      break;
    case FR_MSG_ATTACH: {
      EDASSERTMSG(msg->userData && !*msg->userData, "VnGuildTabardEmblemEntry: a second creation");
      // An occupied slot keeps its first object; creating another would lose the only pointer to
      // it.
      if (!msg->userData || *msg->userData) break;
      // A suite's reset may have dropped the lists since the class's first use.
      VnTabEntryOpenLists();
      auto* e = new (MemAlloc(sizeof(VnTabEntry), 0, XQ_SOURCE_NAME, __LINE__)) VnTabEntry();
      *msg->userData = reinterpret_cast<uintptr_t>(e);
      e->emblem = uint32_t(CtlCreationDatum(p1));
      EDASSERTMSG(e->emblem < kVnTabIconCount, "VnGuildTabardEmblemEntry: an emblem beyond the icons");
      // Emblem 0 stands in for a number beyond the icons, because the number is used as a cell
      // index when painting.
      if (e->emblem >= kVnTabIconCount) e->emblem = 0;
      const uint32_t* file = ConstGetIconFileId(e->emblem);
      EDASSERTMSG(file && *file, "VnGuildTabardEmblemEntry: an emblem without a file");
      // The object is already in its slot at this point, so an entry whose file or picture is
      // missing stays usable. It paints without the emblem and is freed normally on detach.
      if (!file || !*file) break;
      wchar name[FILE_NAME_CHARS];
      FileIdToName(*file, name);
      e->texture = GrTextureLoad(name, kVnTabTextureFlags);
      if (!e->texture) {
        LOG_AT(2, "VnGuildTabardEmblemEntry: emblem %u's picture is missing", e->emblem);
        break;
      }
      GrTextureRemoveLevel(e->texture, 1);
      // The pair is index and brightness, both at their highest value, 15. Every emblem gets this
      // same adjustment, whatever colours the design has.
      const uint32_t white[2] = {15, 15};
      float adjust[5];
      ConstColorAdjustment(white, adjust);
      GrTextureAdjustColor(e->texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
      break;
    }
    case FR_MSG_DETACH: {
      VnTabEntry* e = VnTabEntryOf(msg);
      EDASSERTMSG(e, "VnGuildTabardEmblemEntry: no object to free");
      if (!e) break;
      if (e->texture) HandleClose(e->texture);
      // The object was built by placement new in a MemAlloc block, so it needs an explicit
      // destructor call and MemFree; delete would not match.
      e->~VnTabEntry();
      MemFree(e);
      *msg->userData = 0;
      break;
    }
    case FR_MSG_PAINT_LAYERS:
      if (const VnTabEntry* e = VnTabEntryOf(msg)) VnTabEntryPaint(frame, e, reinterpret_cast<const FrPaintRec*>(p1));
      break;
    case FR_MSG_MOUSE_DOWN: CtlNotify6IfZero(frame, reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_PREFERRED_SIZE: {
      // The next handler answers first, so the size written afterwards is the one that stands.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
        CtlSizeRequest64(rec);
      return answer;
    }
    case VN_TABARD_ENTRY_MSG_HIGHLIGHT:
      // Repainting is requested only when the state really changes. Any nonzero p1 counts as
      // highlighted.
      if (VnTabEntry* e = VnTabEntryOf(msg); e && e->highlighted != (p1 != 0)) {
        e->highlighted = p1 != 0;
        FrInvalidate(frame);
      }
      break;
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Replaces the button's background with a cell of the arrow image list and leaves other behaviour
// to the next handler. The list is opened and closed with this handler's class.
uint32_t VnGuildTabardBtnSkinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      FrImgListForClass(msg, &s_vnTabButtons,
                        {PixelFormat(3), 7, 18, 21, 21, 128, 64, VN_TABARD_FILE_BUTTONS, 10});
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_MARGINS: return 0;
    case FR_MSG_ATTACH:
      // The image choice handed to the handler stays in its slot.
      if (msg->userData) *msg->userData = CtlCreationDatum(p1);
      break;
    case FR_MSG_DETACH:
      // The slot holds a plain number, so there is nothing to free. Since 0 is also a valid
      // choice, it cannot tell an unset slot from the small left arrow.
      if (msg->userData) *msg->userData = 0;
      break;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (!rec || rec->word0 != 0) break;
      const uint32_t choice = msg->userData ? uint32_t(*msg->userData) : 0;
      // Cells come in pairs, normal and then held: choice 1 starts at 0, choice 0 at 2, choice 2
      // at 4, choice 4 at 6 and anything else at 8. A held small right arrow has choice 2 and so
      // shows cell 4 + 1 = 5.
      uint32_t cell = choice == 0 ? 2 : choice == 1 ? 0 : choice == 2 ? 4 : choice == 4 ? 6 : 8;
      if (CtlGetMsg(msg->frameId, kVnTabBtnMsgHeld, 0, 0)) ++cell;
      if (s_vnTabButtons) FrAddImageListCell(msg->frameId, &rec->rect, s_vnTabButtons, cell, rec->layer, rec->out);
      return 0;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
