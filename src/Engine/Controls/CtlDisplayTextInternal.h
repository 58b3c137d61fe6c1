#pragma once
// The display-text cycle of the controls that show encoded strings: one
// growable buffer holds the source text with its terminator and, after it,
// the display text with its terminator. The mark says where the display
// text starts: -1 while there is none, 0 when the source is shown as given.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

class CtlDisplayText {
 public:
  static constexpr int32_t kNone = -1;
  static constexpr uint32_t kStep = 128;

  CtlDisplayText() : m_buf(kStep) {}

  // A source to be decoded: no display text until AppendDecoded.
  void SetSource(const wchar* text);
  // A text shown as given (at most `max` characters of it); never decoded.
  void SetShown(const wchar* text, uint32_t max = UINT32_MAX);
  // Appends a decoded text (null: the empty text) after what the buffer
  // holds and shows it.
  void AppendDecoded(const wchar* text);
  // Cuts the buffer back to the source, dropping any decoded text after it,
  // and shows nothing until the next AppendDecoded.
  void DropDecoded();
  void Clear();

  // A new source, handed to the frame's text request (message 54 brings the
  // display text, maybe before this returns).
  void Decode(FrId frame, const wchar* text, uint32_t key);
  // Message 54: the decoded text becomes the display text, replacing a
  // decoded one before it (with `append`, kept after it). False, and nothing
  // changes, when a text shown as given has replaced the source since.
  bool Arrived(const wchar* text, bool append = false);
  // Fonts or language changed: a decoded source is requested again; a text
  // shown as given stays.
  void DecodeAgain(FrId frame, uint32_t key);

  bool IsEmpty() const { return m_buf.IsEmpty(); }
  int32_t Mark() const { return m_mark; }
  bool HasDisplay() const { return m_mark != kNone; }
  bool IsShownAsGiven() const { return m_mark == 0; }
  // "" when empty or when there is no display text.
  const wchar* Source() const;
  const wchar* Display() const;
  uint32_t DisplayLength() const;

  // Replace `out` with the text and its terminator.
  void CopySource(Array<wchar>* out) const;
  void CopyDisplay(Array<wchar>* out) const;

 private:
  uint32_t SourceEnd() const;  // one past the source's terminator

  Array<wchar> m_buf;
  int32_t m_mark = kNone;
};
