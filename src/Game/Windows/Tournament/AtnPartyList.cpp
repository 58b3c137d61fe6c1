// The party list of one tournament group: the parties sorted into up to
// three collapsible categories, one by one or as matched pairs, under a
// header row of column titles. The pairing and the cells are pure functions
// of the group's records, which the list's frames only show.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Tournament/AtnApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by party state through AtnPartyStateText, which checks the range first. States 0 and 11
// have no text of their own; state 5, for example, gives 63121.
constexpr uint32_t kAtnStateTexts[14] = {ATN_TEXT_NONE, 61760, 61761, 61762, 61763, 63121, 63126,
                                         61764,        61765, 63123, 63122, ATN_TEXT_NONE, 63125, 63247};
// AtnPairs does not join two parties that name each other while both are in this state; each is
// listed as a single.
constexpr uint32_t kAtnStatePaired = 5;

// Styles, messages and placement flags of the list's frames.
constexpr uint32_t kAtnViewStyle = 0x20000, kAtnCatHeaderStyle = 0x300, kAtnCatRowsStyle = 0x4200;
constexpr uint32_t kAtnCellNameStyle = 0xa0000, kAtnCellStyle = 0xa4000;
constexpr uint32_t kAtnHeaderSetOpen = 72, kAtnHeaderText = 73, kAtnHeaderToggled = 6;
constexpr uint32_t kAtnTextColourMsg = 74;
// Message numbers count per receiving frame, so 70, 72 and 73 also appear with other meanings
// among the header and row constants. Send each one only to the kind of frame it belongs to.
constexpr uint32_t kAtnCatAdd = 71, kAtnCatAddFirst = 70, kAtnCatClear = 72, kAtnCatSetUp = 73;
constexpr uint32_t kAtnRowSet = 70, kAtnHeaderKind = 70;
constexpr uint32_t kAtnHeaderTextStyle = 3;
constexpr uint32_t kAtnPaintSolid = 0x1, kAtnPaintImage = 0x80, kAtnImageLayer = 7, kAtnBandMaterial = 992;
// Indexed by a row's value, 0 to 3. The second row of a pair (1 or 3) has alpha 0 because the
// first row's band already covers it; the two strengths tell neighbouring pairs apart.
constexpr uint32_t kAtnBandAlpha[4] = {64, 0, 32, 0};

// ---- Pairing ---------------------------------------------------------------------------------

void AtnOneByOne(const MsCliBracketItem* const* parties, uint32_t count, uint32_t category, std::vector<AtnRow>* out) {
  for (uint32_t i = 0; i < count; ++i) {
    // Empty slots are skipped but i still counts them, so a row's party index stays valid in the
    // caller's array. Category 1 leaves out inactive parties.
    if (!parties[i] || (category == 1 && !AtnPartyActive(*parties[i]))) continue;
    out->push_back({category, ATN_ROW_SINGLE, i});
  }
}

// Emits the pairs first, in the order their first member is met, then the remaining parties as
// singles. With 0 and 2 naming each other, 1 and 3 likewise, the rows are (value 0, party 0), (1,
// party 2), (2, party 1), (3, party 3).
void AtnPairs(const MsCliBracketItem* const* parties, uint32_t count, uint32_t category, std::vector<AtnRow>* out) {
  std::vector<uint8_t> placed(count, 0);
  std::vector<uint32_t> singles;
  uint32_t v = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const MsCliBracketItem* p = parties[i];
    // The activity test covers the party whose turn it is, not its opponent: in category 1 an
    // active party still brings an inactive opponent into its pair.
    if (!p || placed[i] || (category == 1 && !AtnPartyActive(*p))) continue;
    // Marked even if the party ends up a single, so a later party that names it cannot pull it
    // into a pair as well.
    placed[i] = 1;
    const uint32_t o = AtnPartyOpponent(*p);
    if (o == ATN_NO_OPPONENT) {
      singles.push_back(i);
      continue;
    }
    // The opponent index is the server's: one outside the group or naming
    // the party itself leaves the party alone.
    if (o >= count || o == i || !parties[o]) {
      LogMsg(2, "AtnPairParties (party %u): opponent %u names no other party of the group; shown alone", i, o);
      singles.push_back(i);
      continue;
    }
    const MsCliBracketItem* q = parties[o];
    // A pair needs both sides to agree. If party 0 names 3 but 3 names 5, party 0 is listed alone.
    const bool mutual = AtnPartyOpponent(*q) == i;
    const bool bothPaired = AtnPartyState(*p) == kAtnStatePaired && AtnPartyState(*q) == kAtnStatePaired;
    // The opponent is not marked as placed here, so it is handled on its own turn and does not get
    // lost.
    if (!mutual || bothPaired || placed[o]) {
      singles.push_back(i);
      continue;
    }
    placed[o] = 1;
    out->push_back({category, v, i});
    out->push_back({category, v + 1, o});
    // The value steps 0, 2, 0, 2 from pair to pair: the third pair has the values 0 and 1 again.
    // Row margins and band strength both depend on this.
    v = v == 0 ? 2 : 0;
  }
  // Singles go below the pairs of their category and keep the group's order.
  std::sort(singles.begin(), singles.end());
  for (uint32_t i : singles) out->push_back({category, ATN_ROW_SINGLE, i});
}

