// The select screen's offer panel: the offer table, the lines and pictures
// by offer and by the server's flag word, and the panel's layout.
#include "Ui/UiChPurchaseApi.h"

#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

namespace {

// Chooses one offer by walking an ordered table against the account's masks and upgrade counts,
// then turns that offer and a flag word into texts, a picture, a size and a layout.
// UiChPurchaseLookFor does the second half without touching any window, and the panel class calls
// it afresh whenever it measures, paints or lays out. The panel picks its offer and first texts on
// creation but stays blank until UI_CH_PURCHASE_MSG_FLAGS delivers the flag word. Some flag bits
// replace the offer; the panel stores the replacement, so it outlasts the word that caused it.
struct UiChPurchasePair {
  // Holding at least `minimum` of `upgrade` rules the row out: with {91, 2} an account with one
  // still passes, with two it does not.
  uint32_t upgrade, minimum;
};

// The conditions of a row are joined by "and"; one left at zero is not tested.
struct UiChPurchaseRow {
  uint32_t offer;
  // For the two need masks one held bit is enough, for the two lack masks one missing bit.
  uint64_t needContent, needFeature, lackContent, lackFeature;
  // A non-zero id asks for a count of at least one.
  uint32_t needUpgrade;
  const UiChPurchasePair* exclusions;
  uint32_t exclusionCount;
};

constexpr UiChPurchasePair kPurchaseEx91[] = {{91, 2}};
constexpr UiChPurchasePair kPurchaseEx90[] = {{90, 2}};
constexpr UiChPurchasePair kPurchaseEx93[] = {{93, 1}};
constexpr UiChPurchasePair kPurchaseEx1[] = {{1, 5}};
// Any single pair that is reached rules the row out, so one of these four upgrades is enough.
constexpr UiChPurchasePair kPurchaseEx49[] = {{28, 1}, {15, 1}, {17, 1}, {18, 1}};
constexpr UiChPurchasePair kPurchaseEx50[] = {{29, 1}, {15, 1}};
constexpr UiChPurchasePair kPurchaseEx51[] = {{30, 1}, {17, 1}};
constexpr UiChPurchasePair kPurchaseEx52[] = {{31, 1}, {18, 1}};
constexpr UiChPurchasePair kPurchaseEx53[] = {{32, 1}};

// Passes a list together with its length, so a pair added to a list is counted without touching
// the rows.
#define UI_CH_PURCHASE_EX(list) list, uint32_t(sizeof list / sizeof list[0])

constexpr uint32_t kPurchaseUpgradeFirst = 1, kPurchaseUpgradeLast = 134;
constexpr uint64_t kPurchaseFeatureNew = 0x20000;

// Tested in order; the first row the account passes gives the offer.
constexpr UiChPurchaseRow kPurchaseRows[] = {
    {31, 0, 0, 0x1, 0x3F80, 0, nullptr, 0},
    {14, 0, 0, 0x4, 0, 0, nullptr, 0},
    {7, 0, 0, 0x2, 0, 0, nullptr, 0},
    {17, 0x1, 0, 0, 0x20000, 0, nullptr, 0},
    {17, 0x2, 0, 0, 0x20000, 0, nullptr, 0},
    {17, 0x4, 0, 0, 0x20000, 0, nullptr, 0},
    {87, 0x1, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx91)},
    {87, 0x2, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx91)},
    {87, 0x4, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx91)},
    {61, 0x1, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx90)},
    {61, 0x2, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx90)},
    {61, 0x4, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx90)},
    {58, 0x1, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx91)},
    {58, 0x2, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx91)},
    {58, 0x4, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx91)},
    {62, 0x1, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx93)},
    {62, 0x2, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx93)},
    {62, 0x4, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx93)},
    {19, 0x1, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx1)},
    {19, 0x2, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx1)},
    {19, 0x4, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx1)},
    {56, 0x1, 0, 0, 0x200000000ull, 0, nullptr, 0},
    {56, 0x2, 0, 0, 0x200000000ull, 0, nullptr, 0},
    {56, 0x4, 0, 0, 0x200000000ull, 0, nullptr, 0},
    {49, 0x1, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx49)},
    {49, 0x2, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx49)},
    {49, 0x4, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx49)},
    {50, 0x1, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx50)},
    {50, 0, 0, 0, 0, 27, UI_CH_PURCHASE_EX(kPurchaseEx50)},
    {51, 0x2, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx51)},
    {51, 0, 0, 0, 0, 27, UI_CH_PURCHASE_EX(kPurchaseEx51)},
    {52, 0x4, 0, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx52)},
    {52, 0, 0, 0, 0, 27, UI_CH_PURCHASE_EX(kPurchaseEx52)},
    {53, 0, 0x20000, 0, 0, 0, UI_CH_PURCHASE_EX(kPurchaseEx53)},
    {53, 0, 0, 0, 0, 27, UI_CH_PURCHASE_EX(kPurchaseEx53)},
};
// Changes with the table. Several offers take three rows, one for each of the content bits 1, 2
// and 4, so that holding any of them will do.
static_assert(sizeof kPurchaseRows / sizeof kPurchaseRows[0] == 35);

