// The string files and the text cache: per-language files of packed string
// records, loaded when a decode first needs one of their ids, kept as string
// entries while used and purged after a minute of disuse.
//
// A file holds the records of its ids back to back, each a 6-byte header
// (length with the header, character base, bits per code, reserved) and its
// payload: codes packed from the least significant bit up, enciphered with
// the string's key when it is secured. Files come from outside: every record
// is checked against the locked size before it is stored.
#include "Base/crypt/CptApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Text/TextInternal.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kCipherType = 2;
// What a template character below STRING_CHAR_FIRST becomes: such characters
// would end a literal early, so they are shown as invalid instead (the
// finish step's check turns the whole text empty).
constexpr wchar kInvalidChar = 0x1A;

// Codes 1 to 31; 0 ends the text, 32 and above count from the record's base.
constexpr wchar kAlphabet[32] = {
    0,    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u's', u't', u'r',  u'n', u'u', u'm', u'(', u')',
    u'[', u']', u'<', u'>', u'%', u'#', u'/', u':', u'-', u'\'', u'"', u' ', u',', u'.', u'!', 0x0A,
};

uint32_t RecordLength(const uint8_t* record) { return ByteGetU16(record); }



void Touch(TextCache* cache, TextStringEntry* entry) {
  entry->lastUsed = cache->clock;
  cache->lru.Unlink(entry);
  cache->lru.AddTail(entry);
}

TextStringEntry* CreateEntry(TextCache* cache, uint32_t id, uint32_t language) {
  auto* entry = new (MEMALLOC(sizeof(TextStringEntry), 0)) TextStringEntry();
  entry->id = id;
  entry->language = language;
  cache->entries.Add(entry);
  cache->lru.AddTail(entry);
  return entry;
}

void FreeEntry(TextCache* cache, TextStringEntry* entry) {
  cache->entries.Remove(entry);
  cache->lru.Unlink(entry);
  if (cache->ready.IsLinked(entry)) cache->ready.Unlink(entry);
  MemFree(entry->record);
  entry->~TextStringEntry();
  MemFree(entry);
}

void Purge(TextCache* cache) {
  for (uint32_t n = 0; n < TEXT_PURGE_PER_UPDATE; ++n) {
    TextStringEntry* entry = cache->lru.First();
    if (!entry || !entry->record || !entry->waiting.IsEmpty() ||
        cache->clock - entry->lastUsed <= TEXT_PURGE_AFTER_MS) {
      return;
    }
    FreeEntry(cache, entry);
  }
}

void StoreRecord(TextCache* cache, uint32_t language, uint32_t id, const uint8_t* record, uint32_t length) {
  TextStringEntry* entry = TextCacheFind(cache, id, language);
  if (!entry) {
    // An empty text needs no entry until someone asks for it.
    if (length <= TEXT_RECORD_HEADER) return;
    entry = CreateEntry(cache, id, language);
  }
  Touch(cache, entry);
  if (entry->record) return;
  entry->record = static_cast<uint8_t*>(MEMALLOC(length, 0));
  memcpy(entry->record, record, length);
}

// Stores the file's records in id order; false at the first bad record,
// which is logged. The records before it stay stored.
bool ParseFile(TextCache* cache, const TextStringFile& file, const void* data, uint32_t size) {
  ByteReader reader(data, data ? size : 0);
  for (uint32_t id = file.firstId; id < file.endId; ++id) {
    const uint8_t* header = reader.Peek(TEXT_RECORD_HEADER);
    const uint32_t length = header ? RecordLength(header) : 0;
    const uint8_t* record = header && length >= TEXT_RECORD_HEADER ? reader.Take(length) : nullptr;
    if (!record || record[4] < 1 || record[4] > 16) {
      LogMsg(2, "Invalid text string file data at language %u string %u", file.language, id);
      return false;
    }
    StoreRecord(cache, file.language, id, record, length);
  }
  return true;
}

// The decodes waiting on the file's ids may go on: those with a record through
// the ready list, those a bad file left without one with the empty template.
void Announce(TextCache* cache, const TextStringFile& file) {
  for (uint32_t id = file.firstId; id < file.endId; ++id) {
    TextStringEntry* entry = TextCacheFind(cache, id, file.language);
    if (!entry || entry->waiting.IsEmpty()) continue;
    if (entry->record) {
      if (!cache->ready.IsLinked(entry)) cache->ready.AddTail(entry);
      continue;
    }
    while (!entry->waiting.IsEmpty()) cache->emptyWaiting.Add(TextEmptyWait{entry->waiting.Pop(), id});
    FreeEntry(cache, entry);
  }
}

