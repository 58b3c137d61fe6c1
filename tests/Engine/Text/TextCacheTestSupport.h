#pragma once
// The fixture of the string-file and decode suites: an in-memory archive as
// the default archive, the cache callback recorded (in place of the download
// layer), and decodes whose callbacks record what each user value received.
#include "Engine/Text/TextTestSupport.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/TextStringFiles.h"

#include <map>
#include <set>

using TextFiles::Bytes;

// Archive ids of the string files of languages 0, 1, 2...: 1000 + 100 × language + index.
inline uint32_t StringFileId(uint32_t language, uint32_t index) { return 1000 + 100 * language + index; }

// A file of `count` records: the given ones, 6-byte empty records elsewhere.
inline Bytes FileWith(const std::map<uint32_t, Bytes>& records, uint32_t count = TEXT_STRINGS_PER_FILE) {
  std::vector<Bytes> all;
  for (uint32_t i = 0; i < count; ++i) {
    auto it = records.find(i);
    all.push_back(it != records.end() ? it->second : TextFiles::PlainRecord(u""));
  }
  return TextFiles::Join(all);
}

inline Bytes Plain(const char16_t* text) { return TextFiles::PlainRecord(text); }

class TextCacheTest : public TextTest {
 protected:
  void SetUp() override {
    m_archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_TRUE(m_archiveHandle);
    FileSetDefaultArchive(m_archiveHandle);
    TextTest::SetUp();
    Fresh();
  }
  void TearDown() override {
    CancelAll();
    TextTest::TearDown();
    HandleClose(m_archiveHandle);
  }
  // A fresh text context (for the next row of a table); the archive stays.
  void Reset() {
    CancelAll();
    TextTest::TearDown();
    TextTest::SetUp();
    Fresh();
  }

  // Files of a language in the archive, ready or not.
  void Language(uint32_t language, const std::vector<Bytes>& files, bool ready = true) {
    TextFiles::RegisterArchiveLanguage(&m_archive, language, StringFileId(language, 0), files, ready);
  }

  // Starts a decode whose text is recorded under `user`.
  TextDecodeRequest* Decode(const wchar* text, uintptr_t user) {
    m_users.insert(user);
    return TextDecodeForDisplay(text, &Decoded, user);
  }
  TextDecodeRequest* Decode(const Words& words, uintptr_t user) { return Decode(words.data(), user); }

  // The texts `user` received, in order.
  static std::vector<std::u16string> Got(uintptr_t user) {
    auto it = s_decoded.find(user);
    return it == s_decoded.end() ? std::vector<std::u16string>{} : it->second;
  }

  const TextStringEntry* Entry(uint32_t id, uint32_t language) {
    for (const TextStringEntry* e = Context()->cache.lru.First(); e; e = Context()->cache.lru.Next(e)) {
      if (e->id == id && e->language == language) return e;
    }
    return nullptr;
  }
  uint32_t EntryCount() { return Context()->cache.entries.Count(); }
  static uint32_t ListCount(const List<TextDecodeRequest>& list) {
    uint32_t n = 0;
    for (auto* r = list.First(); r; r = list.Next(r)) ++n;
    return n;
  }

  void Fresh() {
    s_requested.clear();
    s_decoded.clear();
    s_onDecoded = nullptr;
    TextSetCacheCallback(&Requested, TEXT_STRINGS_PER_FILE);
  }
  void CancelAll() {
    for (uintptr_t user : m_users) TextCancelDecode(&Decoded, user);
    m_users.clear();
  }

  static void Requested(uint32_t fileId) { s_requested.push_back(fileId); }
  static void Decoded(uintptr_t user, const wchar* text) {
    s_decoded[user].push_back(text);
    if (s_onDecoded) s_onDecoded(user);
  }

  static inline std::vector<uint32_t> s_requested;
  static inline std::map<uintptr_t, std::vector<std::u16string>> s_decoded;
  static inline void (*s_onDecoded)(uintptr_t user) = nullptr;

  MemArchive m_archive;
  HArchive m_archiveHandle = nullptr;
  std::set<uintptr_t> m_users;
};
