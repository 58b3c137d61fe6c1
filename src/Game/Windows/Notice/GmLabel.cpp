// Screen title labels: a two-line caption centred over the game view that
// fades in line by line, holds and fades out by itself. Showing one first
// fades out every label still listed, so at most the newest is on screen.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Builds caption frames that run themselves on timers, and picks the caption for a map's name.
// Both public ways in fill a GmLabelRec and go through ShowLabel, which fades the listed labels
// before creating the new one. The new frame enters the shared list on attach, makes its two lines
// invisible, and then moves through title, subtitle and fade-out by its timers. The list is sorted
// by frame id and is changed by attach, detach and the fade of all labels.
constexpr uint32_t kGmLabelClassStyle = 0x80;
constexpr uint32_t kGmLabelMsgColour = 74;
constexpr uint32_t kGmLabelStyleMarked = 8, kGmLabelStylePlain = 9;
constexpr uint32_t kGmLabelGuildText = 510, kGmLabelMemberText = 33061;
constexpr float kGmLabelFadeAllSeconds = 1;
constexpr float kGmLabelMapDelay = 3, kGmLabelMapHold = 6, kGmLabelFade = 2, kGmLabelDefaultHold = 4;

// The live labels by frame id; reserved in steps of 64 as the list grows.
std::vector<FrId>& Labels() {
  static std::vector<FrId> labels;
  return labels;
}

void ListInsert(FrId frame) {
  auto& list = Labels();
  // Reserving comes before the search, since growing the vector would invalidate the position that
  // lower_bound returns.
  if (list.size() == list.capacity()) list.reserve(list.size() + 64);
  list.insert(std::lower_bound(list.begin(), list.end(), frame), frame);
}

void ListRemove(FrId frame) {
  auto& list = Labels();
  const auto at = std::lower_bound(list.begin(), list.end(), frame);
  // lower_bound gives the first id not below the frame, which may be another label's. A label that
  // GmLabelFadeAllOwn already dropped from the list is simply not found when it detaches.
  if (at != list.end() && *at == frame) list.erase(at);
}

class GmLabel : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
    *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= kGmLabelClassStyle;
    return 0;
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmLabelRec*>(CtlCreationDatum(p));
    // A title is required. GmLabelCreateOwn turns away captions without one before a frame exists.
    EDASSERTMSG(rec && rec->title, "GmLabel: a label without its record or title");
    FrSetMouseMask(frameId, 0, ~0u);
    ListInsert(frameId);
    Line(GM_LABEL_CHILD_TITLE, rec->title, GM_LABEL_TITLE_TEXT_STYLE, *rec);
    // A missing subtitle still gets its line, because OnLayout and OnTimer address both children
    // without checking for them.
    Line(GM_LABEL_CHILD_SUBTITLE, rec->subtitle ? rec->subtitle : TextFromId(TextIdEmpty), rec->subtitleStyle, *rec);
    // The record lives on the creator's stack, so hold and fade are copied here for the timers
    // that fire later.
    times_ = GmLabelTimesWord(rec->hold, rec->fade);
    FrSetTimer(frameId, GM_LABEL_TIMER_TITLE, std::isfinite(rec->delay) ? std::max(0.0f, rec->delay) : 0.0f);
  }

  void OnDetach() override { ListRemove(frameId); }

  void OnTimer(uintptr_t p) override {
    // Each timer fires once.
    const uint32_t id = reinterpret_cast<const FrTimerRec*>(p)->id;
    const float fade = float(times_ & 0xFFFF), hold = float(times_ >> 16);
    switch (id) {
      // Subtitle and fade-out are both timed from this moment, not from the end of the title's
      // fade-in. With delay 3, hold 6 and fade 2, the title starts at 3 s, the subtitle at 4 s and
      // the fade-out at 9 s, ending at 11 s.
      case GM_LABEL_TIMER_TITLE:
        FrFadeTo(FrGetChild(frameId, GM_LABEL_CHILD_TITLE), 0, 0, 1, fade);
        FrSetTimer(frameId, GM_LABEL_TIMER_SUBTITLE, 1);
        FrSetTimer(frameId, GM_LABEL_TIMER_FADE, hold);
        return;
      case GM_LABEL_TIMER_SUBTITLE:
        FrFadeTo(FrGetChild(frameId, GM_LABEL_CHILD_SUBTITLE), 0, 0, 1, fade);
        return;
      case GM_LABEL_TIMER_FADE:
        FrFadeTo(frameId, FR_FADE_RELEASE, 1, 0, fade);
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const FrId title = FrGetChild(frameId, GM_LABEL_CHILD_TITLE);
    const FrId subtitle = FrGetChild(frameId, GM_LABEL_CHILD_SUBTITLE);
    const Vec2 t = FrGetPreferredSize(title, Vec2{size[0], 0});
    const Vec2 s = FrGetPreferredSize(subtitle, Vec2{size[0], 0});
    // The subtitle below the title (y up), the pair centred.
    const float bottom = (size[1] - (s.y + GM_LABEL_LINE_GAP + t.y)) / 2;
    FrSetRect(subtitle, Vec2{(size[0] - s.x) / 2, bottom}, s);
    FrSetRect(title, Vec2{(size[0] - t.x) / 2, bottom + s.y + GM_LABEL_LINE_GAP}, t);
  }

 private:
  void Line(int32_t child, const wchar* text, uint32_t textStyle, const GmLabelRec& rec) {
    const FrId line = FrCreate(frameId, GM_LABEL_LINE_STYLE, child, CtlTextProc, reinterpret_cast<uintptr_t>(text),
                               nullptr);
    FrSetMouseMask(line, 0, ~0u);
    FrSetTextStyle(line, textStyle);
    // Lines start invisible; only the timers fade them in.
    FrSetOpacity(line, 0);
    if (rec.hasColour) FrSendMsg(line, kGmLabelMsgColour, rec.colour, 0);
  }

  uint32_t times_ = 0;
};