// Polled at once, then on every new 32-ms step up to 256 ms, then on every
// new 128-ms step.
bool PollDue(uint32_t before, uint32_t after) {
  if (before == 0) return true;
  const uint32_t shift = before < 256 ? 5 : 7;
  return (before >> shift) != (after >> shift);
}

void PollFile(TextCache* cache, TextStringFile* file, uint32_t ms) {
  const uint32_t before = file->polledMs;
  const uint32_t after = before + ms < before ? UINT32_MAX : before + ms;
  file->polledMs = after;
  if (!PollDue(before, after)) return;

  const wchar* name = file->name.Data();
  if (const uint32_t fileId = FileNameGetId(name); fileId && !file->callbackMade) {
    file->callbackMade = 1;
    EDASSERTMSG(cache->callback, "TextCache: a string file is needed and no cache callback is set");
    cache->callback(fileId);
  }
  if (!file->file) {
    uint32_t error = 0;
    file->file = FileOpen(name, FILE_OPEN_READ, &error);
    if (!file->file) return;
  }
  if (!FileIsReady(file->file)) return;

  // No file of this many records can be larger: a bigger one is not read.
  const uint64_t largest = uint64_t(file->endId - file->firstId) * 0xFFFF;
  if (FileGetSize(file->file) > largest) {
    LogMsg(2, "Invalid text string file data at language %u string %u", file->language, file->firstId);
  } else {
    uint32_t size = 0;
    const void* data = FileLockData(file->file, &size);
    ParseFile(cache, *file, data, size);
    if (data) FileUnlockData(file->file, data);
  }
  HandleClose(file->file);
  file->file = nullptr;
  file->polledMs = 0;
  cache->pending.Unlink(file);
  Announce(cache, *file);
}

void Unpack(Array<wchar>* out, const uint8_t* payload, uint32_t bytes, uint32_t base, uint32_t bits) {
  const uint64_t count = uint64_t(bytes) * 8 / bits + 1;
  const uint32_t mask = (1u << bits) - 1;
  uint32_t acc = 0;
  uint32_t held = 0;
  uint32_t pos = 0;
  for (uint64_t i = 0; i < count; ++i) {
    for (; held <= 24; held += 8) {
      if (pos < bytes) acc |= uint32_t(payload[pos++]) << held;
    }
    const uint32_t code = acc & mask;
    acc >>= bits;
    held -= bits;
    if (code == 0) return;
    const wchar c = code < 32 ? kAlphabet[code] : wchar(base + code - 32);
    out->Add(c < STRING_CHAR_FIRST ? kInvalidChar : c);
  }
}

}  // namespace

// --- the entry index: linear probing, at most half full --------------------------------

TextEntryIndex::~TextEntryIndex() { MemFree(m_slots); }

void TextEntryIndex::Add(TextStringEntry* entry) {
  if (2 * (m_count + 1) > m_mask + 1 || !m_slots) Grow();
  const uint64_t key = Key(entry->id, entry->language);
  uint32_t i = Home(key);
  while (m_slots[i].entry) {
    EDASSERT(m_slots[i].key != key);
    i = (i + 1) & m_mask;
  }
  m_slots[i] = Slot{key, entry};
  ++m_count;
}

void TextEntryIndex::Remove(const TextStringEntry* entry) {
  const uint64_t key = Key(entry->id, entry->language);
  uint32_t i = Home(key);
  while (m_slots[i].entry != entry) {
    EDASSERT(m_slots[i].entry);
    i = (i + 1) & m_mask;
  }
  // Backward shift: later members of the run move into the hole when their
  // home does not lie between the hole and them.
  for (uint32_t j = (i + 1) & m_mask; m_slots[j].entry; j = (j + 1) & m_mask) {
    const uint32_t home = Home(m_slots[j].key);
    if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
      m_slots[i] = m_slots[j];
      i = j;
    }
  }
  m_slots[i] = Slot{0, nullptr};
  --m_count;
}

