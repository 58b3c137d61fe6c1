// The chat window's log: one line control per chat line in a frame list
// inside a scroll view, at most 512, the oldest recycled in place for each
// new line once the bound is reached (no frame made or destroyed then).
// Lines come from the chat client's history when the log is made and from
// the chat events afterwards. Collapsed, the log takes no input, follows the
// newest line and lets each line fade out 18.5 s after it came; expanded, it
// takes input, shows its scroll bar and every line opaque.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Game/Windows/Chat/GmChatLogLineApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Keeps a bounded list of line controls in step with the chat client's history, the chat events
// and the preferences. History lines enter already expired and transparent, event lines opaque and
// fresh; both go through AddLine, which makes or recycles a control and starts its timer. The
// timer's notification comes back through the list to Expire, which fades the line unless the log
// is expanded. The flag expanded_ steers scrolling, fading and visibility, while each line carries
// its channel as its application value and answers for its own expiry.
constexpr uint32_t kGmChatLogMsgState = 70;
constexpr uint32_t kGmChatLogNotifyName = 6;
constexpr uint32_t kGmChatLogMaskInput = FrMaskLeft | FrMaskHover, kGmChatLogMaskOff = FrMaskDrop | FrMaskWheel;
constexpr float kGmChatLogContentInset = 12;
constexpr uint32_t kGmChatLogPrefFiltersFirst = 4, kGmChatLogPrefFiltersLast = 10, kGmChatLogPrefTimeStamps = 86;
constexpr uint32_t kGmChatLogLabelGrowth = 128;
constexpr uint32_t kGmChatLogChannelTeam = 1, kGmChatLogChannelObserver = 11;

// The position that shows the end of a bar's range.
int32_t GmChatLogEndPos(const CtlScrollState& s) { return s.maximum - int32_t(s.page) + 1; }

class GmChatLogObj : public UiCtlInstance {
 public:
  // The order counts: AddLine needs the view and its list, and it takes the history before the log
  // listens for events, so the backlog stands ahead of new lines. The mouse mask is cleared
  // because the log starts collapsed.
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    const FrId view = FrCreate(frameId, GM_CHAT_LOG_VIEW_STYLE, 0, UiCtlViewProc, 0, nullptr);
    CtlViewCreateContent(view, 0, CtlFrameListProc, 0);
    FrAddHandler(CtlViewGetContent(view), GmChatLogContentProc, 0);
    uint32_t cursor = 0, channel = 0;
    uint64_t time = 0;
    while (const wchar* text = CtChatLogGetEntry(&cursor, &channel, &time)) AddLine(channel, text, time, true);
    AskLabels();
    for (uint32_t number : {uint32_t(FR_BCAST_FONT_SET), GameEvtCommText::kNumber, GameEvtCharChatAgent::kNumber,
                            GameEvtCharChatNamed::kNumber, GameEvtCharChatPlayer::kNumber,
                            GameEvtUiChatFilterChanged::kNumber, PR_MSG_BOOL_CHANGED})
      FrListen(frameId, number);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (const FrId view = View(); view && size) FrSetRect(view, Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  // Requests both labels again; they come back through OnDecodedText, which also has the lines
  // converted anew.
  void OnFontsChanged(uintptr_t) override { AskLabels(); }

  void OnDecodedText(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p);
    if (!rec) return;
    EDASSERTMSG(rec->key <= 1, "GmChatLog.cpp: a label index above 1");
    // The key indexes labels_, which has two entries, so a higher one must not get past here.
    if (rec->key > 1) return;
    Array<wchar>& label = labels_[rec->key];
    label.SetCount(0);
    if (rec->text) label.Append(rec->text, uint32_t(std::char_traits<char16_t>::length(rec->text)));
    // Lines ask for the labels through LineNotify, so text converted with the old label has to be
    // made again.
    ForEachLine([](FrId line) { FrSendMsg(line, GM_CHAT_LINE_MSG_CONVERT, 0, 0); });
  }

