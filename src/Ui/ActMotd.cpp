// The news view: the news file's sections, the seasonal calendar and the
// weekly rotations as collapsible rows beside the login dialog.
#include "Ui/ActMotdApi.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Base/rtl/TokenApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiStartApi.h"

#include <string>

namespace {

// Builds the list of news rows a player sees and shows it with a fade. ActMotdLoad is the centre:
// it needs the region, turns language and region into a viewer mask, has ActMotdCollect gather
// entries from the news file, the calendar and the two rotations, and adds a row frame for each
// entry. It runs at creation, after a font change and when an awaited region event arrives. A row
// then handles its own expanding, layout and link clicks without the view.
constexpr size_t kMotdTokenMax = 256;
constexpr uint32_t kMotdLinkChars = 256;
constexpr float kMotdFadeSeconds = 0.25f;
constexpr uint32_t kMotdBackgroundLayer = 7;
constexpr float kMotdMargin = 16;
constexpr float kMotdRowWidth = 310;
constexpr float kMotdExpandSide = 16;
constexpr uint32_t kMotdAnnounceText = 33250, kMotdAnnounceStyle = 8;
constexpr uint32_t kMotdBigTextLanguage = 6;
constexpr int32_t kMotdChildAnnounce = 0, kMotdChildList = 1;
constexpr int32_t kMotdRowButton = 0, kMotdRowHeader = 1, kMotdRowBody = 2;

struct MotdToken {
  const wchar* name;
  uint32_t bit;
};
// The low 16 bits stand for languages and the high 16 for regions, in the layout ActMotdViewerMask
// builds: bit n is language n, bit 16 + n is region n. A new token must keep to that numbering.
const MotdToken kMotdTokens[] = {
    {u"LangEnglish", 0x1},       {u"LangKorean", 0x2},     {u"LangFrench", 0x4},   {u"LangGerman", 0x8},
    {u"LangItalian", 0x10},      {u"LangSpanish", 0x20},   {u"LangCHT", 0x40},     {u"LangCHS", 0x80},
    {u"LangJPN", 0x100},         {u"LangPolish", 0x200},   {u"LangRussian", 0x400}, {u"LocAmerica", 0x10000},
    {u"LocKorea", 0x20000},      {u"LocEurope", 0x40000},  {u"LocCHT", 0x80000},   {u"LocJPN", 0x100000},
    {u"LocCHS", 0x200000},       {u"LocCHN", 0x400000},
};
constexpr uint32_t kMotdTokenCount = sizeof kMotdTokens / sizeof kMotdTokens[0];

// Built once, on the first call. The table maps a token to its index in kMotdTokens, not to its
// bit.
const TokenTable& MotdTokenTable() {
  static const TokenTable table = [] {
    TokenTable t;
    TokenPair pairs[kMotdTokenCount];
    for (uint32_t i = 0; i < kMotdTokenCount; ++i) pairs[i] = {kMotdTokens[i].name, int32_t(i)};
    TokenTableBuild(&t, kMotdTokenCount, pairs);
    return t;
  }();
  return table;
}

// The calendar: month, day and hour of the start and end (the end in the
// following year when endNextYear), and the header and body strings.
struct MotdCalendarRow {
  uint32_t startMonth, startDay, startHour;
  uint32_t endNextYear, endMonth, endDay, endHour;
  uint32_t header, body;
};
// Rows may overlap: from 15 to 17 April two of them apply. The season over New Year needs two rows
// with the same texts, because dates are placed in the current year: in December the row ending
// next year matches, on 1 January the row starting that day does.
const MotdCalendarRow kMotdCalendar[] = {
    {1, 24, 20, 0, 2, 7, 20, 99835, 99836},   {6, 20, 19, 0, 7, 4, 19, 99845, 99846},
    {10, 11, 19, 0, 11, 2, 20, 99855, 99856}, {12, 12, 20, 1, 1, 2, 20, 99859, 99860},
    {1, 1, 0, 0, 1, 2, 20, 99859, 99860},     {3, 7, 19, 0, 3, 21, 19, 99837, 99838},
    {4, 1, 7, 0, 4, 2, 7, 99839, 99840},      {4, 3, 19, 0, 4, 17, 19, 99841, 99842},
    {4, 15, 19, 0, 5, 6, 19, 99843, 99844},   {7, 17, 19, 0, 7, 31, 19, 99847, 99848},
    {8, 18, 19, 0, 9, 1, 19, 99849, 99850},   {9, 6, 19, 0, 9, 20, 19, 99851, 99852},
    {10, 1, 7, 0, 11, 1, 8, 99853, 99854},    {11, 14, 20, 0, 11, 28, 20, 99857, 99858},
};

struct MotdRotationRow {
  uint32_t value, header, body;
};
const MotdRotationRow kMotdRotationA[] = {
    {24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},  {23, 100081, 100082},
    {128, 100085, 100086}, {129, 100079, 100080}, {130, 100071, 100072}, {131, 100077, 100078},
    {132, 100083, 100084},
};
const MotdRotationRow kMotdRotationB[] = {
    {28, 100057, 100058}, {9, 100065, 100066},  {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060},  {30, 100061, 100062},
};

template <size_t N>
bool MotdRotationFind(const MotdRotationRow (&rows)[N], uint32_t value, uint32_t out[2]) {
  // The first match wins; without one, out is left untouched.
  for (const MotdRotationRow& r : rows)
    if (r.value == value) {
      out[0] = r.header, out[1] = r.body;
      return true;
    }
  return false;
}

// Days since 1970-01-01 of a civil date, and the year of a day number.
int64_t MotdDaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // An era is 400 years, or 146097 days; the adjustment for negative years makes the division
  // round down.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself era is 4, yoe
  // 369, doy 306 and doe 135080, which gives 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}
int64_t MotdYearOfDay(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out of the day of the era before dividing, so the last day of a leap year
  // does not spill into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // Months 1 and 2 were counted to the March-based year before, so they add one back: day 0 gives
  // 369 + 1600 + 1 = 1970.
  return yoe + era * 400 + (m <= 2);
}
int64_t MotdSeconds(int64_t year, uint32_t month, uint32_t day, uint32_t hour) {
  return MotdDaysFromCivil(year, month, day) * 86400 + int64_t(hour) * 3600;
}

// A key's whole text: the profile splits values at commas, which news
// headers and bodies hold as plain text, so the pieces are joined again
// (up to the first empty one).
std::u16string MotdValue(HProfile news, const wchar* section, const wchar* key) {
  std::u16string out;
  for (uint32_t i = 0;; ++i) {
    const wchar* v = ProfileGetString(news, section, key, u"", i);
    // A missing key ends here at the first piece and yields an empty string, which
    // ActMotdParseFlags accepts as no flags.
    if (!v || !v[0]) break;
    if (i) out += u", ";
    out += v;
  }
  return out;
}

ActMotdRegionFn s_motdRegionFn = nullptr;

// Returns non-zero while the region is not known yet; callers must not use the region then.
int32_t MotdRegion(int32_t* region) { return s_motdRegionFn ? s_motdRegionFn(region) : GcGetAuthRegion(region); }

class ActMotdObj : public UiCtlInstance {
 public:
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (rec->mask & (1u << kMotdBackgroundLayer))
      UiCtlAddNineGrid(frameId, &rec->outer, UI_ART_NEWS_BACKGROUND, kMotdBackgroundLayer, nullptr);
  }
  void OnAttach(uintptr_t) override {
    const FrId announce = FrCreate(frameId, 0, kMotdChildAnnounce, CtlTextProc,
                                   reinterpret_cast<uintptr_t>(TextFromId(kMotdAnnounceText)), u"Announce");
    FrSetTextStyle(announce, kMotdAnnounceStyle);
    FrCreate(frameId, CTL_VIEW_VERT, kMotdChildList, UiCtlViewProc, 0, u"List");
    // Starts invisible; ActMotdLoad fades the view in only when it has rows to show.
    FrSetOpacity(frameId, 0);
    FrListen(frameId, FR_BCAST_FONT_SET);
    // Needs the list child created above, which it looks up by id.
    ActMotdLoad(frameId);
    FrApplyForm(frameId, u"Motd");
  }
  void OnMargins(uintptr_t r) override {
    auto* m = reinterpret_cast<float*>(r);
    m[0] = m[1] = m[2] = m[3] = kMotdMargin;
  }
  void OnFontsChanged(uintptr_t) override { ActMotdLoad(frameId); }
  void OnNetEvent(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPostedRec*>(p);
    // Other posted events pass by, and the view keeps listening until the region arrives.
    if (!rec || rec->words[0] != GC_EVENT_REGION) return;
    // Stops listening before the reload, because ActMotdLoad listens again if the region is still
    // not ready; the other order would cancel that.
    FrUnlisten(frameId, FR_BCAST_POSTED);
    ActMotdLoad(frameId);
  }
};