void TextEntryIndex::Grow() {
  const uint32_t oldSize = m_slots ? m_mask + 1 : 0;
  const uint32_t size = oldSize ? oldSize * 2 : 64;
  Slot* old = m_slots;
  m_slots = static_cast<Slot*>(MEMALLOC(sizeof(Slot) * size, MEM_FLAG_ZERO));
  m_mask = size - 1;
  m_shift = 64 - uint32_t(__builtin_ctz(size));
  m_count = 0;
  for (uint32_t i = 0; i < oldSize; ++i) {
    if (old[i].entry) Add(old[i].entry);
  }
  MemFree(old);
}

const wchar* TextCacheTemplate(TextCache* cache, const uint8_t* record, uint64_t key) {
  Array<wchar>* out = &cache->chars;
  out->SetCount(0);
  if (record) {
    const uint32_t length = RecordLength(record);
    EDASSERT(length >= TEXT_RECORD_HEADER);
    const uint32_t base = ByteGetU16(record + 2);
    const uint32_t bits = record[4];
    EDASSERT(bits >= 1 && bits <= 16);
    const uint32_t bytes = length - TEXT_RECORD_HEADER;
    const uint8_t* payload = record + TEXT_RECORD_HEADER;
    if (key && bytes) {
      uint8_t keyBytes[8];
      for (int i = 0; i < 8; ++i) keyBytes[i] = uint8_t(key >> (8 * i));
      uint8_t folded[20];
      CptFoldKey(kCipherType, sizeof keyBytes, keyBytes, folded);
      HCryptKey cipher = CptCreateKey(kCipherType, sizeof folded, folded);
      cache->payload.GrowToCount(bytes);
      CptCrypt(cipher, cache->payload.Data(), bytes, payload);
      CptCloseKey(cipher);
      payload = cache->payload.Data();
    }
    if (base == 0 && bits == 16 && bytes % 2 == 0) {
      // Plain UTF-16 text.
      for (uint32_t i = 0; i < bytes; i += 2) {
        const wchar c = wchar(ByteGetU16(payload + i));
        if (c == 0) break;
        out->Add(c < STRING_CHAR_FIRST ? kInvalidChar : c);
      }
    } else {
      Unpack(out, payload, bytes, base, bits);
    }
  }
  out->Add(0);
  return out->Data();
}

void TextCacheRequest(TextContext* ctx, TextDecodeRequest* request, uint32_t id) {
  TextCache* cache = &ctx->cache;
  const uint32_t language = request->fileLanguage;
  EDASSERT(language < TEXT_LANGUAGE_COUNT);
  ++request->pending;
  // "No text", and ids past the language's files (from a server message),
  // expand to the empty text without asking for a file.
  if (id == TextIdNone || uint64_t(id) >= uint64_t(cache->stringsPerFile) * cache->fileCounts[language]) {
    if (id != TextIdNone) LogMsg(2, "Text: String %u lies beyond the string files of language %u", id, language);
    cache->emptyWaiting.Add(TextEmptyWait{request, id});
    return;
  }
  TextStringEntry* entry = TextCacheFind(cache, id, language);
  if (!entry) entry = CreateEntry(cache, id, language);
  Touch(cache, entry);
  entry->waiting.Add(request);
  if (entry->record) {
    if (!cache->ready.IsLinked(entry)) cache->ready.AddTail(entry);
    return;
  }
  TextStringFile* file = &cache->files[language][id / cache->stringsPerFile];
  if (cache->pending.IsLinked(file)) cache->pending.Unlink(file);
  cache->pending.AddTail(file);
}

bool TextHasString(uint32_t id) {
  TextContext* ctx = TextGetContext();
  TextCache* cache = &ctx->cache;
  const uint32_t language = ctx->cache.fileCounts[ctx->language] ? ctx->language : 0;
  if (id == TextIdNone || uint64_t(id) >= uint64_t(cache->stringsPerFile) * cache->fileCounts[language]) return false;
  if (const TextStringEntry* entry = TextCacheFind(cache, id, language); entry && entry->record) return true;
  const TextStringFile& file = cache->files[language][id / cache->stringsPerFile];
  uint32_t error = 0;
  HFile handle = FileOpen(file.name.Data(), FILE_OPEN_READ, &error);
  if (!handle) return false;
  bool has = true;
  if (FileIsReady(handle)) {
    // Empty records are not kept in the cache, so the file is read: the
    // records before the id are skipped by their lengths.
    uint32_t size = 0;
    const void* data = FileLockData(handle, &size);
    ByteReader reader(data, data ? size : 0);
    has = false;
    for (uint32_t i = file.firstId; i <= id; ++i) {
      const uint8_t* header = reader.Peek(TEXT_RECORD_HEADER);
      const uint32_t length = header ? RecordLength(header) : 0;
      if (length < TEXT_RECORD_HEADER || !reader.Take(length)) break;
      has = i == id && length > TEXT_RECORD_HEADER;
    }
    if (data) FileUnlockData(handle, data);
  }
  HandleClose(handle);
  return has;
}

