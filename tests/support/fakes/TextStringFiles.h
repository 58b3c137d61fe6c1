#pragma once
// String files for tests, fuzz targets and benchmarks: records packed with a
// chosen character base and bit width, enciphered with a 64-bit key as the
// text cache deciphers them, joined into files, and registered as a
// language's files in the in-memory archive or in a scratch folder on disk.
#include "Engine/Text/TextApi.h"

#include <string>
#include <string_view>
#include <vector>

class MemArchive;

namespace TextFiles {

using Bytes = std::vector<uint8_t>;

// A record of raw codes (0 ends the text, 1 to 31 the fixed alphabet, 32 and
// above base + code - 32), `bits` (1 to 16) each, least significant bit first.
Bytes PackCodes(const std::vector<uint32_t>& codes, uint32_t base, uint32_t bits, uint64_t key = 0);
// A record of text: characters of the fixed alphabet become their codes, the
// others code c - base + 32, which must fit in `bits` (a test's mistake aborts).
Bytes PackText(std::u16string_view text, uint32_t base, uint32_t bits, uint64_t key = 0);
// A record of plain UTF-16 text (base 0, 16 bits, no terminator).
Bytes PlainRecord(std::u16string_view text, uint64_t key = 0);
// A record with any header: length (header included), base, bits, payload.
Bytes RawRecord(uint32_t length, uint32_t base, uint32_t bits, const Bytes& payload);
// Enciphers (or deciphers) a payload with a string key.
Bytes Crypt(const Bytes& payload, uint64_t key);
// Records back to back.
Bytes Join(const std::vector<Bytes>& records);

// An encoded string of one reference with a key (at least 0x7F00), as a
// string whose record is enciphered is sent. Inline: fuzz targets use it.
inline std::vector<wchar> KeyedReference(uint32_t id, uint64_t key) {
  std::vector<wchar> words;
  for (uint64_t value : {uint64_t(id), key}) {
    std::vector<wchar> digits;
    do {
      digits.insert(digits.begin(), wchar(value % WORD_VALUE_RANGE + WORD_VALUE_BASE));
      value /= WORD_VALUE_RANGE;
    } while (value);
    for (size_t i = 0; i + 1 < digits.size(); ++i) digits[i] |= WORD_BIT_MORE;
    words.insert(words.end(), digits.begin(), digits.end());
  }
  words.push_back(TERM_FINAL);
  return words;
}

// Adds the files as archive streams firstId, firstId + 1, ... (ready or not)
// and registers them with TextLoadLanguageFiles for the calling context.
void RegisterArchiveLanguage(MemArchive* archive, uint32_t language, uint32_t firstId,
                             const std::vector<Bytes>& files, bool ready = true);

// A scratch folder holding a language's files as disk files, removed with it.
class DiskLanguage {
 public:
  DiskLanguage();
  ~DiskLanguage();
  DiskLanguage(const DiskLanguage&) = delete;
  DiskLanguage& operator=(const DiskLanguage&) = delete;

  // Writes the files as "<language>-<index>.str" and registers their paths.
  void Register(uint32_t language, const std::vector<Bytes>& files);
  // Rewrites one file (for a repaired download).
  void Rewrite(uint32_t language, uint32_t index, const Bytes& bytes);

 private:
  std::string m_posix;
  std::u16string m_dir;
};

}  // namespace TextFiles