void AtnByMode(const MsCliBracketItem* const* parties, uint32_t count, uint32_t category, uint32_t mode,
               std::vector<AtnRow>* out) {
  // The stored mode starts at 2 (neither): pairs unless one by one was chosen.
  if (mode == ATN_MODE_ONE_BY_ONE)
    AtnOneByOne(parties, count, category, out);
  else
    AtnPairs(parties, count, category, out);
}

// A null text becomes an empty string, since building a std::u16string from null is undefined. The
// result is the caller's own copy.
std::u16string AtnText(const wchar* text) { return text ? std::u16string(text) : std::u16string(); }

// ---- The header row --------------------------------------------------------------------------
struct AtnHeaderCell {
  uint32_t style, text, tip;
};
// Entry i describes child i + 1, as child 0 is the separator. Entry 1 is also the default that
// OnControl puts back in child 2 when the kind is not 1.
constexpr AtnHeaderCell kAtnHeaderCells[5] = {
    {0x84000, 59851, 61752}, {0x82000, 59850, 61750}, {0x84000, 59853, 61751},
    {0x84000, 59852, 61753}, {0x84000, 61754, 61755},
};
constexpr uint32_t kAtnHeaderKind1Text = 59849, kAtnHeaderKind1Tip = 61749;
constexpr float kAtnHeaderInset = 4, kAtnGap = 2;
constexpr uint32_t kAtnPlaceSeparator = 0x21, kAtnPlaceFirst = 0x94, kAtnPlaceRight = 0x98, kAtnPlaceRest = 0x30;

// The size handed over is in bytes and includes the terminator: a tip of 5 characters passes 12
// bytes.
void AtnSetTip(FrId frame, uint32_t text) {
  const wchar* tip = TextFromId(text);
  const uint32_t length = uint32_t(StrLenW(tip));
  FrSetTooltip(frame, 0, UiTipStaticProc, tip, (length + 1) * sizeof(wchar));
  FrSetTooltipPlacement(frame, 10, 3, Vec2{0, 0});
}

// Fixes the width alone; the height in the spec stays 0 and flag 1 leaves it out. Callers go on
// placing in the same r, so the order of calls decides the order of the columns.
void AtnPlaceWidth(FrId frame, uint32_t flags, FrRect* r, float width) {
  FrSizeSpec spec{};
  spec.flags = 1;
  spec.width = width;
  FrPlaceInRect(frame, flags, r, &spec);
}