#undef UI_CH_PURCHASE_EX

bool UiChPurchasePasses(const UiChPurchaseRow& row, const UiChPurchaseAccount& a) {
  if (row.needContent && !(row.needContent & a.content)) return false;
  if (row.needFeature && !(row.needFeature & a.feature)) return false;
  if (row.lackContent && !(row.lackContent & ~a.content)) return false;
  // Passes when at least one listed bit is absent. For 0x3F80 a feature mask of 0x3F00 leaves 0x80
  // and passes; a mask holding all of 0x3F80 leaves 0 and fails.
  if (row.lackFeature && !(row.lackFeature & ~a.feature)) return false;
  if (row.needUpgrade && !a.upgradeCount(row.needUpgrade)) return false;
  for (uint32_t i = 0; i < row.exclusionCount; ++i) {
    const UiChPurchasePair& pair = row.exclusions[i];
    // A pair with an id outside 1 to 134 is skipped and does not rule the row out.
    if (pair.upgrade < kPurchaseUpgradeFirst || pair.upgrade > kPurchaseUpgradeLast) continue;
    if (a.upgradeCount(pair.upgrade) >= pair.minimum) return false;
  }
  return true;
}

// The creation's lines by offer.
struct UiChPurchaseLines {
  // An inclusive range of offers; a `line2` of 0 means that OnCreate sets no second text.
  uint32_t first, last, line1, line2;
};
constexpr UiChPurchaseLines kPurchaseLines[] = {
    {17, 17, 82399, 0},     {19, 19, 82394, 82397}, {31, 31, 82398, 0},     {49, 53, 82393, 82396},
    {56, 56, 82392, 82395}, {58, 58, 87710, 82396}, {61, 61, 87712, 82396}, {62, 62, 87711, 82396},
    {87, 87, 82397, 94065},
};
constexpr uint32_t kPurchaseStoreLine = 81805, kPurchaseOtherLine = 33141;
// Offer 87 exchanges the two text styles, so its second line gets the main one.
constexpr uint32_t kPurchaseStyleMain = 9, kPurchaseStyleSmall = 7, kPurchaseSwappedOffer = 87;

// Message 70's lines: the first rule whose bits the flags hold; `needsNew`
// rules also need the feature mask to lack 0x20000.
struct UiChPurchaseFlagLines {
  // Any one of the bits is enough: 0x1C000 answers to 0x4000, 0x8000 and 0x10000 alike.
  uint32_t bits;
  bool needsNew;
  uint32_t line1, line2;
};
// Bit 0x100 stands here twice because its rank depends on the feature mask. Flags 0x180 give 92305
// while feature 0x20000 is missing, but 92301 once it is there, since 0x80 is then met first. An
// id of 1 is not zero, so SetFlags does write it over an earlier text.
constexpr UiChPurchaseFlagLines kPurchaseFlagLines[] = {
    {0x4, false, 78771, 78769},     {0x20, false, 90032, 1},      {0x8, false, 88095, 1},
    {0x40, false, 92292, 1},        {0x40000, false, 97696, 1},   {0x100, true, 92305, 1},
    {0x80, false, 92301, 1},        {0x80000, false, 97847, 1},   {0x100, false, 92305, 1},
    {0x200, false, 93070, 1},       {0x800, false, 94065, 88094}, {0x1000, false, 1, 88094},
    {0x2000, false, 88093, 88094},  {0x1C000, false, 94707, 94706}, {0x20000, false, 96311, 1},
};

