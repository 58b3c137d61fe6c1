// The score chart: the match's score history of one kind per team, a drop
// list of the three kinds, the history graph and a scroll bar through time;
// and the graph, which keeps its own models (background, grid, time labels,
// one band per team) and draws them in its custom render.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Party/ScoreChartApi.h"
#include "Game/Windows/Party/ScoreHistoryApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// ---- The chart ------------------------------------------------------------------------------
constexpr uint32_t kScoreKindDefault = 2;
// Kept outside the window, so the choice outlives a closed chart: the drop list writes it, and the
// next chart to attach starts from it.
uint32_t s_scoreKind = kScoreKindDefault;
// The constant exists for its initialiser, which registers the reset at start-up. After a reset, a
// newly attached chart begins with kind 2 again.
const bool s_scoreKindReset = GmWinResetRegister("ScoreChart", [] { s_scoreKind = kScoreKindDefault; });

struct ScoreKindItem {
  uint32_t kind, text;
};
// List order differs from kind number: the first row is kind 2. Each row therefore carries its
// kind as item data, and code must translate a row index through that data.
constexpr ScoreKindItem kScoreKinds[3] = {{2, 53736}, {0, 53227}, {1, 53228}};
// Steps in the graph's horizontal units. The line step also serves as the slack added past the
// range the graph reports.
constexpr int32_t kScoreLineStep = 32, kScorePageStep = 128;

