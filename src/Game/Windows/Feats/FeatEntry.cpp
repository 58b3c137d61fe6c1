// A feats board entry row (place or medal, score, name; a band on even
// places) and its detail tip (medal, mission, summary, the party's names).
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Feats/FeatsApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Shows one result as a row and, in a tool tip, its details. FeatEntry reads the mission client's
// entry while attaching, makes its child frames from it and keeps just the place number; Walk then
// serves both layout and measuring, so that the two agree. The tip is handed set, page and place,
// and FeatDetail looks the entry up again from those. Places are counted from 0 and raised by 1
// where they are shown as a number. Each class has one medal image list, filled in OnClass and
// shared by its instances.
constexpr uint32_t kFeatTextNumber = 4, kFeatTextLiteral = 8;
constexpr uint32_t kFeatTextMsgColour = 74;
constexpr uint32_t kFeatMedals = 3, kFeatDetailMedals = 4;
constexpr float kFeatColumn = 40, kFeatScoreWidth = 90, kFeatGap = 4, kFeatRestMin = 44;
constexpr float kFeatMargins[4] = {20, 4, 20, 4};
constexpr uint32_t kFeatPaintSolid = 0x1, kFeatBandMaterial = 992;
constexpr uint32_t kFeatPlaceMedal = 6, kFeatPlaceColumn = 134, kFeatPlaceName = 34;
constexpr uint32_t kFeatTipPlaceMedal = 148, kFeatTipPlaceText = 276;
constexpr float kFeatTipInset = 4, kFeatTipLineGap = 2;
constexpr float kFeatTipNameMargins[4] = {2, 4, 2, 4};
constexpr uint32_t kFeatBulletMsg = 74;

HFrameImageList g_featMedals = nullptr, g_featDetailMedals = nullptr;

// A column of width w, and of height h when one is given (the medal); a text
// column is as high as its text, so that it centres on the name's level.
void FeatPlaceSized(FrId frame, uint32_t flags, FrRect* r, float w, float h, Vec2* used) {
  FrSizeSpec spec{h > 0 ? 9u : 1u, w, h, 0, 0, 0, 0};
  if (used) FrMeasureInRect(frame, flags, r, used, &spec);
  else FrPlaceInRect(frame, flags, r, &spec);
}

