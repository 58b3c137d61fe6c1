// More words of the demo content, kept apart from the main table
// (ContentUiWords.cpp) so that the two grow without touching each other:
// the texts the road tests found drawn without words (UiTextLines'
// Unworded), by the screen or window that shows them. Parameters as there.
#include "support/content/ContentUiWordRow.h"

namespace {

const ContentUiWordRow kContentUiShownWords[] = {
    // The refusals the sign-in road meets: a territory that may not sign in
    // (its name and the hint after it), a game server out of reach (code 5).
    {1295, u"Signing in from %str1% is not possible. %str2%"},
    {17, u"If you think this is a mistake, ask the support."},
    {1258, u"The game server could not be reached."},
};

}  // namespace

ContentUiWordRows ContentUiShownWordRows() {
  return {kContentUiShownWords, sizeof kContentUiShownWords / sizeof kContentUiShownWords[0]};
}

bool ContentUiIsShownWord(uint32_t id) {
  for (const ContentUiWordRow& row : kContentUiShownWords)
    if (row.id == id) return true;
  return false;
}