// The column titles above the party rows. The widths and gaps repeat those of
// AtnPartyRow::OnLayout so that titles and cells line up; change both together.
class AtnHeaderRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetTextStyle(frameId, kAtnHeaderTextStyle);
    FrCreate(frameId, 0, 0, UiCtlSeparatorProc, 0, nullptr);
    for (int32_t i = 0; i < 5; ++i) {
      const FrId cell = FrCreate(frameId, kAtnHeaderCells[i].style, i + 1, CtlTextProc, 0, nullptr);
      CtlTextSetText(cell, TextFromId(kAtnHeaderCells[i].text));
      AtnSetTip(cell, kAtnHeaderCells[i].tip);
    }
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    // Placed before the insets so that the separator gets the full width of the row, not the
    // narrower area of the titles.
    FrPlaceInRect(FrGetChild(frameId, 0), kAtnPlaceSeparator, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_X, &r, kAtnHeaderInset);
    FrInsetRect(FR_PLACE_MAX_X, &r, kAtnHeaderInset);
    AtnPlaceWidth(FrGetChild(frameId, 1), kAtnPlaceFirst, &r, 40);
    FrInsetRect(FR_PLACE_MIN_X, &r, kAtnGap);
    // Placed from the right edge inwards. Insets, gaps and fixed widths take 8 + 8 + 300, so in a
    // row 400 wide the remaining column, child 2, gets 84.
    const std::pair<int32_t, float> right[] = {{5, 100}, {4, 80}, {3, 80}};
    for (auto [child, width] : right) {
      AtnPlaceWidth(FrGetChild(frameId, child), kAtnPlaceRight, &r, width);
      FrInsetRect(FR_PLACE_MAX_X, &r, kAtnGap);
    }
    // Comes last because it takes whatever width the fixed columns have left.
    FrPlaceInRect(FrGetChild(frameId, 2), kAtnPlaceRest, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = Vec2{rec->availWidth, FrGetLineHeight(frameId) + 6};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // The header row outlives a change of tournament, so each kind other than 1 must restore the
    // default title and tip of child 2 rather than leave them alone.
    if (message != kAtnHeaderKind) return 0;
    const bool kind1 = p == 1;
    const FrId cell = FrGetChild(frameId, 2);
    CtlTextSetText(cell, TextFromId(kind1 ? kAtnHeaderKind1Text : kAtnHeaderCells[1].text));
    AtnSetTip(cell, kind1 ? kAtnHeaderKind1Tip : kAtnHeaderCells[1].tip);
    return 0;
  }
};

// ---- A party row -----------------------------------------------------------------------------
// What a category hands its rows: the row and the party it shows.
struct AtnRowRec {
  // Passed by address from the list through the category to the row. The row reads it while
  // handling kAtnRowSet and keeps nothing but the value, so the record need not outlive the
  // message for the row's sake.
  AtnRow row;
  uint32_t stage;
  const MsCliBracketItem* party;
};

constexpr float kAtnRowInset = 4, kAtnPairIndent = 11, kAtnPairGap = 4;
constexpr uint32_t kAtnPlaceRowFirst = 0xC4, kAtnPlaceRowRight = 0xC8, kAtnPlaceRowRest = 0x60;