// Pictures by flag bit, tested in order, before and after the offer switches.
struct UiChPurchaseFlagPicture {
  uint32_t bits;
  bool needsNew;
  uint32_t file;
};
// Keeps the order of the line table, so that text and picture come from the same bit when several
// are set.
constexpr UiChPurchaseFlagPicture kPurchaseFlagPictures[] = {
    {0x20, false, UI_ART_PURCHASE_FLAG_0020},   {0x8, false, UI_ART_PURCHASE_OFFER_61},
    {0x40, false, UI_ART_PURCHASE_FLAG_0040},   {0x40000, false, UI_ART_PURCHASE_FLAG_40000},
    {0x100, true, UI_ART_PURCHASE_FLAG_0100},   {0x80, false, UI_ART_PURCHASE_FLAG_0080},
    {0x80000, false, UI_ART_PURCHASE_FLAG_80000}, {0x100, false, UI_ART_PURCHASE_FLAG_0100},
    {0x200, false, UI_ART_PURCHASE_FLAG_0200},
};
// Looked at only after the switches: flags 0x20800 show the picture of offer 87, not the one for
// 0x20000.
constexpr UiChPurchaseFlagPicture kPurchaseLatePictures[] = {
    {0x4000, false, UI_ART_PURCHASE_FLAG_4000},   {0x8000, false, UI_ART_PURCHASE_FLAG_8000},
    {0x10000, false, UI_ART_PURCHASE_FLAG_10000}, {0x20000, false, UI_ART_PURCHASE_FLAG_20000},
};
// Bits that switch the offer for good: 0x800 to 87, 0x1000 to 68, 0x2000 to 61.
constexpr struct {
  uint32_t bit, offer;
} kPurchaseSwitches[] = {{0x800, 87}, {0x1000, 68}, {0x2000, 61}};

struct UiChPurchaseOfferPicture {
  // `margin` is cut from both sides of a 256 wide texture: 48 leaves 160, 6 leaves 244.
  uint32_t first, last, file, margin;
};
constexpr UiChPurchaseOfferPicture kPurchaseOfferPictures[] = {
    {7, 7, UI_ART_PURCHASE_OFFER_07, 48},   {14, 14, UI_ART_PURCHASE_OFFER_14, 48},
    {17, 17, UI_ART_PURCHASE_OFFER_17, 48}, {19, 19, UI_ART_PURCHASE_OFFER_19, 48},
    {31, 31, UI_ART_PURCHASE_OFFER_31, 48}, {49, 53, UI_ART_PURCHASE_OFFER_49, 48},
    {56, 56, UI_ART_PURCHASE_OFFER_56, 48}, {58, 58, UI_ART_PURCHASE_OFFER_58, 48},
    {61, 61, UI_ART_PURCHASE_OFFER_61, 48}, {62, 62, UI_ART_PURCHASE_OFFER_62, 48},
    {68, 68, UI_ART_PURCHASE_OFFER_68, 6},  {87, 87, UI_ART_PURCHASE_OFFER_87, 6},
};
constexpr uint32_t kPurchaseOtherPicture = UI_ART_PURCHASE_OFFER_100, kPurchaseOtherMargin = 20;
constexpr uint32_t kPurchaseMarginOffers68And87 = 6;
// Flags whose picture is 244 by 256, so the panel asks for that size whatever the offer's margin
// is.
constexpr uint32_t kPurchaseWideBits = 0x20 | 0x8 | 0x40 | 0x40000 | 0x80 | 0x80000 | 0x100 | 0x200 | 0x20000;
constexpr uint32_t kPurchaseTopBit = 0x4;
constexpr uint32_t kPurchasePaintOp = 7, kPurchasePaintStage = 18, kPurchasePaintLayer = 1;
constexpr uint32_t kPurchaseTopFlags = 274, kPurchaseBottomFlags = 259;
constexpr float kPurchaseEdge = 15, kPurchaseTopLeft = 20, kPurchaseTopTop = 110;
constexpr uint32_t kPurchaseButtonStyle = 0x220100, kPurchaseButtonText = 60, kPurchaseButtonSkinFlags = 2;
constexpr uint32_t kPurchaseTextStyle = 0x4300;
// Answered with the kPurchaseLook values below, which tell whether the flag word has arrived.
constexpr uint32_t kPurchaseMsgLook = 71;  // parameter 1: the UiChPurchaseLook to fill
constexpr uint32_t kPurchaseLookShown = 1, kPurchaseLookPending = 2;