  // A line's shown time ran out (its own timer: one a line, so that the
  // restart of a recycled line's finds it at once).
  void Expire(FrId line) {
    if (!line) return;
    // Recorded even while expanded, where nothing fades: SetState reads it on the next collapse
    // and hides the line.
    FrSendMsg(line, GM_CHAT_LINE_MSG_SET_EXPIRED, 1, 0);
    if (expanded_) return;
    // A line already partly faded takes proportionally less; a transparent one none.
    const float opacity = FrGetOpacity(line);
    // At opacity 0.4 the fade takes 2.5 * 0.4 = 1 second, the same pace as a full one. History
    // lines start at 0 and need none.
    if (opacity > 0) FrFadeTo(line, 0, opacity, 0, GM_CHAT_LOG_FADE_SECONDS * opacity);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != 0) return;
    if (n->code == CTL_NOTIFY_FLIST_ITEM) {
      if (const auto* inner = reinterpret_cast<const FrNotifyRec*>(n->p1)) LineNotify(*inner);
    } else if (n->code == CTL_NOTIFY_VIEW_CONTENT_SIZE) {
      const auto* size = reinterpret_cast<const CtlViewSizeRec*>(n->p1);
      // Follows the end only if the old position was there, or if there was no page yet. With an
      // old maximum of 499 and page 100, position 400 is the end, and a new maximum of 519 moves
      // it to 420; at 399 the reader has scrolled back and is left alone.
      if (size && (!size->oldV.page || size->oldV.position >= GmChatLogEndPos(size->oldV)))
        CtlViewSetScrollPosV(View(), GmChatLogEndPos(size->newV));
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case kGmChatLogMsgState: SetState(p != 0); return 0;
      case GameEvtUiChatFilterChanged::kNumber:
        ForEachLine([](FrId line) { FrSendMsg(line, GM_CHAT_LINE_MSG_CONVERT, 0, 0); });
        return 0;
      case PR_MSG_BOOL_CHANGED: PreferenceChanged(uint32_t(p)); return 0;
      default: break;
    }
    uint32_t channel = 0;
    // Whatever is not handled above is tried as a chat event; null means no line. Event lines are
    // stamped with the time of arrival.
    if (const wchar* text = GmChatLogEventText(message, p, &channel)) AddLine(channel, text, TimeGetFileTime(), false);
    return 0;
  }

 private:
  FrId View() const { return FrGetChild(frameId, 0); }
  FrId List() const { return CtlViewGetContent(View()); }

  // Every line control, first (oldest) to last.
  template <class F>
  void ForEachLine(F f) const {
    // Each step continues from the id of the current line, so the callback must not move lines
    // within the list.
    const FrId list = List();
    int32_t id = 0;
    for (FrId line = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); line;
         line = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id))
      f(line);
  }
  std::vector<FrId> Lines() const {
    std::vector<FrId> lines;
    lines.reserve(lineCount_);
    ForEachLine([&lines](FrId line) { lines.push_back(line); });
    return lines;
  }

  void AskLabels() {
    FrSetText(frameId, TextFromId(GM_CHAT_LOG_TEXT_EQUIPMENT), 1);
    FrSetText(frameId, TextFromId(GM_CHAT_LOG_TEXT_SKILLS), 0);
  }

  // Visible takes three things: the caller counts the line, it has text, and its channel is not
  // filtered. The channel is read from the application value, which must therefore be set before
  // this is asked.
  static bool Shown(FrId line, bool counted) {
    return counted && FrSendMsg(line, GM_CHAT_LINE_MSG_HAS_TEXT, 0, 0) != 0 &&
           !CtChatLogChannelHidden(FrGetAppValue(line));
  }

  void AddLine(uint32_t channel, const wchar* text, uint64_t time, bool fromHistory) {
    const FrId list = List();
    FrId line = 0;
    int32_t id = 0;
    EDASSERTMSG(lineCount_ <= GM_CHAT_LOG_LINES, "GmChatLog.cpp: more than 512 line controls");
    if (lineCount_ < GM_CHAT_LOG_LINES) {
      // Ids run from 0 to 511 and stay with their control when it is recycled, so they are unique
      // but stop telling the order once the first line has moved to the back.
      id = int32_t(lineCount_);
      line = CtlFrameListAddFrame(list, 0, id, GmChatLogLineProc, 0);
      FrSetMouseMask(line, 0, ~0u);
      ++lineCount_;
    } else {
      // The first item is the oldest, since new lines are added and recycled ones moved at the
      // back.
      line = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id);
      EDASSERTMSG(line, "GmChatLog.cpp: no line to recycle");
      if (!line) return;
      if (expanded_ && FrIsVisible(line)) {
        // The lines in view stay where they are while the oldest leaves the top.
        const CtlScrollState s = CtlViewGetScrollV(View());
        if (s.position < GmChatLogEndPos(s)) {
          Vec2 size{0, 0};
          FrGetGeometry(line, nullptr, &size, nullptr, nullptr);
          CtlViewSetScrollPosV(View(), s.position - int32_t(std::lround(size.y)));
        }
      }
      CtlFrameListMoveItem(list, id, CTL_FLIST_BACK, 0);
    }
    // Uses the argument, because a recycled control still carries its former channel. It comes
    // before the content since a line that reports itself empty while taking it is hidden by
    // LineNotify, and a later show would undo that.
    FrShow(line, !CtChatLogChannelHidden(channel));
    const GmChatLineInfo info{text, channel, time};
    FrSendMsg(line, GM_CHAT_LINE_MSG_CONTENT, reinterpret_cast<uintptr_t>(&info), 0);
    // Set both ways, since a recycled control may still be marked expired from its former line.
    FrSendMsg(line, GM_CHAT_LINE_MSG_SET_EXPIRED, fromHistory ? 1 : 0, 0);
    FrSetOpacity(line, fromHistory ? 0.0f : 1.0f);
    // Collapsed, there is no reader's position to keep, so the view goes to the newest line each
    // time.
    if (!expanded_) CtlViewSetScrollPosV(View(), CtlViewGetScrollV(View()).maximum);
    FrSetAppValue(line, channel);
    // A recycled line's timer starts again rather than running twice.
    FrKillTimer(line, 0);
    FrSetTimer(line, 0, GM_CHAT_LOG_SHOWN_SECONDS);
  }

  void SetState(bool expanded) {
    expanded_ = expanded;
    const FrId view = View();
    // Both frames are switched, as the list inside the view takes input of its own.
    for (const FrId f : {view, List()}) {
      if (expanded)
        FrSetMouseMask(f, kGmChatLogMaskInput, kGmChatLogMaskOff);
      else
        FrSetMouseMask(f, 0, ~0u);
    }
    FrSendMsg(view, CTL_VIEW_MSG_SHOW_BARS, expanded ? 1 : 0, 0);
    ForEachLine([expanded](FrId line) {
      // Expanding shows expired lines again at full opacity. Collapsing hides them at once,
      // without a fade, while younger lines stay and fade when their timers end.
      bool counted = true;
      if (expanded)
        FrSetOpacity(line, 1);
      else
        counted = FrSendMsg(line, GM_CHAT_LINE_MSG_EXPIRED, 0, 0) == 0;
      FrShow(line, Shown(line, counted));
    });
  }

  void PreferenceChanged(uint32_t id) {
    // Ids 4 to 10, both included, are filters. Every line is made opaque and judged by text and
    // channel alone; expiry does not count here.
    if (id >= kGmChatLogPrefFiltersFirst && id <= kGmChatLogPrefFiltersLast) {
      ForEachLine([](FrId line) {
        FrSetOpacity(line, 1);
        FrShow(line, Shown(line, true));
      });
      return;
    }
    if (id != kGmChatLogPrefTimeStamps) return;
    // The history's newest lines go to the newest line controls, in order:
    // when the log shows exactly the history's lines this pairs each line
    // with its own entry, and when they differ no line is named that the
    // list does not hold.
    struct Entry {
      const wchar* text;
      uint32_t channel;
      uint64_t time;
    };
    // Collected in full first, because pairing from the newest end needs the total count.
    std::vector<Entry> history;
    uint32_t cursor = 0, channel = 0;
    uint64_t time = 0;
    while (const wchar* text = CtChatLogGetEntry(&cursor, &channel, &time)) history.push_back({text, channel, time});
    const std::vector<FrId> lines = Lines();
    const size_t n = std::min(history.size(), lines.size());
    for (size_t k = 0; k < n; ++k) {
      const Entry& e = history[history.size() - n + k];
      const FrId line = lines[lines.size() - n + k];
      const GmChatLineInfo info{e.text, e.channel, e.time};
      FrSendMsg(line, GM_CHAT_LINE_MSG_CONTENT, reinterpret_cast<uintptr_t>(&info), 0);
      FrSetAppValue(line, e.channel);
      // Expanded, the expiry is not asked for; collapsed, an expired line stays hidden.
      const bool counted = expanded_ || FrSendMsg(line, GM_CHAT_LINE_MSG_EXPIRED, 0, 0) == 0;
      FrShow(line, Shown(line, counted));
    }
  }

  void LineNotify(const FrNotifyRec& inner) {
    switch (inner.code) {
      case GM_CHAT_LINE_NOTIFY_PREFIX: {
        auto* out = reinterpret_cast<Array<wchar>*>(inner.p2);
        EDASSERTMSG(inner.p1 <= 1, "GmChatLog.cpp: a link kind above 1");
        EDASSERTMSG(out, "GmChatLog.cpp: a label request without a string");
        if (!out || inner.p1 > 1) return;
        const Array<wchar>& label = labels_[inner.p1];
        // The caller's array is replaced, not extended. The stored label has no terminator, so one
        // is added, and a label not yet decoded gives an empty string.
        out->SetCount(0);
        if (!label.IsEmpty()) out->Append(label.Data(), label.Count());
        out->Add(0);
        return;
      }
      case GM_CHAT_LINE_NOTIFY_NAME:
        FrNotifyParent(frameId, kGmChatLogNotifyName, inner.p1, 0);
        return;
      case GM_CHAT_LINE_NOTIFY_SHOWN:
        Expire(inner.frameId);
        return;
      case GM_CHAT_LINE_NOTIFY_EMPTY:
        // The notification carries a pointer to the item's id, not the frame, so the line is
        // looked up in the list.
        if (const auto* id = reinterpret_cast<const int32_t*>(inner.p1))
          if (const FrId line = CtlFrameListGetItem(List(), *id)) FrShow(line, 0);
        return;
      default:
        return;
    }
  }

  // Counts controls, not chat lines: it rises to 512 and stays there while recycling goes on.
  uint32_t lineCount_ = 0;
  bool expanded_ = false;
  Array<wchar> labels_[2] = {Array<wchar>(kGmChatLogLabelGrowth), Array<wchar>(kGmChatLogLabelGrowth)};
};

}  // namespace