// One collapsible row: an expand button, a header and a body. The entry is read only in OnAttach;
// afterwards m_expanded is the row's whole state, and the layout, the preferred size and the
// button follow it.
class ActMotdEntryObj : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* e = reinterpret_cast<const ActMotdEntry*>(CtlCreationDatum(p));
    EDASSERTMSG(e, "ActMotdEntry: a row without its entry");
    const FrId button = FrCreate(frameId, 0, kMotdRowButton, UiCtlBtnExpandProc, 0, u"Expand");
    const FrId header = FrCreate(frameId, 0x300, kMotdRowHeader, CtlTextMlProc, 0, u"Header");
    const FrId body = FrCreate(frameId, 0x301, kMotdRowBody, CtlTextMlProc, 0, u"Body");
    if (!e) return;
    CtlTextMlSetText(header, MotdRowText(e->headerId, e->header));
    CtlTextMlSetText(body, MotdRowText(e->bodyId, e->body));
    const bool big = UiLangGetEffective(UI_LANG_TEXT) == kMotdBigTextLanguage;
    FrSetTextStyle(header, big ? 1 : 7);
    CtlSendMsg77(header, big ? 0xFFFFFFFFu : UI_CTL_TEXT_NORMAL);
    CtlSendMsg79(header, 0x110);
    FrSetCursor(header, 1);
    FrSetCursor(button, 1);
    // Only the first entry of the list opens expanded; the body's visibility and the button's
    // state are set to match.
    m_expanded = e->first;
    FrShow(body, m_expanded);
    CtlSendMsg71(button, m_expanded);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId == kMotdRowButton) {
      if (rec->code == CTL_NOTIFY_BTN_CHECKED || rec->code == CTL_NOTIFY_BTN_UNCHECKED) Toggle();
    } else if (rec->childId == kMotdRowHeader) {
      // A press anywhere on the header toggles the row, and so does a click on a link inside it;
      // only links in the body are broadcast.
      if (rec->code == FR_NOTIFY_MOUSE_DOWN || rec->code == CTL_NOTIFY_MARKUP_LINK_CLICKED) Toggle();
    } else if (rec->childId == kMotdRowBody && rec->code == CTL_NOTIFY_MARKUP_LINK_CLICKED) {
      wchar text[kMotdLinkChars + 1] = {};
      // The size passed includes the terminator. The buffer starts zeroed, so an unanswered
      // request reads as a link without text.
      CtlTextMlLinkTextRec link = {int32_t(rec->p1), kMotdLinkChars + 1};
      FrSendMsg(FrGetChild(frameId, kMotdRowBody), 71, reinterpret_cast<uintptr_t>(&link),
                reinterpret_cast<uintptr_t>(text));
      // The body came from the servers: a link without text is theirs to
      // mend, not a reason to stop the client.
      if (!text[0]) {
        LogMsg(2, "ActMotd: a news link without text (link %d) is ignored", int(link.link));
        return;
      }
      UiBroadcastTextMsgW(text);
    }
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // Written as a negated comparison so that a NaN size is skipped along with zero and negative
    // ones.
    if (!(size[0] > 0) || !(size[1] > 0)) return;
    const FrId button = FrGetChild(frameId, kMotdRowButton), header = FrGetChild(frameId, kMotdRowHeader),
               body = FrGetChild(frameId, kMotdRowBody);
    const Vec2 hs = FrGetPreferredSize(header, {kMotdRowWidth, 0});
    // Laid out from the bottom up, since y grows upward: the body sits at 10 and the header 10
    // above it. With a body 50 high and a header 20 high, the header starts at 70 and ends at 90.
    float headerY = 10;
    if (m_expanded) {
      const Vec2 bs = FrGetPreferredSize(body, {kMotdRowWidth, 0});
      FrSetRect(body, {20, 10}, bs);
      headerY = bs.y + 20;
    }
    FrSetRect(header, {20, headerY}, hs);
    // Aligned by its top edge, which ends 3 above the header's top.
    FrSetRect(button, {0, headerY + hs.y + 3 - kMotdExpandSide}, {kMotdExpandSide, kMotdExpandSide});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const Vec2 hs = FrGetPreferredSize(FrGetChild(frameId, kMotdRowHeader), {kMotdRowWidth, 0});
    // Must agree with OnLayout: 10 below and 10 above the header, plus the body and another 10
    // when expanded. A header of 20 and a body of 50 give 100, or 40 when collapsed.
    float height = hs.y + 20;
    if (m_expanded) height += FrGetPreferredSize(FrGetChild(frameId, kMotdRowBody), {kMotdRowWidth, 0}).y + 10;
    *rec->answer = {hs.x, height};
  }

 private:
  static const wchar* MotdRowText(uint32_t id, const std::u16string& literal) {
    // ACT_MOTD_LITERAL marks an entry whose text came from the news file; any other id is looked
    // up in the program's texts and the literal is ignored.
    return id == ACT_MOTD_LITERAL ? TextFormatId(TextIdLiteral, 7, literal.c_str(), 0) : TextFromId(id);
  }
  void Toggle() {
    wchar sound[FILE_NAME_CHARS];
    FileIdToName(UI_ART_NEWS_TOGGLE_SOUND, sound);
    UiPlaySound(sound, 0);
    // Flipped before the placement refresh, because the preferred size and the layout both read
    // it.
    m_expanded = !m_expanded;
    FrShow(FrGetChild(frameId, kMotdRowBody), m_expanded);
    FrRefreshPlacement(frameId);
    CtlSendMsg71(FrGetChild(frameId, kMotdRowButton), m_expanded);
  }
  bool m_expanded = false;
};

}  // namespace

