/*
 * Builds string records byte by byte and registers them as a language's files. The packers turn
 * text into a payload, which Finish enciphers when a key is given and RawRecord puts behind a
 * six-byte header; Join then makes files of the records. The files go either into a MemArchive or
 * into a DiskLanguage's scratch folder, and in both cases they are in place before
 * TextLoadLanguageFiles receives their names.
 */
#include "support/fakes/TextStringFiles.h"

#include "Base/crypt/CptApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/SupportFail.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace TextFiles {

namespace {

// A character's position here plus one is its code, so '0' is 1 and the newline is 31; reordering
// the string changes every packed text.
constexpr char16_t kAlphabet[] = u"0123456strnum()[]<>%#/:-'\" ,.!\n";

void Put16(Bytes* out, uint32_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}

Bytes Header(uint32_t length, uint32_t base, uint32_t bits) {
  Bytes out;
  Put16(&out, length);
  Put16(&out, base);
  out.push_back(uint8_t(bits));
  out.push_back(0);
  return out;
}

// Only the payload is enciphered, and the header stays readable. The length counts the six header
// bytes, so a payload may have at most 65,529 bytes to fit the 16-bit field.
Bytes Finish(uint32_t base, uint32_t bits, Bytes payload, uint64_t key) {
  if (key) payload = Crypt(payload, key);
  if (payload.size() + 6 > 0xFFFF) SupportFail(__FILE__, __LINE__, "a string record longer than 65,535 bytes");
  return RawRecord(uint32_t(payload.size() + 6), base, bits, payload);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

// Codes collect in acc from the low end, and full bytes leave it at once. Codes 1 and 2 at 5 bits
// give acc 0x41 with 10 bits held: byte 0x41 goes out, then the 2 bits left become a last byte
// 0x00. At most 7 + 16 bits are held, so acc cannot overflow.
Bytes PackCodes(const std::vector<uint32_t>& codes, uint32_t base, uint32_t bits, uint64_t key) {
  if (bits < 1 || bits > 16) SupportFail(__FILE__, __LINE__, "bits per code are 1 to 16");
  Bytes payload;
  uint32_t acc = 0;
  uint32_t held = 0;
  for (uint32_t code : codes) {
    if (code >> bits) SupportFail(__FILE__, __LINE__, "a code does not fit its bit width");
    acc |= code << held;
    for (held += bits; held >= 8; held -= 8) {
      payload.push_back(uint8_t(acc));
      acc >>= 8;
    }
  }
  if (held) payload.push_back(uint8_t(acc));
  return Finish(base, bits, payload, key);
}

Bytes PackText(std::u16string_view text, uint32_t base, uint32_t bits, uint64_t key) {
  std::vector<uint32_t> codes;
  for (char16_t c : text) {
    const std::u16string_view alphabet(kAlphabet);
    const size_t at = alphabet.find(c);
    if (at != std::u16string_view::npos) {
      // With base 65 and 6 bits, 'A' becomes 32 and '`' becomes 63, the last that fits; at 5 bits
      // only alphabet characters can be packed.
      codes.push_back(uint32_t(at + 1));
    } else if (c >= base && uint32_t(c) - base + 32 < (1u << bits)) {
      codes.push_back(uint32_t(c) - base + 32);
    } else {
      SupportFail(__FILE__, __LINE__, "a character outside the record's base and bit width");
    }
  }
  return PackCodes(codes, base, bits, key);
}

Bytes PlainRecord(std::u16string_view text, uint64_t key) {
  Bytes payload;
  for (char16_t c : text) Put16(&payload, c);
  return Finish(0, 16, payload, key);
}

Bytes RawRecord(uint32_t length, uint32_t base, uint32_t bits, const Bytes& payload) {
  Bytes out = Header(length, base, bits);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes Crypt(const Bytes& payload, uint64_t key) {
  if (payload.empty()) return payload;
  uint8_t keyBytes[8];
  // The key goes in lowest byte first, whatever the machine's byte order.
  for (int i = 0; i < 8; ++i) keyBytes[i] = uint8_t(key >> (8 * i));
  uint8_t folded[20];
  CptFoldKey(2, sizeof keyBytes, keyBytes, folded);
  HCryptKey cipher = CptCreateKey(2, sizeof folded, folded);
  Bytes out(payload.size());
  CptCrypt(cipher, out.data(), out.size(), payload.data());
  CptCloseKey(cipher);
  return out;
}

Bytes Join(const std::vector<Bytes>& records) {
  Bytes out;
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

void RegisterArchiveLanguage(MemArchive* archive, uint32_t language, uint32_t firstId,
                             const std::vector<Bytes>& files, bool ready) {
  std::vector<std::u16string> names;
  for (uint32_t i = 0; i < files.size(); ++i) {
    archive->Add(firstId + i, 0, files[i], ready);
    wchar name[FILE_NAME_CHARS];
    FileIdToName(firstId + i, name);
    names.emplace_back(name);
  }
  // Pointers are taken only once names is complete: a growing vector moves its strings, and short
  // ones carry their characters with them.
  std::vector<const wchar*> pointers;
  for (const auto& n : names) pointers.push_back(n.c_str());
  TextLoadLanguageFiles(language, uint32_t(pointers.size()), pointers.data());
}

// The folder is kept under two names: m_posix for writing and removing files here, m_dir for the
// paths given to the text layer.
DiskLanguage::DiskLanguage() {
  char pattern[] = "/tmp/xq-text-XXXXXX";
  if (!mkdtemp(pattern)) SupportFail(__FILE__, __LINE__, "no scratch folder");
  m_posix = pattern;
  wchar dir[OS_MAX_PATH];
  if (!OsPathFromPosix(pattern, dir, OS_MAX_PATH)) SupportFail(__FILE__, __LINE__, "no platform path");
  m_dir = dir;
}

DiskLanguage::~DiskLanguage() { std::filesystem::remove_all(m_posix); }

static std::string FileName(uint32_t language, uint32_t index) {
  return std::to_string(language) + "-" + std::to_string(index) + ".str";
}

void DiskLanguage::Register(uint32_t language, const std::vector<Bytes>& files) {
  std::vector<std::u16string> names;
  for (uint32_t i = 0; i < files.size(); ++i) {
    WriteFile(m_posix + "/" + FileName(language, i), files[i]);
    const std::string name = FileName(language, i);
    names.push_back(m_dir + u"\\" + std::u16string(name.begin(), name.end()));
  }
  std::vector<const wchar*> pointers;
  for (const auto& n : names) pointers.push_back(n.c_str());
  TextLoadLanguageFiles(language, uint32_t(pointers.size()), pointers.data());
}

// Replaces the file's contents under the same name without registering the language again.
void DiskLanguage::Rewrite(uint32_t language, uint32_t index, const Bytes& bytes) {
  WriteFile(m_posix + "/" + FileName(language, index), bytes);
}

}  // namespace TextFiles
