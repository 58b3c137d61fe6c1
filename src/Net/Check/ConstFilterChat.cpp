// The chat filter: folding and the word-trie walk.
#include "Net/Check/ConstFilterChatApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <bit>

namespace {
#include "Net/Check/ConstFilterChatTable.inc"

constexpr ChatFilterTable kWordTable = {kChatFilterNodes, CountOf(kChatFilterNodes), kChatFilterRootCount};

// Half-width katakana U+FF66 to U+FF9F as offsets from U+3041: the hiragana
// of the same sound (small forms small), the sound marks as spacing marks.
// U+FF82 gives the small tsu and the prolonged sound mark U+FF70 the
// semi-voiced mark, as the word table was folded with them.
constexpr uint8_t kHalfWidthKana[0xFFA0 - 0xFF66] = {
    0x51, 0x00, 0x02, 0x04, 0x06, 0x08, 0x42, 0x44, 0x46, 0x22, 0x5B, 0x01, 0x03, 0x05, 0x07,
    0x09, 0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x1C, 0x1E, 0x20, 0x22, 0x25,
    0x27, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x31, 0x34, 0x37, 0x3A, 0x3D, 0x3E, 0x3F, 0x40,
    0x41, 0x43, 0x45, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4E, 0x52, 0x5A, 0x5B,
};

wchar Fold(wchar c) {
  if (c >= 0xFF01 && c <= 0xFF5E) c = wchar(c - 0xFEE0);
  if (c <= 0xFF) {
    if (c >= 'A' && c <= 'Z') return wchar(c + 0x20);
    if ((c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
        (c >= 0x7B && c <= 0xBF)) {
      return ' ';
    }
    return c;
  }
  if ((c >= 0x3000 && c <= 0x301F) || (c >= 0x2010 && c <= 0x2670) || (c >= 0xFF61 && c <= 0xFF65)) return ' ';
  if (c >= 0x30A1 && c <= 0x30F6) return wchar(c - 0x60);
  if (c >= 0xFF66 && c <= 0xFF9F) return wchar(0x3041 + kHalfWidthKana[c - 0xFF66]);
  return c;
}

constexpr size_t kNone = SIZE_MAX;

struct Walker {
  size_t begin = kNone;     // kNone: the slot is free
  size_t matchEnd = kNone;  // position after the last match end
  uint32_t first = 0;       // current children
  uint32_t count = 0;
  bool wordStart = false;
};

// Folded texts up to this length stay on the stack; the chat line is 122.
constexpr size_t kStackFold = 256;

void Replace(wchar* text, const wchar* folded, const Walker& w) {
  for (size_t p = w.begin; p < w.matchEnd; ++p) {
    if (folded[p] != ' ') text[p] = '-';
  }
}

bool MatchEnds(uint8_t action, const Walker& w, bool blankInside, wchar nextFolded) {
  switch (action) {
    case CHAT_ACTION_UNBROKEN:
      return !blankInside;
    case CHAT_ACTION_ALWAYS:
      return true;
    case CHAT_ACTION_WORD_START:
      return w.wordStart && !blankInside;
    case CHAT_ACTION_WHOLE_WORD:
      return (nextFolded == 0 || nextFolded == ' ') && w.wordStart && !blankInside;
    default:
      return false;
  }
}

void Walk(wchar* text, const wchar* folded, uint32_t level, const ChatFilterTable& table) {
  static_assert(CHAT_FILTER_WALKERS <= 32, "the busy walkers are bits of one word");
  Walker walkers[CHAT_FILTER_WALKERS];
  // The walkers under way, one bit each: a character steps only those.
  uint32_t busy = 0;
  uint32_t counter = 0;
  bool wordStart = true;
  size_t lastBlank = kNone;
  for (size_t pos = 0;; ++pos) {
    const wchar c = folded[pos];
    if (c == ' ') {
      // No walker starts at a blank or is stepped with one.
      wordStart = true;
      lastBlank = pos;
      continue;
    }
    Walker& fresh = walkers[counter];
    // A table whose words fit the walkers never leaves the slot busy; one
    // that does not still loses no match.
    if (fresh.begin != kNone && fresh.matchEnd != kNone) Replace(text, folded, fresh);
    fresh = Walker{pos, kNone, 0, table.rootCount, wordStart};
    busy |= 1u << counter;
    counter = (counter + 1) % CHAT_FILTER_WALKERS;

    for (uint32_t left = busy; left; left &= left - 1) {
      const uint32_t slot = uint32_t(std::countr_zero(left));
      Walker& w = walkers[slot];
      EDASSERT(w.first + w.count <= table.nodeCount);
      const ChatFilterNode* children = table.nodes + w.first;
      // The terminator ends every walk.
      uint32_t lo = 0, hi = c ? w.count : 0;
      const ChatFilterNode* node = nullptr;
      while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (children[mid].ch < c) {
          lo = mid + 1;
        } else if (children[mid].ch > c) {
          hi = mid;
        } else {
          node = &children[mid];
          break;
        }
      }
      if (!node) {
        if (w.matchEnd != kNone) Replace(text, folded, w);
        w.begin = kNone;
        busy &= ~(1u << slot);
        continue;
      }
      w.first = node->firstChild;
      w.count = node->childCount;
      const bool blankInside = lastBlank != kNone && lastBlank > w.begin;
      if (MatchEnds(node->action[level - 1], w, blankInside, folded[pos + 1])) w.matchEnd = pos + 1;
    }
    wordStart = false;
    if (!c) return;
  }
}

}  // namespace

void ChatFilterFold(wchar* out, const wchar* in) {
  EDASSERT(out && in);
  for (size_t i = 0;; ++i) {
    const wchar c = in[i];
    out[i] = Fold(c);
    if (!c) return;
  }
}

void ChatFilterApplyTable(wchar* text, uint32_t level, const ChatFilterTable& table) {
  EDASSERT(text);
  if (level < 1 || level > 3) return;
  size_t length = 0;
  while (text[length]) ++length;
  wchar stackCopy[kStackFold];
  wchar* folded = length < kStackFold ? stackCopy : static_cast<wchar*>(MEMALLOC((length + 1) * sizeof(wchar), 0));
  ChatFilterFold(folded, text);
  Walk(text, folded, level, table);
  if (folded != stackCopy) MemFree(folded);
}

void ChatFilterApply(wchar* text, uint32_t level) { ChatFilterApplyTable(text, level, kWordTable); }

const ChatFilterTable& ChatFilterWordTable() { return kWordTable; }