// Ties three children together and holds no samples itself. A choice in the drop list goes to the
// graph as a kind, and a move of the scroll bar goes to it as an offset. In the other direction
// the graph reports how far it can scroll, which becomes the bar's range. The bar is the one
// holder of the position: it is asked each time and never stored here.
class ScoreChartTop : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId drop = FrCreate(frameId, 0, SCORE_CHART_CHILD_DROP, UiCtlDropListProc, 0, u"ScoreDroplist");
    // Remembers the row of the current kind, since the list is selected by row. Row 0 is the
    // fallback.
    int32_t noted = 0;
    for (int32_t i = 0; i < 3; ++i) {
      CtlDropListAddItem(drop, TextFromId(kScoreKinds[i].text), kScoreKinds[i].kind);
      if (kScoreKinds[i].kind == s_scoreKind) noted = i;
    }
    // The kind travels as the creation datum, which ScoreHistory reads when it attaches, so the
    // graph starts on the right series without a further message.
    FrCreate(frameId, 0, SCORE_CHART_CHILD_HISTORY, ScoreHistoryProc, s_scoreKind, u"History");
    const FrId bar = FrCreate(frameId, CTL_SCROLL_HORZ, SCORE_CHART_CHILD_SCROLL, UiCtlSpinnerProc, 0, u"Scrollbar");
    const CtlScrollRange none{0, 0};
    // A page of one position: every position of the range can be shown.
    FrSendMsg(bar, CTL_SCROLL_MSG_SET_PAGE, 1, 0);
    FrSendMsg(bar, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&none), 0);
    FrSendMsg(bar, CTL_SCROLL_MSG_SET_POS, 0, 0);
    // Selected last, when graph and bar exist, so that a notification raised by the selection
    // would find both of them.
    CtlSendMsg81(drop, uintptr_t(noted));
    FrApplyForm(frameId, u"ScoreChart");
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    const FrId bar = Kid(SCORE_CHART_CHILD_SCROLL), graph = Kid(SCORE_CHART_CHILD_HISTORY);
    switch (n->childId) {
      case SCORE_CHART_CHILD_DROP: {
        if (n->code != 6) return;
        // The notification carries a row index, not a kind: row 0 becomes kind 2 here.
        const uint32_t kind = CtlDropListGetItemData(Kid(SCORE_CHART_CHILD_DROP), int32_t(n->p1));
        EDASSERTMSG(kind <= 2, "ScoreChart: a score kind above 2");
        // Keeps an unexpected value out of the remembered kind, which would otherwise reach later
        // charts too.
        if (kind > 2) return;
        s_scoreKind = kind;
        FrSendMsg(graph, SCORE_HISTORY_MSG_KIND, kind, 0);
        return;
      }
      case SCORE_CHART_CHILD_SCROLL: {
        // Line and page moves are relative, so the present position is read before any of them is
        // applied.
        const int32_t at = Position();
        switch (n->code) {
          case CTL_NOTIFY_SCROLL_LINE_FORWARD: SetPosition(at + kScoreLineStep); break;
          case CTL_NOTIFY_SCROLL_LINE_BACK: SetPosition(at - kScoreLineStep); break;
          case CTL_NOTIFY_SCROLL_PAGE_FORWARD: SetPosition(at + kScorePageStep); break;
          case CTL_NOTIFY_SCROLL_PAGE_BACK: SetPosition(at - kScorePageStep); break;
          case CTL_NOTIFY_SCROLL_TO: SetPosition(int32_t(n->p1)); break;
          default: break;
        }
        // The position is read again because the bar may have limited the requested one; the graph
        // must show what the bar really holds. The floor of 0 keeps a negative number from turning
        // into a huge unsigned offset.
        FrSendMsg(graph, SCORE_HISTORY_MSG_OFFSET, uintptr_t(std::max(Position(), 0)), 0);
        return;
      }
      case SCORE_CHART_CHILD_HISTORY: {
        // The graph is created before the bar, so a report could arrive while there is no bar to
        // update.
        if (n->code != 6 || !bar) return;
        // Widened to 64 bits so that adding the slack cannot overflow before the cap at INT32_MAX.
        const int64_t a = int64_t(uint32_t(n->p1));
        const CtlScrollRange old = CtlScrollGetRange(bar);
        const int32_t top = int32_t(std::min<int64_t>(a + kScoreLineStep, INT32_MAX));
        // An unchanged range needs no update, and the position stays as it is.
        if (top == old.maximum) return;
        // Read before the new range is set, because the test below compares the old position with
        // the old range.
        const int32_t at = Position();
        const CtlScrollRange range{0, top};
        FrSendMsg(bar, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
        // Following the newest samples: the bar keeps the position inside
        // its range, and the graph shows where the bar is.
        if (at >= old.maximum - kScoreLineStep && at < a) {
          // Aims past the end on purpose. If the report grows from 100 to 164, the maximum goes
          // from 132 to 196; a bar at 100 or beyond was at the newest end, so it is sent to 228
          // and stops at its limit. A bar at 90 stays where the user left it.
          SetPosition(int32_t(std::min<int64_t>(a + 2 * kScoreLineStep, INT32_MAX)));
          FrSendMsg(graph, SCORE_HISTORY_MSG_OFFSET, uintptr_t(std::max(Position(), 0)), 0);
        }
        return;
      }
      default: return;
    }
  }

  // Lets the owner show or hide a team without knowing the graph: the record is copied and passed
  // on to the history child.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == SCORE_CHART_MSG_TEAM_SHOWN && p) {
      const auto* rec = reinterpret_cast<const ScoreTeamShown*>(p);
      const ScoreTeamShown copy = *rec;
      FrSendMsg(Kid(SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_TEAM_SHOWN, reinterpret_cast<uintptr_t>(&copy), 0);
    }
    return 0;
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }
  // Gives 0 while there is no bar, so callers need no check of their own.
  int32_t Position() const {
    const FrId bar = Kid(SCORE_CHART_CHILD_SCROLL);
    return bar ? int32_t(CtlGetMsg(bar, CTL_SCROLL_MSG_GET_POS, 0, 0)) : 0;
  }
  void SetPosition(int32_t position) {
    if (const FrId bar = Kid(SCORE_CHART_CHILD_SCROLL)) FrSendMsg(bar, CTL_SCROLL_MSG_SET_POS, uintptr_t(position), 0);
  }
};

// ---- The graph ------------------------------------------------------------------------------
constexpr uint32_t kScoreBackground = 0xC0000000, kScoreDash = 0xFF808080, kScoreStrip = 0xFFFFFFFF;
constexpr uint32_t kScoreNoTeam = 0xFFA0A0A0;
// The alpha goes into the top byte of each team colour; the layer is given to each band's model.
constexpr uint32_t kScoreTeamAlpha = 192, kScoreLineLayer = 6, kScoreClassStyle = 0x40;
// Both faces drawn: the band's winding follows the data.
constexpr uint32_t kScoreBackgroundFlags = GR_MATERIAL_DISABLE_CULLING, kScoreGridFlags = GR_MATERIAL_DISABLE_CULLING,
                   kScoreLineFlags = GR_MATERIAL_DISABLE_CULLING;
