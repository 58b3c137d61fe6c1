// One row of the chat log: the composed line in a marked-up text control,
// with its time stamp and channel colours. Each time the control is about to
// convert the text, the message part is rewritten as counted literal runs
// ("<quote=N>"), so that no character a sender typed becomes mark-up; only
// template links "[label;code]" whose code decodes become links. The chat
// filter sees text only, never the tags around it: censoring writes '-' over
// a match, and a censor word such as "quote" must not break a tag.
#include "Base/rtl/AssertApi.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Chat/CtFilterApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Game/Windows/Chat/GmChatLogLineApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGmChatLineTextStyle = 0x8200;
constexpr uint32_t kGmChatLineMsgPrepare = 78, kGmChatLineMsgFlags = 79, kGmChatLineMsgLinkStyle = 75,
                   kGmChatLineMsgHoverColour = 76, kGmChatLineMsgTextColour = 74, kGmChatLineMsgAccentColour = 77;
constexpr uint32_t kGmChatLineFlags = 24, kGmChatLineLinkStyle = 24, kGmChatLineHoverColour = 0xFFFF0000;
constexpr uint32_t kGmChatLinePrefTimeStamps = 86;
constexpr uint32_t kGmChatLineTextEmpty = 1, kGmChatLineTextStamp = 100270, kGmChatLineTextLiteral = 8,
                   kGmChatLineTextChannel13 = 57736;
// The time stamp's colour (white at opacity 200), as the stamp's text writes it.
constexpr const wchar* kGmChatLineStampColour = u"3372220415";
constexpr uint32_t kGmChatLineChannelMarked = 13;
constexpr uint32_t kGmChatLineNameChars = 256, kGmChatLineWordChars = 21;
constexpr uint32_t kGmChatLineKindNone = 2;
constexpr char16_t kGmChatLineQuote[] = u"<quote>";
constexpr size_t kGmChatLineQuoteLength = 7;

