// A chat log line's preparation fed a word list and a message from arbitrary
// bytes: two bytes (little-endian) give the length of the word-list file's
// bytes that follow, one byte the channel, the rest is the message as 16-bit
// units. The line composed as the log composes it ("<a=1>Ana</a><quote>" and
// the message) is prepared at every filter level and laid out by the real
// mark-up parser. No input may fail an assertion; the characters laid out
// are the sender's and the typed ones (dashed or not), in order, without each
// recognised link's ";code"; every run inside a link carries link 1 or the
// number of a link the preparation recorded.
#include "Client/Chat/CtFilterApi.h"
#include "Engine/Controls/CtlTextMlInternal.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Windows/Chat/GmChatLogLineApi.h"
#include "support/FrFuzzWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void ClCheck(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "ChatLogLine: %s\n", what);
  abort();
}

const std::u16string& ClScratchPath() {
  static const std::u16string path = [] {
    const std::string p = "/tmp/xq-fuzz-chatlogline-" + std::to_string(getpid()) + ".ini";
    return std::u16string(p.begin(), p.end());
  }();
  return path;
}

// What the parser laid out: the characters, and the link value of each run.
struct ClLaidOut {
  std::u16string text;
  std::vector<int32_t> linkValues;
};

uint32_t ClMeasure(void* control, const CtlTextMlState* state, const wchar* run, uint32_t length, const FrRect* rect,
                   CtlTextMlCursor* cursor, FrRect* box) {
  auto* out = static_cast<ClLaidOut*>(control);
  out->text.append(run, length);
  if (state->inLink) out->linkValues.push_back(state->linkValue);
  const float x = rect->x0 + cursor->x, top = rect->y1 + cursor->y;
  *box = {x, top - 10, x + float(length), top};
  cursor->x += float(length);
  return length;
}

std::u16string ClWithoutBlanks(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s)
    if (c > u' ') out += c;
  return out;
}

// The characters the line must show: the sender, the text before channel
// 11's last paragraph tag, then the message with each recorded link's
// ";code" left out.
std::u16string ClExpected(const std::u16string& head, const std::u16string& message,
                          const std::vector<GmChatLink>& links) {
  std::u16string out = u"Ana" + head;
  size_t pos = 0;
  for (const GmChatLink& link : links) {
    const size_t open = message.find(u'[', pos);
    const size_t semi = open == std::u16string::npos ? open : message.find(u';', open);
    ClCheck(semi != std::u16string::npos && message.compare(semi + 1, link.code.size(), link.code) == 0,
            "a link record that is not the message's next pair");
    out += message.substr(pos, semi - pos) + u"]";
    pos = semi + 1 + link.code.size() + 1;
  }
  return out + message.substr(std::min(pos, message.size()));
}

void ClNoPrefix(uintptr_t, uint32_t, std::u16string*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 14)) return 0;
  size_t fileBytes = size_t(data[0] | data[1] << 8);
  if (fileBytes > size - 3) fileBytes = size - 3;
  const std::string narrow(ClScratchPath().begin(), ClScratchPath().end());
  FILE* f = fopen(narrow.c_str(), "wb");
  if (!f) abort();
  if (fileBytes) fwrite(data + 2, 1, fileBytes, f);
  fclose(f);
  const uint32_t channel = data[2 + fileBytes] % 16;
  std::u16string message;
  for (size_t i = 3 + fileBytes; i + 1 < size; i += 2) {
    const char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (!c) break;
    message.push_back(c);
  }

  FrFuzzWorld world;
  const uint8_t white[4] = {255, 255, 255, 255};
  FrDefineTextStyle(0, 0, 0, white, u"Body");

  CtFilterTestSetSources(ClScratchPath().c_str(), ClScratchPath().c_str(), [] { return 0; });
  CtFilterTestReset();
  for (uint32_t level = 0; level <= 3; ++level) {
    std::u16string text = u"<a=1>Ana</a><quote>" + message;
    std::vector<GmChatLink> links;
    GmChatLogLineSplitParagraphs(&text, channel);
    const bool kept = GmChatLogLineQuoteText(&text, channel, level, &links, ClNoPrefix, 0);
    if (!kept) {
      ClCheck(text.empty() && links.empty(), "a suppressed line that kept something");
      continue;
    }
    uint32_t next = 2;
    for (const GmChatLink& link : links) ClCheck(link.number == next++ && link.kind <= 1, "a link record out of order");

    const CtlTextMlState defaults = {0, 0xFF64BEEB, 256, 0xFF78D2FF, 0, 0, 0, 0, 0};
    const FrRect rect = {0, 0, 1.0e6f, 1.0e6f};
    ClLaidOut laid;
    CtlTextMlMarkup(&defaults, &rect, 10, text.c_str(), nullptr, 0, nullptr, ClMeasure, &laid);
    for (int32_t value : laid.linkValues)
      ClCheck(value == 1 || (value >= 2 && uint32_t(value) < next), "a run in a link the line did not make");
    // Channel 11's paragraph tags are dropped, and the runs before the last
    // one hold no link: compare what is left of them.
    std::u16string head, tail = message;
    if (channel == GM_CHAT_LINE_PARAGRAPHS) {
      size_t at = 0;
      for (;;) {
        const size_t lt = message.find(u'<', at);
        if (lt == std::u16string::npos || message.compare(lt, 3, u"<p>") != 0) break;
        head += message.substr(at, lt - at);
        at = lt + 3;
      }
      tail = message.substr(at);
    }
    const std::u16string want = ClWithoutBlanks(ClExpected(head, tail, links)), got = ClWithoutBlanks(laid.text);
    ClCheck(want.size() == got.size(), "laid-out characters missing or added");
    for (size_t i = 0; i < want.size(); ++i) ClCheck(got[i] == want[i] || got[i] == u'-', "a character changed");
  }
  CtFilterTestReset();
  CtFilterTestSetSources(nullptr, nullptr, nullptr);
  unlink(narrow.c_str());
  return 0;
}
