#pragma once
// Sequence keys: a model's animation sequence named by a base name hash in a
// stance letter. Inline, so that callers outside the agent view (the
// character previews of the UI) have them without the view's library.
#include <cstdint>

// The letter's code in a key: its character code less the letters the
// scheme skips; 0 for anything but 'a' to 'z'.
inline uint32_t AvSeqLetterCode(char letter) {
  if (letter < 'a' || letter > 'z') return 0;
  const uint32_t l = uint32_t(letter);
  return l - (letter > 'j') - (letter > 'u') - 4 * (letter == 'v') - (letter > 'y') - (letter == 'z');
}

// The sequence key of name hash H in a stance letter (a-z): 23 H + code(L) -
// 0x20000061, wrapping; with no letter (0) the key is H itself. Appending a
// letter to a rolling name hash is that formula.
inline uint32_t AvSeqKey(uint32_t hash, char letter) {
  if (letter == 0) return hash;
  return 23u * hash + AvSeqLetterCode(letter) - 0x20000061u;
}