// Combines the bits of tokens separated by blanks: "LangEnglish LocEurope" gives 0x40001. Null or
// empty text is valid and gives 0. On failure the mask may hold the bits found so far, so callers
// must discard it.
bool ActMotdParseFlags(const wchar* text, uint32_t* mask) {
  *mask = 0;
  const wchar* at = text ? text : u"";
  for (;;) {
    while (*at == u' ' || *at == u'\t') ++at;
    if (!*at) return true;
    const wchar* start = at;
    while (*at && *at != u' ' && *at != u'\t') ++at;
    const std::u16string token(start, size_t(at - start));
    int32_t id = -1;
    // An overlong token is refused before the lookup and cut to 256 characters for the log.
    if (token.size() > kMotdTokenMax || !TokenTableLookup(&MotdTokenTable(), token.c_str(), &id) || id < 0) {
      const std::u16string shown = token.substr(0, kMotdTokenMax);
      LogMsg(2, "Unknown flag token '%s' in MotD file", StrUtf16ToUtf8(shown.c_str()).c_str());
      return false;
    }
    *mask |= kMotdTokens[id].bit;
  }
}

uint32_t ActMotdViewerMask(uint32_t language, int32_t region) {
  if (region < 0) region = 0;
  // The range checks keep a language out of the region bits and a shift within 32 bits; a value of
  // 16 or more adds no bit. Language 2 with region 2 gives 0x40004, and a negative region counts
  // as region 0.
  return (language < 16 ? 1u << language : 0) | (region < 16 ? 0x10000u << region : 0);
}