// Shows one party in five text cells whose child ids equal the indices of AtnCells::text. The
// row's value decides the look: 0 to 3 is a member of a pair, with indent and band, and a larger
// value is a plain single row.
class AtnPartyRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    FrCreate(frameId, kAtnCellNameStyle, 0, CtlTextProc, 0, nullptr);
    for (int32_t i = 1; i <= 4; ++i) FrCreate(frameId, kAtnCellStyle, i, CtlTextProc, 0, nullptr);
  }
  void OnMargins(uintptr_t r) override {
    auto* m = reinterpret_cast<float*>(r);  // left, bottom, right, top
    if (!m || value_ > 3) return;
    m[0] = kAtnPairIndent;
    // The first row of a pair has its gap above and the second has it below, so the two rows
    // touch. The band painted by the first row relies on that.
    if (value_ == 0 || value_ == 2)
      m[3] = kAtnPairGap;
    else
      m[1] = kAtnPairGap;
  }
  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    // Rows that are singles or the second of a pair paint nothing. The test against 3 must stay
    // ahead of the lookup, as the table has four entries.
    if (!paint || value_ > 3 || !kAtnBandAlpha[value_]) return;
    const FrRect& c = paint->client;
    const FrRect& s = paint->outer;
    if (paint->mask & kAtnPaintSolid) {
      // The row and one row height below it, where the list places the
      // pair's second row: the band covers both.
      const FrRect band{c.x0 + 4, 2 * c.y0 - c.y1, c.x1 - 4, c.y1};
      // White with the alpha in the top byte: 0x40FFFFFF for the first pair and 0x20FFFFFF for the
      // second.
      HGrMaterial material = GrBuildSolidMaterial((kAtnBandAlpha[value_] << 24) | 0xFFFFFF, kAtnBandMaterial, 0);
      FrAddSolidRect(frameId, &band, material, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
      // A material is made on each paint, so its handle has to be closed here or every repaint
      // would leave one behind.
      if (material) HandleClose(material);
    }
    if (paint->mask & kAtnPaintImage) {
      // Spans both rows like the band, less 3 at the top and bottom: an outer area from 0 to 24
      // gives -21 to 21.
      const FrRect image{s.x0, 2 * s.y0 - s.y1 + 3, s.x0 + 48, s.y1 - 3};
      wchar name[FILE_NAME_CHARS];
      FileIdToName(ATN_FILE_BAND, name);
      // Takes the right three quarters of the 64 by 64 texture: 48 wide from x = 16, at full
      // height.
      const uint32_t texSize[2] = {64, 64}, offset[2] = {16, 0}, size[2] = {48, 64};
      FrAddTexturedRect(frameId, &image, name, texSize, offset, size, 14, 0, kAtnImageLayer, nullptr);
    }
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    for (uint32_t edge : {FR_PLACE_MIN_X, FR_PLACE_MIN_Y, FR_PLACE_MAX_X, FR_PLACE_MAX_Y})
      FrInsetRect(edge, &r, kAtnRowInset);
    // Hidden cells take no width. At stage 0 OnControl hides cells 1 to 4, so the name in cell 0
    // gets the whole row.
    const FrId first = FrGetChild(frameId, 1);
    if (FrIsVisible(first)) {
      AtnPlaceWidth(first, kAtnPlaceRowFirst, &r, 40);
      FrInsetRect(FR_PLACE_MIN_X, &r, kAtnGap);
    }
    // From right to left, so the order on screen is 1, 0, 3, 2, 4. Cell 2 stands right of cell 3,
    // under header child 4, and cell 3 under header child 3.
    const std::pair<int32_t, float> right[] = {{4, 100}, {2, 80}, {3, 80}};
    for (auto [child, width] : right) {
      const FrId cell = FrGetChild(frameId, child);
      if (!FrIsVisible(cell)) continue;
      AtnPlaceWidth(cell, kAtnPlaceRowRight, &r, width);
      FrInsetRect(FR_PLACE_MAX_X, &r, kAtnGap);
    }
    FrPlaceInRect(FrGetChild(frameId, 0), kAtnPlaceRowRest, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = Vec2{rec->availWidth, ATN_ROW_HEIGHT};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    const auto* rec = reinterpret_cast<const AtnRowRec*>(p);
    if (message != kAtnRowSet || !rec || !rec->party) return 0;
    // Must be set before the placement is refreshed, because OnMargins works from value_.
    value_ = rec->row.value;
    // The margins follow the value: the framework asks again.
    FrRefreshPlacement(frameId);
    const AtnCells cells = AtnPartyCells(*rec->party, rec->row.category, rec->stage);
    for (int32_t i = 0; i < 5; ++i) {
      const FrId cell = FrGetChild(frameId, i);
      CtlTextSetText(cell, cells.text[i].c_str());
      FrSendMsg(cell, kAtnTextColourMsg, cells.colour, 0);
      // The name cell always stays visible. The others have nothing to say at stage 0, where the
      // list hides its header row too.
      if (i) FrShow(cell, rec->stage != 0);
    }
    // Visibility decides the column widths and the value decides the band, so the row needs both a
    // new layout and a repaint.
    FrRequestLayout(frameId);
    FrInvalidate(frameId);
    return 0;
  }

  // Above 3, so a row has no indent and no band until its first kAtnRowSet.
  uint32_t value_ = 5;
};

// ---- A category ------------------------------------------------------------------------------
struct AtnCatSetUpRec {
  // Read while the message is being handled; the sender keeps it on its stack.
  uint32_t category, stage;
};

constexpr uint32_t kAtnPlaceCatHeader = 0x130, kAtnPlaceCatRows = 0x60;