constexpr unsigned char kScoreLabelColour[4] = {184, 234, 255, 255};  // blue, green, red, alpha
constexpr float kScoreLabelUnbounded = 1e6f;
constexpr float kScoreLabelSize = 7, kScoreDashLength = 4, kScoreDashPeriod = 8, kScoreDashThickness = 1;
constexpr float kScoreStripLow = 7, kScoreStripHigh = 15, kScoreStripLine = 11;
// The band's vertices: a position (z 0) and a zero coordinate pair, 20 bytes.
constexpr uint32_t kScoreLineFormat = GR_FVF_POSITION | GR_FVF_TEX0;
constexpr uint32_t kScoreGridFormat = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEX0;  // GrBuildVertexRec

// One team's band. The three handles belong to the graph's team list and are closed by DropTeams,
// not by a destructor, so a copy of this structure must not be closed as well. The team field is
// the score column's number, which can differ from its index in the list.
struct ScoreTeam {
  HGrDynaset line = nullptr;
  HGrModel model = nullptr;
  HGrMaterial material = nullptr;
  uint32_t team = 0, shown = 1, colour = 0;
};

// A quad of the grid or the background, as two triangles.
void ScoreQuad(std::vector<GrBuildVertexRec>* v, std::vector<uint16_t>* idx, float x0, float y0, float x1, float y1) {
  // Indices are relative to the vertices already there: for a second quad b is 4 and the indices
  // are 4, 5, 6, 5, 7, 6. They are 16 bits wide, so callers filling long lists stop before 0xFFFF
  // vertices.
  const uint16_t b = uint16_t(v->size());
  for (Vec2 p : {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x0, y1}, Vec2{x1, y1}}) {
    GrBuildVertexRec r{};
    GrBuildVertex(&r, Vec3{p.x, p.y, 0}, Vec3{0, 0, 1}, 0, 0);
    v->push_back(r);
  }
  for (uint16_t i : {0, 1, 2, 1, 3, 2}) idx->push_back(uint16_t(b + i));
}
HGrModel ScoreQuads(const std::vector<GrBuildVertexRec>& v, const std::vector<uint16_t>& idx, HGrMaterial material) {
  if (v.empty()) return nullptr;
  return GrBuildModel(uint32_t(v.size()), v.data(), uint32_t(idx.size()), idx.data(), material);
}

