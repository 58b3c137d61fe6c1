#pragma once
// Command-line text, private to the platform layer.
#include "Base/rtl/BaseTypesApi.h"

#include <string>
#include <string_view>
#include <vector>

// Appends one argument to a command line so that the usual splitting rules
// (spaces separate, quotes group, 2n backslashes before a quote are n
// backslashes, 2n + 1 escape the quote) give it back. `alwaysQuote` puts the
// quotes round an argument that would not need them.
void OsAppendQuotedArg(std::u16string& line, std::u16string_view arg, bool alwaysQuote = false);
// The arguments of a command line (UTF-8) by those rules: blanks separate,
// quotes group, 2n backslashes before a quote are n, 2n + 1 escape the quote.
std::vector<std::string> OsSplitArguments(const std::u16string& line);