// One collapsible block: a header over a list of party rows. AtnPartyList creates it for the first
// row of a category, sends kAtnCatSetUp and then one kAtnCatAdd per row. Whether it is open is
// kept in a preference per category, so it survives the blocks being rebuilt on every refresh.
class AtnPartyCategory : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    FrCreate(frameId, kAtnCatHeaderStyle, ATN_CAT_HEADER, UiCtlGroupHeaderProc, reinterpret_cast<uintptr_t>(u""),
             nullptr);
    const FrId rows = FrCreate(frameId, kAtnCatRowsStyle, ATN_CAT_ROWS, CtlFrameListProc, 0, nullptr);
    FrSetMouseMask(rows, 0, ~0u);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Until SetUp has run, category_ is 3 and toggles are ignored, so no preference is written for
    // an unknown category.
    if (!n || n->childId != ATN_CAT_HEADER || n->code != kAtnHeaderToggled || (category_ != 1 && category_ != 2))
      return;
    // The preference records closed while the notification carries open, hence the inversion here
    // and again in SetUp.
    PrSetBool(category_ == 1 ? ATN_PREF_CLOSED_ROUND : ATN_PREF_CLOSED_ALL, n->p1 ? 0 : 1);
    FrShow(Rows(), n->p1 ? 1 : 0);
    Relayout();
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    if (FrIsVisible(Header())) FrPlaceInRect(Header(), kAtnPlaceCatHeader, &r, nullptr);
    if (FrIsVisible(Rows())) FrPlaceInRect(Rows(), kAtnPlaceCatRows, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    float height = 0;
    // A closed category counts its header alone, which is how the blocks below it move up.
    for (FrId f : {Header(), Rows()})
      if (FrIsVisible(f)) height += FrGetPreferredSize(f, Vec2{rec->availWidth, 0}).y;
    *rec->answer = Vec2{rec->availWidth, height};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case kAtnCatAddFirst:
      case kAtnCatAdd: {
        // Raised before use, so row ids start at 1; kAtnCatClear resets the count and numbering
        // starts again.
        ++count_;
        const FrId row = CtlFrameListAddFrame(Rows(), 0, int32_t(count_), AtnPartyRowProc, p);
        // The row ignores its creation parameter, so this message is what fills it. The same
        // record address is used for both.
        if (row) FrSendMsg(row, kAtnRowSet, p, 0);
        return 0;
      }
      case kAtnCatClear:
        FrDestroyChildren(Rows());
        count_ = 0;
        return 0;
      case kAtnCatSetUp: SetUp(*reinterpret_cast<const AtnCatSetUpRec*>(p)); return 0;
      default: return 0;
    }
  }

 private:
  FrId Header() const { return FrGetChild(frameId, ATN_CAT_HEADER); }
  FrId Rows() const { return FrGetChild(frameId, ATN_CAT_ROWS); }
  // The category's own height has changed, so the list that stacks the categories must lay itself
  // out again as well.
  void Relayout() {
    FrRefreshPlacement(frameId);
    FrRequestLayout(frameId);
    if (const FrId list = FrGetParent(frameId)) FrRequestLayout(list);
  }
  void SetUp(const AtnCatSetUpRec& rec) {
    category_ = rec.category;
    // Category 0 is the plain list of stage 0. It has no header to open it with, so its rows are
    // shown whatever the preferences say.
    if (category_ == 0) {
      FrShow(Header(), 0);
      FrShow(Rows(), 1);
      Relayout();
      return;
    }
    EDASSERTMSG(category_ == 1 || category_ == 2, "AtnPartyCategory: a header for a category other than 1 or 2");
    // Category 2 has a title of its own at stage 2, the one stage at which category 1 stands above
    // it.
    const uint32_t title = category_ == 1 ? ATN_TEXT_CAT_ROUND : rec.stage == 2 ? ATN_TEXT_CAT_ALL_RUNNING
                                                                                 : ATN_TEXT_CAT_ALL;
    FrSendMsg(Header(), kAtnHeaderText, reinterpret_cast<uintptr_t>(TextFromId(title)), 0);
    const bool open = !PrGetBool(category_ == 1 ? ATN_PREF_CLOSED_ROUND : ATN_PREF_CLOSED_ALL);
    FrShow(Header(), 1);
    FrSendMsg(Header(), kAtnHeaderSetOpen, open ? 1 : 0, 0);
    FrShow(Rows(), open ? 1 : 0);
    Relayout();
  }

  uint32_t category_ = 3, count_ = 0;
};