// Compares in UTC seconds, and both ends are exclusive: the season is not yet on at the exact
// start second and is over at the end second.
std::vector<std::pair<uint32_t, uint32_t>> ActMotdCalendar(uint32_t unixTime) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const int64_t now = unixTime, year = MotdYearOfDay(now / 86400);
  for (const MotdCalendarRow& r : kMotdCalendar) {
    const int64_t start = MotdSeconds(year, r.startMonth, r.startDay, r.startHour);
    const int64_t end = MotdSeconds(year + r.endNextYear, r.endMonth, r.endDay, r.endHour);
    if (start < now && now < end) out.push_back({r.header, r.body});
  }
  return out;
}

bool ActMotdRotationA(uint32_t value, uint32_t out[2]) { return MotdRotationFind(kMotdRotationA, value, out); }
bool ActMotdRotationB(uint32_t value, uint32_t out[2]) { return MotdRotationFind(kMotdRotationB, value, out); }

// The order here is the order on screen: news sections, calendar, then the rotations. A null
// profile drops only the news sections.
std::vector<ActMotdEntry> ActMotdCollect(HProfile news, uint32_t viewer, uint32_t unixTime, uint32_t minuteStamp) {
  std::vector<ActMotdEntry> out;
  if (news) {
    HProfSectionEnum sections = ProfileEnumSections(news);
    while (const wchar* name = ProfileNextSection(sections)) {
      if (StrCmpIW(name, u"ChatFilter") == 0) continue;
      uint32_t exact = 0, partial = 0;
      // A section with an unknown flag is left out rather than shown to everybody; the partial
      // flags are parsed only once the exact ones are good.
      if (!ActMotdParseFlags(MotdValue(news, name, u"exact").c_str(), &exact) ||
          !ActMotdParseFlags(MotdValue(news, name, u"partial").c_str(), &partial) ||
          !ActMotdMatch(viewer, exact, partial))
        continue;
      out.push_back({MotdValue(news, name, u"header"), MotdValue(news, name, u"text"), ACT_MOTD_LITERAL,
                     ACT_MOTD_LITERAL, false});
    }
    HandleClose(sections);
  }
  for (const auto& [header, body] : ActMotdCalendar(unixTime)) out.push_back({{}, {}, header, body, false});
  // Shared by both lookups, which fill it only when they return true.
  uint32_t pair[2];
  if (ActMotdRotationA(ConstWeeklyRotationAAt(minuteStamp), pair)) out.push_back({{}, {}, pair[0], pair[1], false});
  if (ActMotdRotationB(ConstWeeklyRotationBAt(minuteStamp), pair)) out.push_back({{}, {}, pair[0], pair[1], false});
  // Set after everything is gathered, so the top row opens whichever source it came from.
  if (!out.empty()) out.front().first = true;
  return out;
}