// A rule with `needsNew` fails as soon as the feature mask holds 0x20000, even if its flag bit is
// set.
bool UiChPurchaseRuleHolds(uint32_t flags, uint32_t bits, bool needsNew, uint64_t feature) {
  return (flags & bits) && (!needsNew || !(feature & kPurchaseFeatureNew));
}

// Covers square textures only, and the part shown starts at the top edge.
void UiChPurchaseSetSource(UiChPurchaseLook* look, uint32_t file, uint32_t size, uint32_t ox, uint32_t w, uint32_t h) {
  look->pictureFile = file;
  look->texSize[0] = look->texSize[1] = size;
  look->origin[0] = ox, look->origin[1] = 0;
  look->extent[0] = w, look->extent[1] = h;
}

// Has to agree with the margin UiChPurchaseOfferPictureFor uses: this one sets the panel's width,
// that one the width of the picture drawn in it.
uint32_t UiChPurchaseMargin(uint32_t offer) {
  if (offer == 68 || offer == 87) return kPurchaseMarginOffers68And87;
  if (offer == UI_CH_PURCHASE_OFFER_NONE) return kPurchaseOtherMargin;
  for (const UiChPurchaseOfferPicture& p : kPurchaseOfferPictures)
    if (offer >= p.first && offer <= p.last) return p.margin;
  return kPurchaseOtherMargin;
}

void UiChPurchaseOfferPictureFor(UiChPurchaseLook* look) {
  // These defaults stand for an offer without a row in the table.
  uint32_t file = kPurchaseOtherPicture, margin = kPurchaseOtherMargin;
  for (const UiChPurchaseOfferPicture& p : kPurchaseOfferPictures)
    if (look->offer >= p.first && look->offer <= p.last) file = p.file, margin = p.margin;
  // Margin 48 starts the source at x 48 and makes it 256 - 96 = 160 wide, which leaves the same
  // strip out on the right.
  UiChPurchaseSetSource(look, file, 256, margin, 256 - 2 * margin, 256);
}

// The first match decides: bit 0x4, the early flag pictures, the offer switches, the late flag
// pictures, then the offer itself.
void UiChPurchasePicture(UiChPurchaseLook* look, uint32_t f, uint64_t feature) {
  // Shows the right part of a 512 texture, 249 + 263 = 512; 263 by 392 is also the size the panel
  // asks for under this bit.
  if (f & kPurchaseTopBit) return UiChPurchaseSetSource(look, UI_ART_PURCHASE_FLAG_0004, 512, 249, 263, 392);
  for (const UiChPurchaseFlagPicture& p : kPurchaseFlagPictures)
    if (UiChPurchaseRuleHolds(f, p.bits, p.needsNew, feature)) return UiChPurchaseSetSource(look, p.file, 256, 6, 244, 256);
  for (const auto& s : kPurchaseSwitches)
    if (f & s.bit) {
      // Replaced before the picture is looked up; the preferred size and the layout, worked out
      // later, go by the new offer too.
      look->offer = s.offer;
      return UiChPurchaseOfferPictureFor(look);
    }
  for (const UiChPurchaseFlagPicture& p : kPurchaseLatePictures)
    if (f & p.bits) return UiChPurchaseSetSource(look, p.file, 256, 6, 244, 256);
  UiChPurchaseOfferPictureFor(look);
}

