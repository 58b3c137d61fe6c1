/*
 * Holds an encoded source string and its decoded form in a single growable array and hands out
 * pointers into it. Decode stores the source and asks the frame for the text; Arrived then appends
 * the answer and moves the mark to it, first cutting off an earlier one unless told to append. The
 * source stays in front throughout, which lets DecodeAgain repeat the request from it. Pointers
 * from Source and Display are good only until the array next changes.
 */
#include "Engine/Controls/CtlDisplayTextInternal.h"

#include "Base/rtl/StrApi.h"

#include <algorithm>

namespace {
void AppendTerminated(Array<wchar>* buf, const wchar* text, uint32_t length) {
  buf->Append(text, length);
  buf->Add(0);
}
uint32_t Length(const wchar* text, uint32_t max) {
  uint32_t n = 0;
  while (n < max && text[n]) ++n;
  return n;
}
}  // namespace

void CtlDisplayText::SetSource(const wchar* text) {
  m_buf.SetCount(0);
  AppendTerminated(&m_buf, text, uint32_t(StrLenW(text)));
  m_mark = kNone;
}

void CtlDisplayText::SetShown(const wchar* text, uint32_t max) {
  m_buf.SetCount(0);
  AppendTerminated(&m_buf, text, Length(text, max));
  m_mark = 0;
}

void CtlDisplayText::AppendDecoded(const wchar* text) {
  if (!text) text = u"";
  const uint32_t at = m_buf.Count();
  AppendTerminated(&m_buf, text, uint32_t(StrLenW(text)));
  m_mark = int32_t(at);
}

void CtlDisplayText::DropDecoded() {
  m_buf.SetCount(SourceEnd());
  m_mark = kNone;
}

void CtlDisplayText::Clear() {
  m_buf.SetCount(0);
  m_mark = kNone;
}

uint32_t CtlDisplayText::SourceEnd() const {
  const wchar* data = m_buf.Data();
  const uint32_t n = m_buf.Count();
  uint32_t i = 0;
  while (i < n && data[i]) ++i;
  // The min makes an empty buffer give 0. For "ab" with a decoded text behind it, i stops at 2 and
  // the result is 3.
  return std::min(i + 1, n);
}

const wchar* CtlDisplayText::Source() const { return m_buf.IsEmpty() ? u"" : m_buf.Data(); }

const wchar* CtlDisplayText::Display() const {
  if (m_mark == kNone || m_buf.IsEmpty()) return u"";
  return m_buf.Data() + m_mark;
}

uint32_t CtlDisplayText::DisplayLength() const { return uint32_t(StrLenW(Display())); }

void CtlDisplayText::CopySource(Array<wchar>* out) const {
  const wchar* s = Source();
  out->SetCount(0);
  AppendTerminated(out, s, uint32_t(StrLenW(s)));
}

void CtlDisplayText::CopyDisplay(Array<wchar>* out) const {
  out->SetCount(0);
  AppendTerminated(out, Display(), DisplayLength());
}

void CtlDisplayText::Decode(FrId frame, const wchar* text, uint32_t key) {
  SetSource(text);
  FrSetText(frame, Source(), key);
}

void CtlDisplayText::DecodeAgain(FrId frame, uint32_t key) {
  if (IsEmpty() || IsShownAsGiven()) return;
  // The old text goes before the request: the answer may come inside FrSetText, and a later cut
  // would remove it.
  DropDecoded();
  FrSetText(frame, Source(), key);
}

bool CtlDisplayText::Arrived(const wchar* text, bool append) {
  if (IsShownAsGiven()) return false;
  if (!append) DropDecoded();
  AppendDecoded(text);
  return true;
}