FrId GmChatLogView(FrId log) { return log ? FrGetChild(log, 0) : 0; }
FrId GmChatLogList(FrId log) {
  const FrId view = GmChatLogView(log);
  return view ? CtlViewGetContent(view) : 0;
}

// Writes the channel only when a line results, so callers must not read it after null. Events on
// the unlogged channel or without text give no line. In the format calls each value follows its
// argument code, and a 0 closes the list.
const wchar* GmChatLogEventText(uint32_t event, uintptr_t record, uint32_t* channel) {
  switch (event) {
    case GameEvtCommText::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCommText>(record);
      if (!rec || !rec->text || rec->channel == CT_CHANNEL_UNLOGGED) return nullptr;
      *channel = rec->channel;
      // Shown as it came; a text that is no encoded string shows as plain text.
      return TextEncodedOrLiteral(rec->text);
    }
    case GameEvtCharChatAgent::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharChatAgent>(record);
      if (!rec || !rec->text || rec->channel == CT_CHANNEL_UNLOGGED) return nullptr;
      *channel = rec->channel;
      return TextFormatId(GM_CHAT_LOG_TEXT_LINE, 10, TextEncodedOrLiteral(rec->tag), 11,
                          TextEncodedOrLiteral(rec->text), 0);
    }
    case GameEvtCharChatNamed::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharChatNamed>(record);
      if (!rec || !rec->text || rec->channel == CT_CHANNEL_UNLOGGED) return nullptr;
      *channel = rec->channel;
      // The sender goes in as received under code 7. With a tag, sender and tag are first composed
      // into one encoded string, which then takes the place of the name under code 10.
      const wchar* sender = rec->sender ? rec->sender : u"";
      const wchar* message = TextEncodedOrLiteral(rec->text);
      if (rec->tag && rec->tag[0])
        return TextFormatId(GM_CHAT_LOG_TEXT_LINE, 10,
                            TextFormatId(GM_CHAT_LOG_TEXT_SUFFIXED, 7, sender, 8, rec->tag, 0), 11, message, 0);
      return TextFormatId(GM_CHAT_LOG_TEXT_LINE, 7, sender, 11, message, 0);
    }
    case GameEvtCharChatPlayer::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharChatPlayer>(record);
      if (!rec || !rec->text || rec->channel == CT_CHANNEL_UNLOGGED) return nullptr;
      *channel = rec->channel;
      uint32_t id = GM_CHAT_LOG_TEXT_LINE;
      // Channel 11 without mission flag 4 keeps the ordinary line form.
      if (rec->channel == kGmChatLogChannelObserver && MsCliTestMissionFlag4())
        id = GM_CHAT_LOG_TEXT_OBSERVER;
      else if (rec->channel == kGmChatLogChannelTeam)
        id = GM_CHAT_LOG_TEXT_TEAM;
      return TextFormatId(id, 10, TextEncodedOrLiteral(ChCliGetCharNameText(rec->player)), 11,
                          TextEncodedOrLiteral(rec->text), 0);
    }
    default:
      return nullptr;
  }
}

uint32_t GmChatLogProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmChatLogObj>(msg, p1, p2);
}

uint32_t GmChatLogContentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_MARGINS) return FrCallNextProc(msg, p1, p2);
  // Left inset first, then zero for the other three sides. The message is answered here and not
  // passed on, so no later handler changes the margins.
  if (auto* m = reinterpret_cast<float*>(p2)) m[0] = kGmChatLogContentInset, m[1] = m[2] = m[3] = 0;
  return 0;
}