class FeatEntry : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    FrImgListForClass(msg, &g_featMedals, {PIXEL_ARGB8888, 7, 0, 32, 32, 128, 32, FEAT_MEDAL_ART, kFeatMedals});
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* entry = reinterpret_cast<const MsCliFeatEntry*>(CtlCreationDatum(p));
    EDASSERTMSG(entry, "FeatEntry.cpp: a row without its entry");
    // place_ has to be set before the first call of Text, which picks the text style from it.
    place_ = entry->index;
    // Places 0-2 get a medal and no number; place 3 is the first with a number and reads 4. Walk
    // tells the two kinds of row apart by which child exists.
    if (place_ > 2) {
      Text(FEAT_ROW_CHILD_PLACE, TextFormatId(FEAT_TEXT_PLACE, 1, place_ + 1, 0));
    } else {
      const CtlPairRec cell{reinterpret_cast<uintptr_t>(g_featMedals), place_};
      FrCreate(frameId, 0, FEAT_ROW_CHILD_MEDAL, CtlImageListProc, reinterpret_cast<uintptr_t>(&cell), nullptr);
    }
    Text(FEAT_ROW_CHILD_SCORE, TextFormatId(kFeatTextNumber, 1, entry->value2, 0));
    // The name comes from the server as a literal or an encoded string.
    Text(FEAT_ROW_CHILD_NAME, entry->text && *entry->text ? TextEncodedOrLiteral(entry->text) : u"");
    if (entry->value) {
      // By the field order of FeatDetailRec, a is the set and b the page. The record holds numbers
      // and not the entry pointer, so the tip does not rely on this entry staying where it is.
      const FeatDetailRec tip{entry->a, entry->b, place_};
      FrSetTooltip(frameId, 0, FeatDetailProc, &tip, sizeof tip);
    }
  }

  void OnMargins(uintptr_t r) override {
    auto* m = reinterpret_cast<float*>(r);
    std::copy(std::begin(kFeatMargins), std::end(kFeatMargins), m);
  }

  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    // Counted from 0, places 0, 2 and 4 get the band, which are the first, third and fifth as
    // read.
    if (!paint || place_ % 2 || !(paint->mask & kFeatPaintSolid)) return;
    HGrMaterial material = GrBuildSolidMaterial(FEAT_ROW_BAND, kFeatBandMaterial, 0);
    FrAddSolidRect(frameId, &paint->outer, material, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
    if (material) HandleClose(material);
  }

  void OnPlaced(uintptr_t) override {
    Vec2 size{0, 0};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    const Vec2 centre = FrMapPoint(frameId, Vec2{size.x / 2, size.y / 2}, 0);
    const FeatTipPlacement at = FeatTipPlacementAt(centre.x, FrGetScreenSize().x);
    FrSetTooltipPlacement(frameId, at.frameAlign, at.tipAlign, Vec2{0, 0});
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    Walk(&r, nullptr);
  }

  // Runs the same Walk as OnLayout, here with used set. The height does not fall below one line of
  // style 9, even when the children ask for less.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    Walk(&r, &used);
    *rec->answer = Vec2{used.x, std::max(used.y, FrGetStyleLineHeight(9))};
  }

 private:
  FrId Text(int32_t id, const wchar* text) {
    const FrId child = FrCreate(frameId, FEAT_ROW_TEXT_STYLE, id, CtlTextProc, 0, nullptr);
    CtlSendMsg(child, kFeatTextMsgColour, FEAT_ROW_COLOUR);
    FrSetTextStyle(child, int32_t(FeatPlaceTextStyle(place_)));
    CtlTextSetText(child, text);
    return child;
  }

  // The medal centred in its column, then the place, the score and the name.
  void Walk(FrRect* r, Vec2* used) {
    const float medal = FeatMedalSize(place_);
    if (const FrId image = FrGetChild(frameId, FEAT_ROW_CHILD_MEDAL)) {
      FrRect column{r->x0, r->y0, r->x0 + kFeatColumn, r->y1};
      FeatPlaceSized(image, kFeatPlaceMedal, &column, medal, medal, used);
    }
    const float restAt = r->x0 + std::max(medal + 4, kFeatRestMin);
    // In a row narrower than 44 the right edge is held at restAt, so the rectangle is empty rather
    // than inverted.
    FrRect rest{restAt, r->y0, std::max(restAt, r->x1), r->y1};
    if (const FrId placeText = FrGetChild(frameId, FEAT_ROW_CHILD_PLACE)) {
      FeatPlaceSized(placeText, kFeatPlaceColumn, &rest, kFeatColumn, 0, used);
      FrInsetRect(FR_PLACE_MIN_X, &rest, kFeatGap);
    }
    if (const FrId score = FrGetChild(frameId, FEAT_ROW_CHILD_SCORE)) {
      FeatPlaceSized(score, kFeatPlaceColumn, &rest, kFeatScoreWidth, 0, used);
      FrInsetRect(FR_PLACE_MIN_X, &rest, kFeatGap);
    }
    if (const FrId name = FrGetChild(frameId, FEAT_ROW_CHILD_NAME)) {
      if (used) FrMeasureInRect(name, kFeatPlaceName, &rest, used, nullptr);
      else FrPlaceInRect(name, kFeatPlaceName, &rest, nullptr);
    }
    if (!used) return;
    // The columns side by side: the medal's or the place's start, the place
    // and score columns with their gaps, the name as wide as it asks.
    float wide = std::max(medal + 4, kFeatRestMin) + kFeatScoreWidth + kFeatGap;
    // A medal row asks for 44 + 90 + 4 = 138 units plus its name; a numbered row adds 40 + 4,
    // which makes 182 plus the name.
    if (FrGetChild(frameId, FEAT_ROW_CHILD_PLACE)) wide += kFeatColumn + kFeatGap;
    if (const FrId name = FrGetChild(frameId, FEAT_ROW_CHILD_NAME)) wide += FrGetPreferredSize(name, Vec2{0, 0}).x;
    used->x = std::max(used->x, wide);
  }

  uint32_t place_ = 0;
};