// Must run after UiChPurchasePicture, which may have replaced look->offer. The bits are tested in
// the order of the picture tables, so the insets suit the picture shown.
void UiChPurchaseLayoutRule(UiChPurchaseLook* look, uint32_t f, uint64_t feature) {
  look->insetLeft = look->insetRight = look->insetTop = 0;
  look->textFlags = kPurchaseBottomFlags;
  look->line1First = true;  // from the bottom up: line 2 ends above line 1
  if (f & kPurchaseTopBit) {
    look->insetLeft = kPurchaseTopLeft, look->insetRight = kPurchaseEdge, look->insetTop = kPurchaseTopTop;
    look->textFlags = kPurchaseTopFlags;
    return;
  }
  if (f & (0x20 | 0x8 | 0x40 | 0x40000)) {
    look->insetLeft = kPurchaseEdge;
    return;
  }
  // Ahead of 0x80 and 0x80000 while feature 0x20000 is missing, as in the tables; the second test
  // of 0x100 below covers accounts that have it.
  if (f & 0x100 && !(feature & kPurchaseFeatureNew)) {
    look->insetLeft = look->insetTop = kPurchaseEdge;
    return;
  }
  if (f & (0x80 | 0x80000)) {
    look->insetLeft = kPurchaseEdge;
    return;
  }
  if (f & 0x100) {
    look->insetLeft = look->insetTop = kPurchaseEdge;
    return;
  }
  if (f & (0x200 | 0x20000)) {
    look->insetLeft = kPurchaseEdge;
    return;
  }
  switch (look->offer) {
    case 7: case 14: case 17: case 19: case 31: case 56:
      // From the top down, line 2 first so that it stands above line 1.
      look->textFlags = kPurchaseTopFlags, look->line1First = false;
      return;
    case 49: case 50: case 51: case 52: case 53:
      look->textFlags = kPurchaseTopFlags;
      return;
    default:
      // Remaining offers, among them 58, 61, 62, 68 and 87, keep the bottom-up placement and get
      // only the left inset.
      look->insetLeft = kPurchaseEdge;
      return;
  }
}

