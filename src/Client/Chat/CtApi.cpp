// The chat module's entry points and the cutting of names to their leading words.
#include "Client/Chat/CtApi.h"

#include "Base/rtl/AssertApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Chat/CtChatLogApi.h"

namespace {

bool IsBlank(wchar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

void CtStart() {
  CtChatLogCreate();
  CtChatEditStart();
}

void CtStop() {
  CtChatLogDestroy();
  CtChatEditStop();
}

void CtHoldWhispers() { CtChatLogSetReady(0); }

void CtEnableNames() {
  CtChatEditTrackNames(true);
  CtChatEditRebuildNames();
}

void CtDisableNames() { CtChatEditTrackNames(false); }

void CtCopyLeadingWords(wchar* destination, const wchar* source, uint32_t size) {
  EDASSERTMSG(destination && source && size, "CtApi.cpp: CtCopyLeadingWords without a buffer or a text");
  uint32_t out = 0;
  size_t at = 0;
  for (;;) {
    size_t word = at;
    while (IsBlank(source[word])) ++word;
    if (!source[word] || source[word] == u'(' || source[word] == u'[') break;
    size_t end = word;
    while (source[end] && !IsBlank(source[end])) ++end;
    // The word with the blanks before it, as far as the buffer goes.
    for (; at < end && out + 1 < size; ++at) destination[out++] = source[at];
    if (at < end) break;
  }
  destination[out] = 0;
}
