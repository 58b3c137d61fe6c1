/*
 * Writes and reads command lines by one set of quoting rules. Arguments are appended one at a
 * time, and the caller puts the blanks between them; splitting undoes the quoting and turns each
 * argument into UTF-8.
 */
#include "Platform/Os/OsTextInternal.h"

#include "Base/rtl/StrApi.h"

void OsAppendQuotedArg(std::u16string& line, std::u16string_view arg, bool alwaysQuote) {
  // An empty argument is quoted too, since without "" it would vanish when the line is split.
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
    // With the line above, n backslashes before a quote become 2n + 1: one gives 2 + 1 = 3.
    line.append(slashes, u'\\');
    slashes = 0;
    line += c;
  }
  // Backslashes before the closing quote are doubled.
  line.append(slashes * 2, u'\\');
  line += u'"';
}

std::vector<std::string> OsSplitArguments(const std::u16string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      if (line[i] == u'\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == u'\\') ++n, ++i;
        if (i < line.size() && line[i] == u'"') {
          arg.append(n / 2, u'\\');
          // An even count leaves the quote in place, and the next turn toggles `quoted`.
          if (n % 2) arg += line[i++];
        } else {
          arg.append(n, u'\\');
        }
      } else if (line[i] == u'"') {
        quoted = !quoted;
        ++i;
      } else {
        arg += line[i++];
      }
    }
    args.push_back(StrUtf16ToUtf8(arg.c_str()));
  }
  return args;
}