// ---- The list ----------------------------------------------------------------------------------
class AtnPartyList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId view = FrCreate(frameId, kAtnViewStyle, ATN_PLIST_VIEW, UiCtlViewProc, 0, nullptr);
    CtlViewCreateContent(view, 0, CtlFrameListProc, 0);
    FrAddHandler(Categories(), UiCtlPanelBackgroundProc, 0);
    CtlViewCreateExtraFrame(view, 0, AtnHeaderRowProc, 0);
    const FrId empty = FrCreate(frameId, kAtnViewStyle, ATN_PLIST_EMPTY, UiCtlViewProc, 0, nullptr);
    CtlViewCreateContent(empty, 0, CtlTextProc, 0);
    FrAddHandler(CtlViewGetContent(empty), UiCtlPanelBackgroundProc, 0);
    FrShow(empty, 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    for (int32_t child : {ATN_PLIST_VIEW, ATN_PLIST_EMPTY})
      FrSetRect(FrGetChild(frameId, child), Vec2{0, 0}, Vec2{size[0], size[1]});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case ATN_PLIST_REFRESH: Refresh(); return 0;
      case ATN_PLIST_SET: {
        const auto* ref = reinterpret_cast<const AtnGroupRef*>(p);
        if (!ref) return 0;
        // Copied, because the sender's reference lives on its stack. The old rows go at once, so
        // the previous group is not shown until the refresh.
        tournament_ = ref->tournament, group_ = ref->group;
        FrDestroyChildren(Categories());
        const MsCliTournament* t = MsCliGetTournamentEntry(tournament_);
        if (const FrId header = CtlViewGetExtraFrame(FrGetChild(frameId, ATN_PLIST_VIEW)))
          FrSendMsg(header, kAtnHeaderKind, t ? AtnField(*t, ATN_T_KIND) : 0, 0);
        return 0;
      }
      case ATN_PLIST_MODE: mode_ = uint32_t(p); return 0;
      default: return 0;
    }
  }

 private:
  FrId Categories() const { return CtlViewGetContent(FrGetChild(frameId, ATN_PLIST_VIEW)); }

  void Refresh() {
    FrDestroyChildren(Categories());
    const MsCliTournament* t = MsCliGetTournamentEntry(tournament_);
    // A tournament that is no longer there counts as stage 0.
    stage_ = t ? AtnTournStage(*t) : 0;
    const uint32_t n = MsCliTournGroupSize(tournament_, group_);
    const FrId view = FrGetChild(frameId, ATN_PLIST_VIEW);
    // The titles are hidden when there are no parties, and at stage 0, where rows show the name
    // alone.
    CtlViewShowExtraFrame(view, n && stage_ ? 1 : 0);
    std::vector<const MsCliBracketItem*> parties(n);
    for (uint32_t i = 0; i < n; ++i) parties[i] = MsCliTournGroupParty(tournament_, group_, i);
    records_.clear();
    // Rows come only from slots that are not null, so each record has a party. The records are
    // complete before the loop below passes their addresses on; adding more there could move them.
    for (const AtnRow& row : AtnPairParties(parties.data(), n, stage_, mode_))
      records_.push_back({row, stage_, parties[row.party]});
    for (const AtnRowRec& rec : records_) {
      // Categories are created on demand with the category number as id, so one without rows does
      // not appear. The set-up message goes out before the first row is added.
      FrId category = CtlFrameListGetItem(Categories(), int32_t(rec.row.category));
      if (!category) {
        category = CtlFrameListAddFrame(Categories(), 0, int32_t(rec.row.category), AtnPartyCategoryProc, 0);
        const AtnCatSetUpRec setUp{rec.row.category, stage_};
        FrSendMsg(category, kAtnCatSetUp, reinterpret_cast<uintptr_t>(&setUp), 0);
      }
      FrSendMsg(category, kAtnCatAdd, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    const FrId empty = FrGetChild(frameId, ATN_PLIST_EMPTY);
    FrShow(view, n ? 1 : 0);
    FrShow(empty, n ? 0 : 1);
    if (!n) CtlTextSetText(CtlViewGetContent(empty), TextFromId(stage_ ? ATN_TEXT_EMPTY_AFTER : ATN_TEXT_EMPTY_BEFORE));
    FrRequestLayout(frameId);
  }

  // Stage 4 lies outside the 0 to 3 that AtnTournStage returns; mode 2 is neither choice and lists
  // pairs.
  uint32_t group_ = 0, stage_ = 4, mode_ = 2, tournament_ = 0;
  std::vector<AtnRowRec> records_;
};

}  // namespace

// State 1 is stage 0 whatever the counter says. Otherwise the counter decides: with a limit of 5,
// counter 0 gives stage 1, counter 3 gives 2, and counter 5 or more gives 3.
uint32_t AtnTournStage(const MsCliTournament& t) {
  if (AtnField(t, ATN_T_STATE) == 1) return 0;
  const uint32_t counter = AtnField(t, ATN_T_PROGRESS_COUNTER);
  if (counter == 0) return 1;
  return counter < AtnField(t, ATN_T_PROGRESS_LIMIT) ? 2 : 3;
}

