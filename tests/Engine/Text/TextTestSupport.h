#pragma once
// Shared pieces of the text tests: a property block of its own for each test
// (so each has a fresh text context), word vectors, and the log lines.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Text/TextInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Words = std::vector<wchar>;

// The words of a zero-terminated string, its terminator included.
inline Words WordsOf(const wchar* text) { return Words(text, TextTermOf(text)); }

inline std::string Narrow(const wchar* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s[i] < 0x80 ? char(s[i]) : '?';
  return out;
}

class TextTest : public testing::Test {
 protected:
  void SetUp() override {
    m_previous = ExeGetContext();
    m_block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(m_block);
    m_log = LogCaptureBegin(0);
  }
  void TearDown() override {
    LogCaptureEnd(m_log);
    ExeSetContext(m_previous);
    PropDestroy(m_block);
  }

  // The messages logged since the last call.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    int level;
    while (const wchar* text = LogCaptureNext(m_log, &level)) {
      lines.push_back(Narrow(text, std::char_traits<char16_t>::length(text)));
    }
    return lines;
  }

  TextContext* Context() { return TextGetContext(); }

  PropSet* m_block = nullptr;

 private:
  PropSet* m_previous = nullptr;
  LogCapture* m_log = nullptr;
};