// The body of the tip. When the entry is not found, OnAttach makes no children and names_ stays 0,
// so the layout has to cope with missing children; the size then comes from the minimums, 224 + 68
// = 292 wide and at least 96 high.
class FeatDetail : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) GmTipCharAttribInstall(p1);
    FrImgListForClass(msg, &g_featDetailMedals,
                      {PIXEL_ARGB8888, 7, 0, 64, 96, 256, 128, FEAT_DETAIL_MEDAL_ART, kFeatDetailMedals});
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FeatDetailRec*>(CtlCreationDatum(p));
    if (!rec) return;
    const MsCliFeatEntry* entry = FindEntry(*rec);
    if (!entry) return;
    // FlowNames keeps arrays of MS_CLI_FEAT_STRINGS, so a larger count must be cut here.
    names_ = std::min(entry->count, MS_CLI_FEAT_STRINGS);
    // i starts at 1, so the first name is child 3 and the second child 4. Bullets begin with the
    // second name, as child 11, hence the offset of -2. A null string still gets its child,
    // because FlowNames finds the names by their number.
    for (uint32_t i = 1; i <= names_; ++i) {
      const FrId name = FrCreate(frameId, FEAT_TIP_TEXT_STYLE, int32_t(FEAT_TIP_CHILD_NAME0 - 1 + i), CtlTextProc, 0,
                                 nullptr);
      const wchar* text = entry->strings[i - 1];
      CtlTextSetText(name, TextFormatId(kFeatTextLiteral, 7, text ? text : u"", 0));
      if (i > 1) {
        const FrId bullet =
            FrCreate(frameId, 0, int32_t(FEAT_TIP_CHILD_BULLET0 - 2 + i), UiCtlBulletProc, 0, nullptr);
        CtlSendMsg(bullet, kFeatBulletMsg, 1);
      }
    }
    // The fourth image serves each place from the fourth on: place 7 gives image 3.
    const CtlPairRec cell{reinterpret_cast<uintptr_t>(g_featDetailMedals), std::min(rec->place, 3u)};
    FrCreate(frameId, 0, FEAT_TIP_CHILD_MEDAL, CtlImageListProc, reinterpret_cast<uintptr_t>(&cell), nullptr);
    const FrId mission = FrCreate(frameId, FEAT_TIP_TEXT_STYLE, FEAT_TIP_CHILD_MISSION, CtlTextProc, 0, nullptr);
    FrSetTextStyle(mission, 8);
    // No map yet (or none the tables know) names no mission rather than asking the table out of range.
    const uint32_t map = MsCliGetMapId();
    const ConstMissionRec* m = map < CONST_MAP_COUNT ? ConstGetMission(map) : nullptr;
    CtlTextSetText(mission, m ? TextFromId(m->words[MISSION_W_NAME]) : u"");
    const FrId summary = FrCreate(frameId, FEAT_TIP_TEXT_STYLE, FEAT_TIP_CHILD_SUMMARY, CtlTextProc, 0, nullptr);
    FrSetTextStyle(summary, 7);
    CtlTextSetText(summary, TextFormatId(FEAT_TEXT_SUMMARY, 10, TextFromId(FeatPageTextsOf(int32_t(rec->page)).tab), 11,
                                         TextFormatId(FEAT_TEXT_PLACE, 1, rec->place + 1, 0), 1, entry->value2, 0));
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    // Each child placed takes its share off r, so the order of the calls is the layout: medal
    // first, then mission, summary and, in what remains, the names.
    if (const FrId medal = FrGetChild(frameId, FEAT_TIP_CHILD_MEDAL)) FrPlaceInRect(medal, kFeatTipPlaceMedal, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_X, &r, kFeatTipInset);
    if (const FrId mission = FrGetChild(frameId, FEAT_TIP_CHILD_MISSION)) FrPlaceInRect(mission, kFeatTipPlaceText, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, kFeatTipLineGap);
    if (const FrId summary = FrGetChild(frameId, FEAT_TIP_CHILD_SUMMARY)) FrPlaceInRect(summary, kFeatTipPlaceText, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(frameId));
    FlowNames(r);
  }

  // The names do not widen the tip, since they wrap: a widest text of 300 gives 368, one of 100
  // gives 224 + 68 = 292. The height already in the answer is kept when it is above 96.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    float wide = 0;
    for (int32_t id : {FEAT_TIP_CHILD_MISSION, FEAT_TIP_CHILD_SUMMARY})
      if (const FrId f = FrGetChild(frameId, id)) wide = std::max(wide, FrGetPreferredSize(f, Vec2{0, 0}).x);
    *rec->answer = Vec2{std::max(FEAT_TIP_MIN_WIDTH, wide) + FEAT_TIP_EXTRA_WIDTH,
                        std::max(FEAT_TIP_MIN_HEIGHT, rec->answer->y)};
  }

 private:
  // Matches on index instead of taking the place as a position in the list. Null means the list
  // ended without it.
  static const MsCliFeatEntry* FindEntry(const FeatDetailRec& rec) {
    for (uint32_t i = 0;; ++i) {
      const MsCliFeatEntry* e = MsCliFeatGetEntry(rec.set, rec.page, i);
      if (!e || e->index == rec.place) return e;
    }
  }

  // The names left to right from the rectangle's left edge, a line lower when
  // one would cross its right edge (the bullet before it hidden).
  void FlowNames(const FrRect& r) {
    float widths[MS_CLI_FEAT_STRINGS] = {};
    FeatNameSpot spots[MS_CLI_FEAT_STRINGS];
    float height = 0;
    // The names are all measured before one is set, because the tallest gives the height of every
    // line.
    for (uint32_t i = 0; i < names_; ++i) {
      const Vec2 s = FrGetPreferredSize(FrGetChild(frameId, FEAT_TIP_CHILD_NAME0 + int32_t(i)), Vec2{0, 0});
      widths[i] = s.x;
      height = std::max(height, s.y);
    }
    FeatFlowNames(widths, names_, r.x1 - r.x0, spots);
    for (uint32_t i = 0; i < names_; ++i) {
      const float top = r.y1 - float(spots[i].line) * height;
      FrSetRect(FrGetChild(frameId, FEAT_TIP_CHILD_NAME0 + int32_t(i)), Vec2{r.x0 + spots[i].x, top - height},
                Vec2{widths[i], height});
      if (i == 0) continue;
      const FrId bullet = FrGetChild(frameId, FEAT_TIP_CHILD_BULLET0 + int32_t(i) - 1);
      FrShow(bullet, spots[i].bulletBefore);
      // Centres the bullet on the line: with a height of 15 its lower edge is 11 under the top,
      // leaving 4 units above and below its 7.
      FrSetRect(bullet, Vec2{r.x0 + spots[i].bulletX, top - (height + FEAT_BULLET) / 2}, Vec2{FEAT_BULLET, FEAT_BULLET});
    }
  }

  uint32_t names_ = 0;
};

}  // namespace