class UiChPurchase : public CtlWindow {
 public:
  // The flag word is not known yet, so the first texts follow from the offer alone; SetFlags may
  // write over them later.
  void OnCreate(uintptr_t) {
    offer = UiChPurchaseChooseOfferNow();
    const FrId line1 = FrCreate(frameId, kPurchaseTextStyle, UI_CH_PURCHASE_LINE1, CtlTextProc, 0, nullptr);
    const FrId line2 = FrCreate(frameId, kPurchaseTextStyle, UI_CH_PURCHASE_LINE2, CtlTextProc, 0, nullptr);
    const bool swapped = offer == kPurchaseSwappedOffer;
    FrSetTextStyle(line1, swapped ? kPurchaseStyleSmall : kPurchaseStyleMain);
    FrSetTextStyle(line2, swapped ? kPurchaseStyleMain : kPurchaseStyleSmall);
    // These two offers put the store item's name into a format text, which UiChPurchaseOfferLines
    // cannot do with plain ids.
    if (offer == 7 || offer == 14) {
      const ConstStoreItemRec* item = ConstGetStoreItem(offer);
      // Without a store record the name is the empty line's text, so the format still gets its
      // argument.
      const wchar* name = item ? TextFromId(item->nameId) : TextFromId(UI_CH_PURCHASE_LINE_EMPTY);
      CtlTextSetText(line1, TextFormatId(kPurchaseStoreLine, 10, name, 0));
    } else {
      uint32_t id1 = 0, id2 = 0;
      UiChPurchaseOfferLines(offer, &id1, &id2);
      CtlTextSetText(line1, TextFromId(id1));
      if (id2) CtlTextSetText(line2, TextFromId(id2));
    }
    const FrId button = FrCreate(frameId, kPurchaseButtonStyle, UI_CH_PURCHASE_BUTTON, UiCtlBtnProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(kPurchaseButtonText)), nullptr);
    FrAddHandler(button, UiCtlBtnProc, kPurchaseButtonSkinFlags);
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_MSG_PAINT_LAYERS:
        Paint(*reinterpret_cast<const FrPaintRec*>(p1));
        return 0;
      case FR_MSG_MOUSE_DOWN:
        // A press on the panel with value 0 sends the parent the same notification as a click on
        // the button.
        if (reinterpret_cast<const FrMouseMsgRec*>(p1)->value == 0)
          FrNotifyParent(frameId, UI_CH_PURCHASE_NOTIFY_OPEN, 0, 0);
        return 0;
      case FR_MSG_CHILD_NOTIFY: {
        const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
        if (note->childId == UI_CH_PURCHASE_BUTTON && note->code == CTL_NOTIFY_BTN_CLICKED)
          FrNotifyParent(frameId, UI_CH_PURCHASE_NOTIFY_OPEN, 0, 0);
        return 0;
      }
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        Layout(size[0], size[1]);
        return 0;
      }
      case FR_MSG_PREFERRED_SIZE:
        // Before the flag word comes, the answer is left as the sender set it.
        if (hasFlags)
          *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = Look().preferred;
        return 0;
      case kPurchaseMsgLook:
        *reinterpret_cast<UiChPurchaseLook*>(p1) = Look();
        // The look is filled in either case; only the result says whether it rests on a received
        // flag word.
        return hasFlags ? kPurchaseLookShown : kPurchaseLookPending;
      case UI_CH_PURCHASE_MSG_FLAGS:
        SetFlags(uint32_t(p1));
        return 1;
      default:
        return 0;
    }
  }

  // Worked out on each call from the present feature mask. It changes nothing in the window, so
  // callers that want a switched offer to last must store look.offer themselves.
  UiChPurchaseLook Look() const { return UiChPurchaseLookFor(offer, flags, GcGetFeatureMask(0)); }

  uint32_t offer = UI_CH_PURCHASE_OFFER_NONE;
  // Until message 70 the panel draws nothing, lays nothing out and has no
  // size of its own. Kept apart from the flags so that a word with every
  // bit set is a word like any other.
  bool hasFlags = false;
  // Means nothing while hasFlags is false.
  uint32_t flags = 0;

 private:
  void SetFlags(uint32_t f) {
    // Set before Look(), which reads the flags.
    flags = f, hasFlags = true;
    const UiChPurchaseLook look = Look();
    // After a word with 0x800 the panel stays at offer 87, and a later word of 0 still shows that
    // offer's picture.
    offer = look.offer;
    // A zero id means no flag rule applied, and the text already on the line stays.
    if (look.line1) CtlTextSetText(FrGetChild(frameId, UI_CH_PURCHASE_LINE1), TextFromId(look.line1));
    if (look.line2) CtlTextSetText(FrGetChild(frameId, UI_CH_PURCHASE_LINE2), TextFromId(look.line2));
    FrInvalidate(frameId);
    // The insets, the order of the lines and the preferred size may all have changed with the new
    // word.
    FrRequestLayout(frameId);
  }

  void Paint(const FrPaintRec& rec) {
    if (!(rec.mask & 1) || !hasFlags) return;
    UiChPurchaseLook look = Look();
    // The switching bits change the offer for good.
    offer = look.offer;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(look.pictureFile, name);
    FrAddTexturedRect(frameId, &rec.client, name, look.texSize, look.origin, look.extent, kPurchasePaintOp,
                      kPurchasePaintStage, kPurchasePaintLayer, nullptr);
  }

  void Layout(float width, float height) {
    if (!hasFlags) return;
    const UiChPurchaseLook look = Look();
    FrRect r = {0, 0, width, height};
    FrInsetRect(FR_PLACE_MAX_Y, &r, kPurchaseEdge);
    FrInsetRect(FR_PLACE_MIN_Y, &r, kPurchaseEdge);
    if (look.insetLeft) FrInsetRect(FR_PLACE_MIN_X, &r, look.insetLeft);
    if (look.insetRight) FrInsetRect(FR_PLACE_MAX_X, &r, look.insetRight);
    if (look.insetTop) FrInsetRect(FR_PLACE_MAX_Y, &r, look.insetTop);
    // The button goes in first and claims the bottom, so bottom-aligned lines stack above it
    // instead of covering it.
    FrPlaceInRect(FrGetChild(frameId, UI_CH_PURCHASE_BUTTON), kPurchaseBottomFlags, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(frameId) / 2);
    // The line placed first gets the outer position and the other takes what is left, so this
    // choice decides which line stands on top.
    const int32_t first = look.line1First ? UI_CH_PURCHASE_LINE1 : UI_CH_PURCHASE_LINE2;
    const int32_t second = look.line1First ? UI_CH_PURCHASE_LINE2 : UI_CH_PURCHASE_LINE1;
    FrPlaceInRect(FrGetChild(frameId, first), look.textFlags, &r, nullptr);
    FrPlaceInRect(FrGetChild(frameId, second), look.textFlags, &r, nullptr);
  }
};