uint32_t GmChatLineArgb(const uint8_t rgba[4]) {
  return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

// Appends the decimal digits of n.
void GmChatLineAppendNumber(std::u16string* out, uint64_t n) {
  char16_t digits[20];
  size_t k = 0;
  do {
    digits[k++] = char16_t(u'0' + n % 10);
    n /= 10;
  } while (n);
  while (k) out->push_back(digits[--k]);
}

// Filters `n` characters of `s` from `from` in place; false when the filter
// suppressed them. The filter never lengthens a text; one that comes back
// shorter counts as suppressed, so that no count around it goes wrong. The
// run is ended for the filter by a terminator set over the character after
// it for the call (no copy): a suppressed run leaves the text to be dropped.
bool GmChatLineFilterRun(std::u16string* s, size_t from, size_t n, uint32_t level) {
  if (!n) return true;
  const size_t end = from + n;
  const char16_t after = end < s->size() ? (*s)[end] : u'\0';
  if (after) (*s)[end] = 0;
  char16_t* run = s->data() + from;
  CtFilterText(run, level);
  const size_t kept = std::char_traits<char16_t>::length(run);
  if (after) (*s)[end] = after;
  return kept == n;
}

// Filters the text between the tags of `s` (the part before the message):
// a "<quote=N>" tag's N characters are text whatever they hold.
bool GmChatLineFilterOutsideTags(std::u16string* s, uint32_t level) {
  size_t i = 0;
  const size_t end = s->size();
  while (i < end) {
    if ((*s)[i] != u'<') {
      const size_t next = std::min(s->find(u'<', i), end);
      if (!GmChatLineFilterRun(s, i, next - i, level)) return false;
      i = next;
      continue;
    }
    const size_t close = s->find(u'>', i);
    if (close == std::u16string::npos) return true;  // an unended tag: nothing after it is text
    if (s->compare(i, 7, u"<quote=") == 0) {
      uint64_t n = 0;
      size_t d = i + 7;
      for (; d < close && (*s)[d] >= u'0' && (*s)[d] <= u'9' && n <= end; ++d) n = n * 10 + ((*s)[d] - u'0');
      i = close + 1;
      if (d == close) {
        const size_t count = size_t(std::min<uint64_t>(n, end - i));
        if (!GmChatLineFilterRun(s, i, count, level)) return false;
        i += count;
      }
      continue;
    }
    i = close + 1;
  }
  return true;
}

// Appends "<quote=N>" and the n characters of `run`.
void GmChatLineAppendRun(std::u16string* out, const char16_t* run, size_t n) {
  *out += u"<quote=";
  GmChatLineAppendNumber(out, n);
  out->push_back(u'>');
  out->append(run, n);
}

// Appends "<quote=N>" and the run, then filters the run where it now stands;
// false when the filter suppressed it.
bool GmChatLineAppendFilteredRun(std::u16string* out, const char16_t* run, size_t n, uint32_t level) {
  GmChatLineAppendRun(out, run, n);
  return GmChatLineFilterRun(out, out->size() - n, n, level);
}

class GmChatLogLineObj : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId text = FrCreate(frameId, kGmChatLineTextStyle, 0, CtlTextMlProc, 0, nullptr);
    FrSetMouseMask(text, 0, ~0u);
    FrSendMsg(text, kGmChatLineMsgPrepare, 1, 0);
    FrSendMsg(text, kGmChatLineMsgFlags, kGmChatLineFlags, 0);
    FrSendMsg(text, kGmChatLineMsgLinkStyle, kGmChatLineLinkStyle, 0);
    FrSendMsg(text, kGmChatLineMsgHoverColour, kGmChatLineHoverColour, 0);
    FrListen(frameId, FR_BCAST_FONT_SET);
  }

  void OnMargins(uintptr_t r) override {
    auto* m = reinterpret_cast<float*>(r);
    m[0] = 0, m[1] = GmChatLanguageLineGap(TextGetLanguage()), m[2] = 0, m[3] = 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (const FrId text = Text()) FrSetRect(text, Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (const FrId text = Text()) *rec->answer = FrGetPreferredSize(text, Vec2{rec->availWidth, rec->availHeight});
  }

  // The parent's timer of the line's shown time, set on the line.
  void OnTimer(uintptr_t) override { FrNotifyParent(frameId, GM_CHAT_LINE_NOTIFY_SHOWN, 0, 0); }

  void OnFontsChanged(uintptr_t) override {
    FrRequestLayout(frameId);
    FrRefreshPlacement(frameId);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != 0) return;
    if (n->code == CTL_NOTIFY_MARKUP_LINK_CLICKED)
      Clicked(uint32_t(n->p1), n->p2 != 0);
    else if (n->code == CTL_NOTIFY_MARKUP_BEFORE_SHOW)
      Prepare(reinterpret_cast<Array<wchar>*>(n->p2));
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_CHAT_LINE_MSG_CONVERT:
        if (const FrId text = Text()) FrSendMsg(text, GM_CHAT_LINE_MSG_CONVERT, 0, 0);
        return 0;
      case GM_CHAT_LINE_MSG_EXPIRED: return expired_;
      case GM_CHAT_LINE_MSG_SET_EXPIRED: expired_ = uint32_t(p); return 0;
      case GM_CHAT_LINE_MSG_CONTENT: SetContent(reinterpret_cast<const GmChatLineInfo*>(p)); return 0;
      case GM_CHAT_LINE_MSG_HAS_TEXT: return empty_ ? 0 : 1;
      default: return 0;
    }
  }

 private:
  FrId Text() const { return FrGetChild(frameId, 0); }

  void SetContent(const GmChatLineInfo* info) {
    EDASSERTMSG(info && info->text, "GmChatLogLine: content without its record");
    if (!info || !info->text) return;
    empty_ = 0;
    const wchar* text = nullptr;
    if (PrGetBool(kGmChatLinePrefTimeStamps)) {
      text = TextFormatId(kGmChatLineTextStamp, 7, kGmChatLineStampColour, 11,
                          ConstFormatTime(OsTimeFormatFlags(), info->time), 0);
      text = TextAppendIdFormat(text, kGmChatLineTextLiteral, 7, u" ", 0);
    } else {
      text = TextFromId(kGmChatLineTextEmpty);
    }
    if (info->channel == kGmChatLineChannelMarked) text = TextAppendId(text, kGmChatLineTextChannel13);
    text = TextConcat(text, info->text);
    channel_ = info->channel;
    const FrId child = Text();
    uint8_t colour[4];
    FrSendMsg(child, kGmChatLineMsgAccentColour, GmChatLineArgb(GmChatChannelAltColor(channel_, colour)), 0);
    FrSendMsg(child, kGmChatLineMsgTextColour, GmChatLineArgb(GmChatChannelColor(channel_, colour)), 0);
    CtlTextMlSetText(child, text);
  }

  static void AskPrefix(uintptr_t context, uint32_t kind, std::u16string* prefix) {
    const FrId frame = FrId(context);
    Array<wchar> answer(16);
    answer.Add(0);
    FrNotifyParent(frame, GM_CHAT_LINE_NOTIFY_PREFIX, kind, reinterpret_cast<uintptr_t>(&answer));
    EDASSERTMSG(!answer.IsEmpty() && answer.Last() == 0, "GmChatLogLine: a label prefix without its terminator");
    if (!answer.IsEmpty()) *prefix = std::u16string(answer.Data());
  }

  void Prepare(Array<wchar>* shown) {
    if (!shown) return;
    std::u16string& text = prepared_;
    text.clear();
    if (!shown->IsEmpty()) text.append(shown->Data(), std::char_traits<char16_t>::length(shown->Data()));
    links_.clear();
    GmChatLogLineSplitParagraphs(&text, channel_);
    GmChatLogLineQuoteText(&text, channel_, PrChatFilterLevel(), &links_, AskPrefix, uintptr_t(frameId));
    shown->SetCount(0);
    shown->Append(text.data(), uint32_t(text.size()));
    shown->Add(0);
    if (!text.empty()) return;
    empty_ = 1;
    const int32_t id = FrGetChildId(frameId);
    FrNotifyParent(frameId, GM_CHAT_LINE_NOTIFY_EMPTY, reinterpret_cast<uintptr_t>(&id), 0);
  }

  void Clicked(uint32_t number, bool doubleClick) {
    if (number == 1) {
      wchar name[kGmChatLineNameChars] = {};
      CtlTextMlGetLinkText(Text(), 1, name, kGmChatLineNameChars);
      if (!doubleClick) {
        FrNotifyParent(frameId, GM_CHAT_LINE_NOTIFY_NAME, reinterpret_cast<uintptr_t>(name), 0);
        return;
      }
      wchar words[kGmChatLineWordChars] = {};
      CtCopyLeadingWords(words, name, kGmChatLineWordChars);
      const uint32_t player = words[0] ? ChCliFindPlayerByName(words) : 0;
      const uint32_t agent = player ? ChCliGetPlayerAgent(player) : 0;
      if (!agent || !AvViewedAgentFlag(agent)) return;
      FrSetFocus(0);
      AvTargetSet(agent);
      return;
    }
    // Copies first: a listener may convert the line again, which rebuilds the records.
    std::vector<GmChatLink> chosen;
    for (const GmChatLink& link : links_)
      if (link.number == number) chosen.push_back(link);
    for (const GmChatLink& link : chosen) {
      EDASSERTMSG(link.kind <= 1, "GmChatLogLine: a link of no template kind");
      GameEvtGmTemplateCodeRec rec{0, link.kind, link.code.c_str(), link.label.c_str()};
      GameEvtSend<GameEvtGmTemplateCode>(&rec);
    }
  }

  uint32_t channel_ = GM_CHAT_LINE_NO_LINKS_A;
  uint32_t expired_ = 0;
  uint32_t empty_ = 0;
  std::vector<GmChatLink> links_;
  std::u16string prepared_;  // the preparation's text, its room kept from line to line
};

}  // namespace