void ShowLabel(FrId parent, int32_t childId, const GmLabelRec& rec) {
  // Must come before the creation: the new label lists itself on attach and would otherwise be
  // faded with the old ones.
  GmLabelFadeAllOwn();
  FrCreate(parent, 0, childId, GmLabelProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
}

}  // namespace

uint32_t GmLabelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiCtlInstanceProc<GmLabel>(msg, p1, p2); }

// Packs two whole-second counts into one word, hold in the high 16 bits and fade in the low 16.
// Hold 6 and fade 2 give 0x00060002. Halves round up, values are limited to 0 to 65535, and a
// non-finite one counts as 0.
uint32_t GmLabelTimesWord(float hold, float fade) {
  const auto whole = [](float s) { return uint32_t(std::lround(std::isfinite(s) ? std::clamp(s, 0.0f, 65535.0f) : 0.0f)); };
  return whole(hold) << 16 | whole(fade);
}

uint32_t GmLabelListCount() { return uint32_t(Labels().size()); }
// The index follows frame id order, not age; an index past the end gives 0.
FrId GmLabelListAt(uint32_t index) { return index < Labels().size() ? Labels()[index] : 0; }

void GmLabelFadeAllOwn() {
  // The timers are killed first, or a pending one would start a line's fade-in or a second
  // fade-out during this fade. The list must not change while the loop walks it, as OnDetach
  // erases from the same vector.
  for (FrId label : Labels()) {
    for (uint32_t id : {GM_LABEL_TIMER_TITLE, GM_LABEL_TIMER_SUBTITLE, GM_LABEL_TIMER_FADE}) FrKillTimer(label, id);
    FrFadeTo(label, FR_FADE_RELEASE, 1, 0, kGmLabelFadeAllSeconds);
  }
  Labels().clear();
}

// Returns 0 for a type without a subtitle. The text for type 4 is a template that needs a guild's
// name and tag, so GmLabelShowMapNameOwn handles that type before it uses this id directly.
uint32_t GmLabelMapSubtitleId(uint32_t displayType) {
  switch (displayType) {
    case 0: return 819;
    case 1: case 12: case 15: return 23682;
    case 2: case 14: return 23681;
    case 4: return kGmLabelGuildText;
    case 5: case 6: return 31435;
    case 7: return 818;
    case 8: return 1213;
    case 9: return 820;
    case 10: return 32240;
    case 11: return 31434;
    case 13: return 32241;
    case 18: return 71287;
    case 19: return 77605;
    default: return 0;
  }
}

