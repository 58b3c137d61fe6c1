#include "Platform/Os/OsTextInternal.h"

void OsAppendQuotedArg(std::u16string& line, std::u16string_view arg, bool alwaysQuote) {
  bool plain = !alwaysQuote && !arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string_view::npos;
  if (plain) {
    line += arg;
    return;
  }
  line += u'"';
  size_t slashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    if (c == u'"') line.append(slashes + 1, u'\\');
    line.append(slashes, u'\\');
    slashes = 0;
    line += c;
  }
  // Backslashes before the closing quote are doubled.
  line.append(slashes * 2, u'\\');
  line += u'"';
}