void GmChatLogLineSplitParagraphs(std::u16string* text, uint32_t channel) {
  const size_t quote = text->find(kGmChatLineQuote);
  if (quote == std::u16string::npos) return;
  size_t rest = quote + kGmChatLineQuoteLength;
  if (channel != GM_CHAT_LINE_PARAGRAPHS) {
    // Nothing to split: the text stays as it is, less a "<quote>" that ends it.
    if (rest >= text->size()) text->resize(quote);
    return;
  }
  std::u16string out = text->substr(0, quote);
  for (;;) {
    const size_t lt = text->find(u'<', rest);
    if (lt == std::u16string::npos || text->compare(lt, 3, u"<p>") != 0) break;
    GmChatLineAppendRun(&out, text->data() + rest, lt - rest);
    rest = lt + 3;
  }
  if (rest < text->size()) out += kGmChatLineQuote + text->substr(rest);
  *text = std::move(out);
}

bool GmChatLogLineQuoteText(std::u16string* text, uint32_t channel, uint32_t filterLevel,
                            std::vector<GmChatLink>* links, GmChatPrefixFn prefix, uintptr_t context) {
  links->clear();
  const std::u16string& s = *text;
  const size_t quote = s.find(kGmChatLineQuote);
  if (quote == std::u16string::npos) return true;
  std::u16string out;
  // The tags a link adds, with room to spare, so that the text grows once.
  out.reserve(s.size() + 128);
  out.assign(s, 0, quote);
  bool kept = GmChatLineFilterOutsideTags(&out, filterLevel);
  size_t pos = quote + kGmChatLineQuoteLength;
  uint32_t number = 2;
  const bool linksAllowed = channel != GM_CHAT_LINE_NO_LINKS_A && channel != GM_CHAT_LINE_NO_LINKS_B;
  std::u16string labelPrefix;
  while (kept && linksAllowed) {
    const size_t open = s.find(u'[', pos);
    if (open == std::u16string::npos) break;
    const size_t semi = s.find(u';', open + 1);
    if (semi == std::u16string::npos || semi == open + 1) break;
    const size_t close = s.find(u']', semi + 1);
    if (close == std::u16string::npos || close == semi + 1) break;
    GmChatLink link;
    link.number = number;
    link.code = s.substr(semi + 1, close - semi - 1);
    link.kind = AcctTemplateCodeKind(link.code.c_str());
    if (link.kind >= kGmChatLineKindNone) break;
    link.label = s.substr(open + 1, semi - open - 1);
    if (!GmChatLineFilterRun(&link.label, 0, link.label.size(), filterLevel)) {
      kept = false;
      break;
    }
    labelPrefix.clear();
    if (prefix) prefix(context, link.kind, &labelPrefix);
    if (!GmChatLineAppendFilteredRun(&out, s.data() + pos, open - pos, filterLevel)) {
      kept = false;
      break;
    }
    uint8_t colour[4];
    out += u"<a=";
    GmChatLineAppendNumber(&out, number);
    out += u" color=@Quest>[";
    out += labelPrefix;
    out += u"</a><a=";
    GmChatLineAppendNumber(&out, number);
    out += u" color=";
    GmChatLineAppendNumber(&out, GmChatLineArgb(GmChatChannelAltColor(channel, colour)));
    out.push_back(u'>');
    GmChatLineAppendRun(&out, link.label.data(), link.label.size());
    out += u"</a><a=";
    GmChatLineAppendNumber(&out, number);
    out += u" color=@Quest>]</a>";
    links->push_back(std::move(link));
    ++number;
    pos = close + 1;
  }
  if (kept && pos < s.size()) kept = GmChatLineAppendFilteredRun(&out, s.data() + pos, s.size() - pos, filterLevel);
  if (!kept) {
    links->clear();
    text->clear();
    return false;
  }
  *text = std::move(out);
  return true;
}

uint32_t GmChatLogLineProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmChatLogLineObj>(msg, p1, p2);
}