void ActMotdLoad(FrId view) {
  FrFadeTo(view, 0, 1, 0, kMotdFadeSeconds);
  int32_t region = -1;
  // The view stays faded out while the region is unknown; OnNetEvent calls this function again
  // when it arrives.
  if (MotdRegion(&region) != 0) {
    FrListen(view, FR_BCAST_POSTED);
    return;
  }
  const uint32_t viewer = ActMotdViewerMask(UiLangGetEffective(UI_LANG_TEXT), region);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(ACT_MOTD_FILE_ID, name);
  HProfile news = ProfileCreate();
  // A failed read is not fatal: the calendar and the rotations are still shown.
  const bool read = ProfileLoad(news, name) != 0;
  const FrId list = FrGetChild(view, kMotdChildList);
  CtlViewCreateContent(list, 0, CtlFrameListProc, 0);
  const FrId content = CtlViewGetContent(list);
  const std::vector<ActMotdEntry> entries =
      ActMotdCollect(read ? news : nullptr, viewer, TimeGetUnixTime(), TimeGetMinuteStamp());
  // The entries own their strings, so the profile can be closed before the rows are made.
  HandleClose(news);
  // Rows get the address of their entry, which is valid only until this function returns; a row
  // must take what it needs while it is created.
  for (size_t i = 0; i < entries.size(); ++i)
    CtlFrameListAddFrame(content, 0, int32_t(i), ActMotdEntryProc, reinterpret_cast<uintptr_t>(&entries[i]));
  // With nothing to show, the view stays invisible.
  if (entries.empty()) return;
  FrFadeTo(view, 0, 0, 1, kMotdFadeSeconds);
}

// Takes effect at the next load; null goes back to GcGetAuthRegion.
void ActMotdSetRegionSource(ActMotdRegionFn fn) { s_motdRegionFn = fn; }

uint32_t ActMotdProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActMotdObj>(msg, p1, p2);
}
uint32_t ActMotdEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActMotdEntryObj>(msg, p1, p2);
}