void TextSetCacheCallback(TextCacheCallback callback, uint32_t stringsPerFile) {
  EDASSERT(stringsPerFile != 0);
  TextCache* cache = &TextGetContext()->cache;
  // Registered files keep the ranges of their ids.
  for (uint32_t count : cache->fileCounts) EDASSERT(!count || stringsPerFile == cache->stringsPerFile);
  cache->callback = callback;
  cache->stringsPerFile = stringsPerFile;
  TextGetContext()->decoded.Clear();
}

void TextLoadLanguageFiles(uint32_t language, uint32_t count, const wchar* const* names) {
  TextCache* cache = &TextGetContext()->cache;
  EDASSERT(language < TEXT_LANGUAGE_COUNT);
  EDASSERT(cache->files[language] == nullptr);
  EDASSERT(cache->stringsPerFile != 0);
  EDASSERT(count != 0 && names);
  EDASSERT(uint64_t(count) * cache->stringsPerFile <= UINT32_MAX);
  auto* files = static_cast<TextStringFile*>(MEMALLOC(sizeof(TextStringFile) * count, 0));
  for (uint32_t i = 0; i < count; ++i) {
    EDASSERT(names[i]);
    TextStringFile* file = new (&files[i]) TextStringFile();
    file->name.Append(names[i], uint32_t(TextTermOf(names[i]) - names[i]));
    file->language = language;
    file->firstId = i * cache->stringsPerFile;
    file->endId = (i + 1) * cache->stringsPerFile;
  }
  cache->files[language] = files;
  cache->fileCounts[language] = count;
  // A language's own files replace language 0's for its texts.
  TextGetContext()->decoded.Clear();
}

void TextCacheUpdate(uint32_t elapsedMs) {
  TextContext* ctx = TextGetContext();
  TextCache* cache = &ctx->cache;
  cache->clock += elapsedMs;
  Purge(cache);
  for (TextStringFile* file = cache->pending.First(); file;) {
    TextStringFile* next = cache->pending.Next(file);
    PollFile(cache, file, elapsedMs);
    file = next;
  }
  // One request at a time, looked up afresh each time: a decode's callback
  // may start or cancel decodes, which run this loop themselves.
  for (;;) {
    if (TextStringEntry* entry = cache->ready.First()) {
      if (entry->waiting.IsEmpty()) {
        cache->ready.Unlink(entry);
      } else {
        TextDecodeContinue(ctx, entry->waiting.Pop(), entry->id, entry->record);
      }
    } else if (!cache->emptyWaiting.IsEmpty()) {
      const TextEmptyWait wait = cache->emptyWaiting.Pop();
      TextDecodeContinue(ctx, wait.request, wait.id, nullptr);
    } else {
      break;
    }
  }
}

void TextCacheDestroy(TextContext* ctx) {
  ctx->decoded.Clear();
  TextCache* cache = &ctx->cache;
  while (TextStringEntry* entry = cache->lru.First()) FreeEntry(cache, entry);
  cache->pending.UnlinkAll();
  for (uint32_t language = 0; language < TEXT_LANGUAGE_COUNT; ++language) {
    TextStringFile* files = cache->files[language];
    for (uint32_t i = 0; i < cache->fileCounts[language]; ++i) {
      if (files[i].file) HandleClose(files[i].file);
      files[i].~TextStringFile();
    }
    MemFree(files);
    cache->files[language] = nullptr;
    cache->fileCounts[language] = 0;
  }
  const bool active = TextDecodeFreeAll(ctx);
  EDASSERTMSG(!active, "textint.h: the text context goes while a decode is active");
}