uint32_t UiChPurchaseUpgradeNow(uint32_t id) { return GcGetAccountUpgradeCount(id); }

}  // namespace

// Works only on the account it is given, so a choice can be made for any masks and counts without
// a connection.
uint32_t UiChPurchaseChooseOffer(const UiChPurchaseAccount& account) {
  for (const UiChPurchaseRow& row : kPurchaseRows)
    if (UiChPurchasePasses(row, account)) return row.offer;
  // Reached when each row failed on at least one condition.
  return UI_CH_PURCHASE_OFFER_NONE;
}

uint32_t UiChPurchaseChooseOfferNow() {
  return UiChPurchaseChooseOffer({GcGetContentMask(0), GcGetFeatureMask(0), UiChPurchaseUpgradeNow});
}

void UiChPurchaseOfferLines(uint32_t offer, uint32_t* line1, uint32_t* line2) {
  *line1 = kPurchaseOtherLine, *line2 = UI_CH_PURCHASE_LINE_NONE;
  // This text is a format that still needs the store item's name, so the caller has to fill it in.
  if (offer == 7 || offer == 14) {
    *line1 = kPurchaseStoreLine;
    return;
  }
  // No exit after a match is needed, because the ranges in the table do not overlap.
  for (const UiChPurchaseLines& l : kPurchaseLines)
    if (offer >= l.first && offer <= l.last) *line1 = l.line1, *line2 = l.line2;
}

// The order of the steps counts: the picture step may replace the offer, and both the preferred
// size and the layout read it afterwards. With no matching flag rule both line ids stay 0.
UiChPurchaseLook UiChPurchaseLookFor(uint32_t offer, uint32_t f, uint64_t feature) {
  UiChPurchaseLook look{};
  look.offer = offer;
  // Goes by the offer passed in, before any switching bit is looked at.
  const bool swapped = offer == kPurchaseSwappedOffer;
  look.style1 = swapped ? kPurchaseStyleSmall : kPurchaseStyleMain;
  look.style2 = swapped ? kPurchaseStyleMain : kPurchaseStyleSmall;
  look.line1First = true;
  for (const UiChPurchaseFlagLines& l : kPurchaseFlagLines)
    if (UiChPurchaseRuleHolds(f, l.bits, l.needsNew, feature)) {
      look.line1 = l.line1, look.line2 = l.line2;
      break;
    }
  UiChPurchasePicture(&look, f, feature);
  if (f & kPurchaseTopBit)
    look.preferred = {263, 392};
  else if (f & kPurchaseWideBits)
    look.preferred = {244, 256};
  else
    look.preferred = {float(256 - 2 * UiChPurchaseMargin(look.offer)), 256};
  UiChPurchaseLayoutRule(&look, f, feature);
  return look;
}

bool UiChPurchaseGetLook(FrId panel, UiChPurchaseLook* out) {
  // False while the panel still waits for its flag word, although `out` has then been written as
  // well.
  return FrSendMsg(panel, kPurchaseMsgLook, reinterpret_cast<uintptr_t>(out), 0) == kPurchaseLookShown;
}

uint32_t UiChPurchaseProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<UiChPurchase>::Proc(msg, p1, p2);
}