// Turns the stage into categories: 0 gives one plain list, 1 the active parties, 2 the active
// parties and then everyone, 3 everyone. Null or empty input gives no rows.
std::vector<AtnRow> AtnPairParties(const MsCliBracketItem* const* parties, uint32_t count, uint32_t stage,
                                   uint32_t viewMode) {
  std::vector<AtnRow> rows;
  if (!parties || !count) return rows;
  switch (stage) {
    case 0: AtnOneByOne(parties, count, 0, &rows); break;
    case 1: AtnByMode(parties, count, 1, viewMode, &rows); break;
    case 2:
      AtnByMode(parties, count, 1, viewMode, &rows);
      // At stage 2 an active party appears twice. This second list is one by one in either view
      // mode.
      AtnOneByOne(parties, count, 2, &rows);
      break;
    default: AtnByMode(parties, count, 2, viewMode, &rows); break;
  }
  return rows;
}

// Pads to at least three digits and never cuts: 7 becomes 007 and 1234 stays 1234. The buffer
// holds the ten digits of the largest value.
std::u16string AtnFormatThreeDigits(uint32_t value) {
  char buffer[16];
  snprintf(buffer, sizeof buffer, "%03u", value);
  return std::u16string(buffer, buffer + strlen(buffer));
}

uint32_t AtnPartyStateText(uint32_t state) { return state < 14 ? kAtnStateTexts[state] : ATN_TEXT_NONE; }

AtnCells AtnPartyCells(const MsCliBracketItem& p, uint32_t category, uint32_t stage) {
  AtnCells cells;
  // The server's texts need not end within their fields.
  wchar name[MS_CLI_BRACKET_NAME_CHARS], tag[MS_CLI_BRACKET_TAG_CHARS];
  StrCopyW(name, p.name, MS_CLI_BRACKET_NAME_CHARS);
  StrCopyW(tag, p.tag, MS_CLI_BRACKET_TAG_CHARS);
  // TextFormatId takes pairs of a slot number and a value, closed by a 0. The tag is added only
  // when there is one.
  const std::u16string base = AtnText(tag[0] ? TextFormatId(2654, 7, name, 8, tag, 0) : TextFormatId(8, 7, name, 0));
  // A shown number other than 0 wins over the stage; without one, stage 0 keeps the bare name and
  // later stages use format 64873.
  if (AtnPartyShownNumber(p))
    cells.text[0] = AtnText(TextFormatId(61757, 10, base.c_str(), 1, AtnPartyShownNumber(p), 0));
  else if (stage)
    cells.text[0] = AtnText(TextFormatId(64873, 10, base.c_str(), 0));
  else
    cells.text[0] = base;
  const uint32_t running = AtnPartyRunning(p);
  cells.text[1] = AtnText(running ? TextFormatId(4, 1, running, 0) : TextFromId(63455));
  // Category 1 shows the numbers of the round block; categories 0 and 2 show those of the overall
  // block.
  const uint32_t* block = category == 1 ? AtnPartyBlockRound(p) : AtnPartyBlockAll(p);
  // (A, B, C, D) and (F, E) as the block's numbers 3, 1, 2, 0 and 4, 5.
  cells.text[2] = AtnText(TextFormatId(59857, 1, block[3] + block[0], 2, block[1], 3, block[2], 0));
  const std::u16string f = AtnFormatThreeDigits(block[4]);
  cells.text[3] = AtnText(TextFormatId(59855, 1, block[5], 7, f.c_str(), 0));
  cells.text[4] = AtnText(TextFromId(AtnPartyStateText(AtnPartyState(p))));
  // Dimmed only while both categories are on screen, so the active parties above stand out from
  // the full list.
  cells.colour = stage == 2 && category == 2 ? ATN_CELL_DIMMED : ATN_CELL_NORMAL;
  return cells;
}

// Answers the size question before the instance sees it: the list takes all the room it is
// offered, however many rows it has.
uint32_t AtnPartyListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    // The layout's measured size when it has one (nothing measures it here).
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
    if (rec && rec->answer) *rec->answer = Vec2{rec->availWidth, rec->availHeight};
    return 0;
  }
  return UiCtlInstanceProc<AtnPartyList>(msg, p1, p2);
}
uint32_t AtnPartyCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AtnPartyCategory>(msg, p1, p2);
}
uint32_t AtnPartyRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AtnPartyRow>(msg, p1, p2);
}
uint32_t AtnHeaderRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AtnHeaderRow>(msg, p1, p2);
}