void GmLabelShowMapNameOwn(FrId view) {
  GmNoticePeers& peers = GmNoticePeersGet();
  const uint32_t map = peers.MapId();
  const ConstMissionRec* mission = peers.Mission(map);
  if (!mission) {
    GmNoticeLogOnce(GM_NOTICE_LABEL_MAP, "GmLabelShowMapName", "no such map, no title", map);
    return;
  }
  const uint32_t type = peers.DisplayType(map);
  // These types show their title whatever the instance type is; all others only when it is 0.
  const bool anyInstance = type == 2 || type == 14 || type == 18;
  if (map == GM_LABEL_NO_TITLE_MAP || (!anyInstance && peers.InstanceType() != 0)) return;
  GmLabelRec rec{};
  rec.title = TextFromId(mission->words[MISSION_W_NAME]);
  rec.subtitleStyle = kGmLabelStylePlain;
  const uint32_t subtitleId = GmLabelMapSubtitleId(type);
  if (type == 4) {
    // A hall the guild client does not know (yet) has no guild to name.
    if (const uint32_t guild = peers.HallGuild()) {
      rec.subtitle = TextFormatId(kGmLabelGuildText, 7, peers.GuildName(guild), 8, peers.GuildTag(guild), 0);
      rec.subtitleStyle = kGmLabelStyleMarked;
    } else {
      GmNoticeLogOnce(GM_NOTICE_LABEL_HALL, "GmLabelShowMapName", "a guild hall without its guild, no subtitle", map);
    }
  } else if (subtitleId) {
    rec.subtitle = TextFromId(subtitleId);
  }
  const wchar *name = nullptr, *tag = nullptr;
  // The entry's name and tag are appended to a subtitle chosen above, or stand alone when there is
  // none. The earlier subtitle text must still be valid here, after another TextFormatId call.
  if (mission->words[MISSION_W_FLAGS] && peers.MapEntry(map, &name, &tag)) {
    const wchar* entry = TextFormatId(kGmLabelGuildText, 7, name, 8, tag, 0);
    rec.subtitle = rec.subtitle ? TextFormatId(kGmLabelMemberText, 10, rec.subtitle, 11, entry, 0)
                                : TextFormatId(kGmLabelMemberText, 11, entry, 0);
    rec.subtitleStyle = kGmLabelStyleMarked;
  }
  rec.delay = kGmLabelMapDelay;
  rec.hold = kGmLabelMapHold;
  rec.fade = kGmLabelFade;
  ShowLabel(view, int32_t(GM_CHILD_TITLE_LABEL), rec);
}

void GmLabelCreateOwn(FrId parent, int32_t childId, const GmLabelCaption* caption) {
  EDASSERTMSG(caption, "GmLabelCreate: no caption");
  // Captions carry server texts: one without a title shows nothing.
  if (!caption->title) {
    GmNoticeLogOnce(GM_NOTICE_LABEL_TITLE, "GmLabelCreate", "a caption without a title, not shown", uint32_t(childId));
    return;
  }
  GmLabelRec rec{};
  rec.title = caption->title;
  rec.subtitle = caption->subtitle;
  // The marked style needs both the flag and a subtitle that is not empty.
  const bool marked = caption->subtitle && caption->subtitle[0] && caption->subtitleFlag;
  rec.subtitleStyle = marked ? kGmLabelStyleMarked : kGmLabelStylePlain;
  rec.hasColour = caption->colour != 0;  // 0 would be invisible: the style's own colour
  rec.colour = caption->colour;
  // The server's duration: one that is not a positive number holds the default.
  const float hold = caption->holdSeconds;
  // A hold of 0, a negative one or NaN becomes 4 seconds, so a bad duration still leaves the
  // caption readable.
  rec.hold = std::isfinite(hold) && hold > 0 ? hold : kGmLabelDefaultHold;
  rec.fade = kGmLabelFade;
  ShowLabel(parent, childId, rec);
}