// Draws the score history in history units: x grows with time, and the offset says which x lies at
// the left edge. Messages and layout change the state and set a redraw flag, OnDraw refills the
// bands when that flag is set, and OnCustomRender draws the prepared models through its own
// projection. Background, grid and labels are moved along with the offset, while the bands are
// rebuilt for the visible stretch. The object owns its font, models and materials and closes them
// on detach.
class ScoreHistory : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // Only the class query is answered here; its style bit is added to those already set.
    if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
    *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= kScoreClassStyle;
    return 0;
  }

  void OnAttach(uintptr_t p) override {
    kind_ = std::min<uint32_t>(uint32_t(CtlCreationDatum(p)), 2);
    // The font comes before PlaceLabels, which measures and builds the label texts with it.
    font_ = LabelFont();
    Background();
    Grid();
    PlaceLabels();
    Reload();
    for (uint32_t e : {uint32_t(FR_BCAST_LAID_OUT), GameEvtCharScoreLoaded::kNumber, GameEvtCharScoreRowAdded::kNumber})
      FrListen(frameId, e);
  }

  void OnDetach() override {
    // Labels are closed through the cache, which holds each model once. The labels_ list only
    // borrows from it, and closing that list as well would release models twice.
    DropTeams();
    for (auto& [seconds, model] : cache_) HandleClose(model);
    cache_.clear();
    for (HandleRec* h : {background_, grid_, font_, backgroundMaterial_, dashMaterial_, stripMaterial_})
      if (h) HandleClose(h);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    // Background and grid are built to the window's size, so a new size means new models.
    // SetOffset with the same offset then places the labels again and asks for fresh bands.
    if (size[0] != width_ || size[1] != height_) {
      width_ = size[0], height_ = size[1];
      Background();
      Grid();
      SetOffset(offset_);
    }
    // Done once, at the first layout that brings a size: the scroll range depends on the width, so
    // the first report to the parent waits until the width is known.
    if (fetch_) {
      fetch_ = false;
      RangeUpdate(teams_.empty() ? 0 : Series(teams_[0].team));
    }
  }

  void OnDraw(uintptr_t) override {
    // Several changes between two draws cost one refill of the bands.
    if (!redraw_) return;
    redraw_ = false;
    for (ScoreTeam& t : teams_) Curve(t);
  }

  void OnCustomRender(uintptr_t) override {
    GrTransPush(GR_STACK_PROJECTION);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransTranslate(GR_STACK_VIEW, Vec3{0, 0, 0});
    GrTransIdentity(GR_STACK_PROJECTION);
    // The projection spans offset to offset plus width, so models placed in history units need no
    // further scrolling. At offset 64 and width 512 it shows x from 64 to 576.
    GrTransOrtho(GR_STACK_PROJECTION, GrRect4{float(offset_), 0, float(offset_) + width_, height_}, 1);
    std::vector<HGrModel>& list = renderList_;
    RenderList(&list);
    if (!list.empty()) {
      // Models take their camera from the stacks as they stand now, so this must come after the
      // projection is set and before the stacks are popped.
      GrModelSetCameraMany(uint32_t(list.size()), list.data());
      // The see-through background and the see-through bands lie at one
      // depth, where the device's batch order would decide which covers the
      // other: the background and grid are flushed first.
      const uint32_t under = (background_ ? 1u : 0u) + (grid_ ? 1u : 0u);
      if (under) {
        GrDeviceRenderModels(nullptr, under, list.data(), 0);
        GrDeviceEndScene(nullptr);
      }
      if (list.size() > under) {
        GrDeviceRenderModels(nullptr, uint32_t(list.size()) - under, list.data() + under, 0);
        GrDeviceEndScene(nullptr);
      }
    }
    GrTransPop(GR_STACK_VIEW, 1);
    GrTransPop(GR_STACK_PROJECTION, 1);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case SCORE_HISTORY_MSG_TEAM_SHOWN: {
        const auto* rec = reinterpret_cast<const ScoreTeamShown*>(p);
        EDASSERTMSG(rec && rec->team < teams_.size(), "ScoreHistory: a team index beyond the teams");
        // The record names a team by its index in the list, not by its score column number.
        if (rec && rec->team < teams_.size()) teams_[rec->team].shown = rec->shown ? 1 : 0;
        return 0;
      }
      case SCORE_HISTORY_MSG_KIND:
        kind_ = std::min<uint32_t>(uint32_t(p), 2);
        // The new kind's samples are fetched at the next draw, when each band is rebuilt.
        redraw_ = true;
        PlaceLabels();
        return 0;
      case SCORE_HISTORY_MSG_OFFSET:
        EDASSERTMSG(int64_t(intptr_t(p)) >= 0, "ScoreHistory: a negative scroll offset");
        // Limited to INT32_MAX before the offset is narrowed to 32 bits.
        SetOffset(uint32_t(std::min<uintptr_t>(p, INT32_MAX)));
        return 0;
      case SCORE_HISTORY_MSG_STATE:
        if (r) *reinterpret_cast<ScoreHistoryState*>(r) = State();
        return 0;
      case GameEvtCharScoreLoaded::kNumber: Reload(); return 0;
      case GameEvtCharScoreRowAdded::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharScoreRowAdded>(p);
        RangeUpdate(rec ? rec->rowCount : 0);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  // Fills the shared sample buffer and returns how many samples are valid. The next call
  // overwrites them, so they must be used before another team is asked for.
  uint32_t Series(uint32_t team) {
    uint32_t n = ChCliScoreGetSeries(team, kind_, samples_.data(), uint32_t(samples_.size()));
    if (n > samples_.size()) {
      samples_.resize(n);
      // The first call only told the size needed: 100 samples against a buffer of 64 lead to a
      // resize and a second call. The minimum covers a count that comes back larger than the
      // buffer.
      n = std::min<uint32_t>(ChCliScoreGetSeries(team, kind_, samples_.data(), n), n);
    }
    return n;
  }

  void RangeUpdate(uint32_t samples) {
    redraw_ = true;
    // Code 6 is what ScoreChartTop expects from its history child; it turns the value into the
    // scroll bar's range.
    FrNotifyParent(frameId, 6, ScoreScrollRange(samples, width_), 0);
  }

  void SetOffset(uint32_t value) {
    // Clears the lowest bit, so the offset is always even: 37 becomes 36.
    offset_ = value & ~1u;
    redraw_ = true;
    PlaceLabels();
    Translate(background_, float(offset_));
    // The grid moves in whole label steps, so its ticks keep their place in time. At offset 70 it
    // stands at 64, and its extra 32 units of length still cover the right edge.
    Translate(grid_, float(offset_ / SCORE_UNITS_PER_LABEL * SCORE_UNITS_PER_LABEL));
  }

  // Borrows the object stack to give one model an absolute x position, replacing its earlier one.
  // A null model is skipped, so callers can pass a model that was not built.
  static void Translate(HGrModel model, float x) {
    if (!model) return;
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransTranslate(GR_STACK_OBJECT, Vec3{x, 0, 0});
    GrModelSetTransform(model, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
  }

  // The label font of its own file; the built-in one (three times as tall,
  // unreadable shrunk to 7) only when the archive lacks the file.
  static HGrFont LabelFont() {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(SCORE_LABEL_FONT_FILE, name);
    uint32_t error = 0;
    // Opened only to learn whether the file is there; the handle is closed at once and the font
    // range is added by name.
    HFile file = FileOpen(name, FILE_OPEN_READ, &error);
    if (!file) return GrFontCreateEx();
    HandleClose(file);
    const int sizes[2] = {7, 7};
    HGrFont font = GrFontCreate(0, sizes);
    GrFontAddRange(font, SCORE_LABEL_FONT_FIRST, SCORE_LABEL_FONT_END, name);
    return font;
  }

  void Background() {
    if (background_) HandleClose(background_);
    // The material does not depend on the size, so it is made once and reused for each rebuilt
    // model.
    if (!backgroundMaterial_) backgroundMaterial_ = GrBuildSolidMaterial(kScoreBackground, kScoreBackgroundFlags, 0);
    std::vector<GrBuildVertexRec> v;
    std::vector<uint16_t> idx;
    ScoreQuad(&v, &idx, 0, 0, width_, height_);
    background_ = ScoreQuads(v, idx, backgroundMaterial_);
    // A rebuilt model has to be moved to the present offset again.
    Translate(background_, float(offset_));
  }

  // Three dashed value lines and the time strip (a line with a tick every
  // 32 units), from 0 to width + 32.
  void Grid() {
    if (grid_) HandleClose(grid_);
    if (!dashMaterial_) dashMaterial_ = GrBuildSolidMaterial(kScoreDash, kScoreGridFlags, 0);
    if (!stripMaterial_) stripMaterial_ = GrBuildSolidMaterial(kScoreStrip, kScoreGridFlags, 0);
    const float end = width_ + SCORE_UNITS_PER_LABEL;
    std::vector<GrBuildVertexRec> dv, sv;
    std::vector<uint16_t> di, si;
    for (float share : {0.25f, 0.5f, 0.75f}) {
      // Shares are taken of the space above SCORE_VALUE_BASE, so the time strip's room is not
      // counted: a share of 0.5 lies midway between that base and the top.
      const float y = SCORE_VALUE_BASE + (height_ - SCORE_VALUE_BASE) * share;
      // The three lines share one vertex list, and the bound keeps its 16-bit indices from
      // wrapping. The last dash is cut at the end.
      for (float x = 0; x < end && dv.size() + 4 < 0xFFFF; x += kScoreDashPeriod)
        ScoreQuad(&dv, &di, x, y, std::min(x + kScoreDashLength, end), y + kScoreDashThickness);
    }
    ScoreQuad(&sv, &si, 0, kScoreStripLine, end, kScoreStripLine + 1);
    for (float x = 0; x < end && sv.size() + 4 < 0xFFFF; x += SCORE_UNITS_PER_LABEL)
      ScoreQuad(&sv, &si, x, kScoreStripLow, x + 1, kScoreStripHigh);
    HGrGeoset dash = ScoreGeoset(dv, di), strip = ScoreGeoset(sv, si);
    const HandleRec* parts[2] = {dash, strip};
    const HGrMaterial materials[2] = {dashMaterial_, stripMaterial_};
    // Both parts are needed: if either is missing the grid stays null, and the render list leaves
    // it out.
    grid_ = dash && strip ? GrModelCreate(2, parts, materials, nullptr, nullptr) : nullptr;
    if (dash) HandleClose(dash);
    if (strip) HandleClose(strip);
    Translate(grid_, float(offset_ / SCORE_UNITS_PER_LABEL * SCORE_UNITS_PER_LABEL));
  }

  static HGrGeoset ScoreGeoset(const std::vector<GrBuildVertexRec>& v, const std::vector<uint16_t>& idx) {
    if (v.empty()) return nullptr;
    // The geoset copies both arrays; it only asks for writable pointers.
    return GrGeosetCreate(uint32_t(v.size()), kScoreGridFormat, const_cast<GrBuildVertexRec*>(v.data()),
                          uint32_t(idx.size()), const_cast<uint16_t*>(idx.data()), 0);
  }

  // Chooses the time labels for the present offset and width. Label models are cached by their
  // seconds, so scrolling back over a time moves an existing model instead of building the text
  // again.
  void PlaceLabels() {
    labels_.clear();
    ScoreLabelPlace places[256];
    // Holds the loop inside the array even if the count returned is larger than 256.
    const uint32_t n = std::min<uint32_t>(ScoreLabelPlaces(offset_, width_, places, 256), 256);
    for (uint32_t i = 0; i < n; ++i) {
      wchar text[32];
      ScoreLabelText(places[i].seconds, text, 32);
      // A label the graph's edge would cut ("0" of "08:00") is left out.
      if (font_) {
        int fit = 0;
        float wide = 0;
        GrFontMeasureText(font_, text, unsigned(StrLenW(text)), kScoreLabelUnbounded, kScoreLabelSize, 0, &fit, &wide);
        if (!ScoreLabelShown(places[i], wide, offset_, width_)) continue;
      }
      // A first lookup creates a null entry; the reference lets the model built below land in the
      // cache directly.
      HGrModel& model = cache_[places[i].seconds];
      if (!model) {
        const float origin[3] = {0, 0, 0}, clip[4] = {0, 0, width_, height_};
        model = GrFontBuildModel(font_, text, unsigned(StrLenW(text)), kScoreLabelSize, origin, clip,
                                 kScoreLabelColour, 0);
      }
      if (!model) continue;
      Translate(model, float(places[i].x));
      labels_.push_back(model);
    }
  }

  void DropTeams() {
    for (ScoreTeam& t : teams_)
      for (HandleRec* h : {t.model, t.line, t.material})
        if (h) HandleClose(h);
    teams_.clear();
  }

  // Throws away the bands and builds them from the current score columns. Each new entry starts as
  // shown, so earlier hiding does not carry over.
  void Reload() {
    DropTeams();
    uint32_t cursor = 0, team = 0;
    // Stops at SCORE_HISTORY_TEAMS_MAX, the same bound State uses when it fills its per-team
    // arrays.
    while (ChCliScoreQueryB(&cursor, &team) && teams_.size() < SCORE_HISTORY_TEAMS_MAX) {
      ScoreTeam t;
      t.team = team;
      teams_.push_back(t);
    }
    for (ScoreTeam& t : teams_) {
      t.line = GrDynasetCreate(kScoreLineFormat, 0);
      // Column 0 of the server's table is no team and has no team colour.
      if (t.team == 0) LogMsg(2, "ScoreHistory: a score column 0 (no team) is drawn grey");
      const uint32_t rgb = t.team ? ConstGetTeamColor(t.team) : kScoreNoTeam;
      // Replaces the colour's top byte with the band alpha: 0xFF112233 becomes 0xC0112233.
      t.colour = (rgb & 0x00FFFFFFu) | (kScoreTeamAlpha << 24);
      t.material = GrBuildSolidMaterial(t.colour, kScoreLineFlags, 0);
      const HandleRec* geometry = t.line;
      t.model = GrModelCreate(1, &geometry, &t.material, nullptr, nullptr);
      if (t.model) {
        GrModelSetLayer(t.model, kScoreLineLayer);
        // Band vertices already carry their place in history units, so the model itself is not
        // moved.
        Translate(t.model, 0);
      }
      Curve(t);
    }
  }

  // Rebuilds one band for the visible stretch: fetch the samples, work out how many vertices and
  // indices they need, lock that much and fill it.
  void Curve(ScoreTeam& t) {
    if (!t.line) return;
    const uint32_t n = Series(t.team);
    const ScoreBandBudget budget = ScoreBandBudgetOf(n, offset_, width_);
    auto* vertices = static_cast<ScoreBandVertex*>(GrDynasetLockVertices(t.line, budget.vertices));
    uint16_t* indices = GrDynasetLockIndices(t.line, budget.indices);
    // With nothing to draw the build is skipped, but both unlocks below still run to match the
    // locks.
    if (budget.vertices && vertices && indices)
      ScoreBandBuild(samples_.data(), n, offset_, width_, height_, vertices, indices, budget);
    GrDynasetUnlockIndices(t.line);
    // The two corners describe the stretch just built, and so move with the offset.
    GrDynasetUnlockVertices(t.line, Vec3{float(offset_), 0, 0}, Vec3{float(offset_) + width_, height_, 0});
  }

  // Refills `list` in place: the render pass reuses one list's storage every frame.
  void RenderList(std::vector<HGrModel>* list) const {
    list->clear();
    if (background_) list->push_back(background_);
    if (grid_) list->push_back(grid_);
    list->insert(list->end(), labels_.begin(), labels_.end());
    // A hidden team is only left out of drawing. Its band is still refilled, so showing it again
    // needs no rebuild.
    for (const ScoreTeam& t : teams_)
      if (t.shown && t.model) list->push_back(t.model);
  }

  // A snapshot for whoever sends the state message. The handles in it are still owned by the graph
  // and must not be closed by the receiver.
  ScoreHistoryState State() const {
    ScoreHistoryState s{};
    s.kind = kind_;
    s.offset = offset_;
    s.teams = uint32_t(teams_.size());
    s.labels = uint32_t(labels_.size());
    s.cachedLabels = uint32_t(cache_.size());
    int metrics[2] = {};
    GrFontGetMetrics(metrics, font_);
    s.labelLine = metrics[1];
    const wchar sample[] = u"00:30";
    GrFontMeasureText(font_, sample, 5, 1000, kScoreLabelSize, 0, nullptr, &s.labelWidth);
    // A local list, because this method is const and leaves the render pass's own list alone.
    std::vector<HGrModel> list;
    RenderList(&list);
    s.rendered = uint32_t(list.size());
    for (uint32_t i = 0; i < teams_.size() && i < SCORE_HISTORY_TEAMS_MAX; ++i) {
      s.team[i] = teams_[i].team;
      s.shown[i] = teams_[i].shown;
      s.colour[i] = teams_[i].colour;
      s.line[i] = teams_[i].line;
    }
    s.background = background_, s.grid = grid_;
    return s;
  }

  // Starting sizes, so that OnAttach can build background, grid and labels before the first layout
  // arrives.
  float width_ = 512, height_ = 256;
  bool redraw_ = true, fetch_ = true;
  HGrFont font_ = nullptr;
  HGrModel background_ = nullptr, grid_ = nullptr;
  HGrMaterial backgroundMaterial_ = nullptr, dashMaterial_ = nullptr, stripMaterial_ = nullptr;
  std::vector<HGrModel> labels_, renderList_;
  // Owns the label models, keyed by seconds; entries stay until detach.
  std::unordered_map<uint32_t, HGrModel> cache_;
  std::vector<uint32_t> samples_ = std::vector<uint32_t>(64);
  uint32_t kind_ = kScoreKindDefault, offset_ = 0;
  std::vector<ScoreTeam> teams_;
};

}  // namespace

uint32_t ScoreChartProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ScoreChartTop>(msg, p1, p2);
}

uint32_t ScoreHistoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ScoreHistory>(msg, p1, p2);
}

// Answers from the remembered choice, so it works with no chart open.
uint32_t ScoreChartRememberedKind() { return s_scoreKind; }