uint32_t FeatPlaceTextStyle(uint32_t place) { return place == 0 ? 8 : place <= 2 ? 7 : 0; }

float FeatMedalSize(uint32_t place) { return place == 0 ? 32 : place <= 2 ? 24 : 0; }

// The exact middle counts as left: on a screen 1024 wide a centre of 512 gives {4, 2}, one of 513
// gives {2, 4}.
FeatTipPlacement FeatTipPlacementAt(float rowCentreX, float screenWidth) {
  return rowCentreX > screenWidth / 2 ? FeatTipPlacement{2, 4} : FeatTipPlacement{4, 2};
}

void FeatFlowNames(const float* widths, uint32_t count, float right, FeatNameSpot* out) {
  float x = 0;
  uint32_t line = 0;
  for (uint32_t i = 0; i < count; ++i) {
    FeatNameSpot& s = out[i];
    s.bulletBefore = false;
    s.bulletX = 0;
    // The first name neither wraps nor gets a bullet. A name wider than the whole line is not
    // split; it runs past right on a line of its own.
    if (i > 0) {
      if (x + widths[i] + FEAT_BULLET_ADVANCE > right) {
        x = 0;
        ++line;
      } else {
        s.bulletBefore = true;
        s.bulletX = x;
        x += FEAT_BULLET_ADVANCE;
      }
    }
    s.x = x;
    s.line = line;
    x += widths[i] + FEAT_NAME_GAP;
  }
}

uint32_t FeatEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<FeatEntry>(msg, p1, p2);
}

uint32_t FeatDetailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<FeatDetail>(msg, p1, p2);
}
