// Display decodes: an encoded string is resolved reference by reference,
// innermost first. A reference is a leaf once its segment parameters hold no
// references; leaves are asked of the cache, and each string that arrives
// replaces the leaves naming it by a literal segment of its expanded
// template, which may make the references around them leaves in turn. When
// the last awaited string is in, the grammar fix-ups make the display text.
//
// The walks keep their own stack instead of recursing: strings come from
// server messages and may nest deeply.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Text/TextInternal.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

uint32_t RequestHash(TextDecodeCallback callback, uintptr_t user) {
  const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(callback) ^ user);
  return uint32_t(key ^ (key >> 32));
}

// Lists the references of the well-formed string [data, term) in walk order:
// their ids and keys, whether each is a leaf, and whether every reference
// inside it is a leaf naming `id` (so that it becomes a leaf once `id` is in).
void ScanReferences(TextCache* cache, const wchar* data, const wchar* term, uint32_t id) {
  Array<TextRefInfo>& refs = cache->refs;
  Array<uint32_t>& open = cache->refStack;  // references whose parameters hold the walk
  refs.SetCount(0);
  open.SetCount(0);
  bool inParams = false;
  for (;;) {
    const wchar word = *data;
    if (!inParams) {
      if (word == CONCAT_LITERAL) {
        data = TextSkipLiteral(data + 1, term, TEXT_PARSE_ASSERT);
        continue;
      }
      if (word == TERM_FINAL) return;
      if (word == TERM_INTERMEDIATE) {  // a segment ends: back in its reference's parameters
        ++data;
        inParams = true;
        continue;
      }
      TextRefInfo info{};
      data = TextParseStringRef(word == CONCAT_STRING ? data + 1 : data, term, &info.id, &info.key);
      info.parent = open.IsEmpty() ? TEXT_NO_REF : open.Last();
      info.leaf = true;
      info.innerReady = true;
      if (info.parent != TEXT_NO_REF) refs[info.parent].leaf = false;
      open.Add(refs.Add(info) - 1);
      inParams = true;
      continue;
    }
    if (word > CONCAT_LITERAL) {
      if (IsParamSegment(data)) {
        ++data;
        inParams = false;
      } else {
        data = TextSkipParam(data, term, TEXT_PARSE_ASSERT);
      }
      continue;
    }
    // The reference's closing word.
    const TextRefInfo& closed = refs[open.Pop()];
    if (closed.parent != TEXT_NO_REF) refs[closed.parent].innerReady &= closed.leaf && closed.id == id;
    inParams = false;
    if (word == TERM_FINAL) return;
    if (word == TERM_INTERMEDIATE) {
      ++data;
      inParams = true;
    }
  }
}

// Copies [data, term) into `out`, each leaf reference naming `id` replaced by
// a literal segment of `tmpl` expanded with its parameters (a join word
// before it dropped), and collects the ids of the references that become
// leaves. The references are those ScanReferences listed.
void Substitute(TextCache* cache, const wchar* data, const wchar* term, uint32_t id, const wchar* tmpl,
                Array<wchar>* out) {
  const Array<TextRefInfo>& refs = cache->refs;
  uint32_t next = 0;
  bool inParams = false;
  for (;;) {
    const wchar word = *data;
    if (!inParams) {
      if (word == CONCAT_LITERAL) {
        const wchar* end = TextSkipLiteral(data + 1, term, TEXT_PARSE_ASSERT);
        out->Append(data, uint32_t(end - data));
        data = end;
        continue;
      }
      if (word == TERM_FINAL || word == TERM_INTERMEDIATE) {
        out->Add(word);
        if (word == TERM_FINAL) return;
        ++data;
        inParams = true;
        continue;
      }
      const TextRefInfo& ref = refs[next++];
      const wchar* start = data;
      uint32_t refId;
      uint64_t key;
      const wchar* params = TextParseStringRef(word == CONCAT_STRING ? data + 1 : data, term, &refId, &key);
      if (ref.leaf && ref.id == id) {
        out->Add(CONCAT_LITERAL);
        // Room for the rest of the source: the result stays within the bound.
        const uint64_t keep = uint64_t(out->Count()) + uint64_t(term - params);
        const uint32_t limit = keep < TEXT_DECODE_MAX_WORDS ? uint32_t(TEXT_DECODE_MAX_WORDS - (term - params))
                                                            : out->Count();
        data = TextExpandTemplate(params, term, tmpl, out, limit);
        out->Add(TERM_INTERMEDIATE);
        continue;  // at the reference's closing word
      }
      if (!ref.leaf && ref.innerReady) cache->ids.Add(ref.id);
      out->Append(start, uint32_t(params - start));
      data = params;
      inParams = true;
      continue;
    }
    if (word > CONCAT_LITERAL) {
      if (IsParamSegment(data)) {
        out->Add(word);
        ++data;
        inParams = false;
      } else {
        const wchar* end = TextSkipParam(data, term, TEXT_PARSE_ASSERT);
        out->Append(data, uint32_t(end - data));
        data = end;
      }
      continue;
    }
    // The closing word: a join or a literal is the next element's to copy.
    inParams = false;
    if (word == CONCAT_STRING || word == CONCAT_LITERAL) continue;
    out->Add(word);
    if (word == TERM_FINAL) return;
    ++data;
    inParams = true;
  }
}

void RequestCollected(TextContext* ctx, TextDecodeRequest* request) {
  Array<uint32_t>& ids = ctx->cache.ids;
  for (uint32_t i = 0; i < ids.Count(); ++i) TextCacheRequest(ctx, request, ids[i]);
  ids.SetCount(0);
}

void Release(TextDecodeRequests* decodes, TextDecodeRequest* request) {
  decodes->active.Unlink(request);
  decodes->free.AddHead(request);
}

void FreeRequest(TextDecodeRequest* request) {
  request->~TextDecodeRequest();
  MemFree(request);
}

// Logs a display text that holds control characters, eight words a line.
void LogInvalid(const Array<wchar>& text) {
  LogMsg(2, "Invalid string:");
  char line[8 * 5 + 1];
  size_t used = 0;
  const uint32_t count = text.Count() - 1;
  for (uint32_t i = 0; i < count; ++i) {
    used += size_t(snprintf(line + used, sizeof line - used, "%04x ", unsigned(text[i])));
    if (used == 8 * 5 || i + 1 == count) {
      LogMsg(2, "%s", line);
      used = 0;
    }
  }
}

bool HasControlChars(const Array<wchar>& text) {
  for (uint32_t i = 0; i + 1 < text.Count(); ++i) {
    if (text[i] < 0x20 && text[i] != 0x0A) return true;
  }
  return false;
}

}  // namespace

// ---- Finished texts ---------------------------------------------------------------------

const std::u16string* TextDecodedCache::Find(std::u16string_view encoded) {
  if (!m_enabled) return nullptr;
  if (const auto it = m_newer.find(encoded); it != m_newer.end()) return &it->second;
  const auto it = m_older.find(encoded);
  if (it == m_older.end()) return nullptr;
  // Used again: into the newer generation, so it outlives the older.
  auto node = m_older.extract(it);
  if (m_newer.size() >= TEXT_DECODED_KEPT) {
    m_older.swap(m_newer);
    m_newer.clear();
  }
  return &m_newer.insert(std::move(node)).position->second;
}

void TextDecodedCache::Store(std::u16string_view encoded, std::u16string_view text) {
  if (!m_enabled || encoded.size() > TEXT_DECODED_MAX_WORDS || text.size() > TEXT_DECODED_MAX_WORDS) return;
  if (m_newer.size() >= TEXT_DECODED_KEPT) {
    m_older.swap(m_newer);
    m_newer.clear();
  }
  m_newer.insert_or_assign(std::u16string(encoded), std::u16string(text));
}

void TextDecodedCache::Clear() {
  m_newer.clear();
  m_older.clear();
  ++m_generation;
}

void TextDecodeContinue(TextContext* ctx, TextDecodeRequest* request, uint32_t id, const uint8_t* record) {
  // A cancelled decode only counts its strings in.
  if (!request->callback) {
    TextDecodeFinish(ctx, request);
    return;
  }
  TextCache* cache = &ctx->cache;
  // A string without its record (past the files, or a bad file) was logged
  // and may read otherwise next time: that text is not kept.
  if (!record && id != TextIdNone) request->keep = false;
  const Array<wchar>& source = request->buffers[request->current];
  request->current ^= 1;
  Array<wchar>* dest = &request->buffers[request->current];
  dest->SetCount(0);
  const wchar* term = source.Data() + source.Count();
  EDASSERT(TextParseCheck(source.Data(), term, TEXT_PARSE_ASSERT) == term);
  EDASSERT(cache->ids.IsEmpty());
  {
    TextParseScope scope(source.Data(), term);
    ScanReferences(cache, source.Data(), term, id);
    // The key of the last reference to the id.
    uint64_t key = 0;
    for (const TextRefInfo& ref : cache->refs) {
      if (ref.id == id) key = ref.key;
    }
    const wchar* tmpl = TextCacheTemplate(cache, record, key);
    Substitute(cache, source.Data(), term, id, tmpl, dest);
  }
  const wchar* destTerm = dest->Data() + dest->Count();
  EDASSERT(TextParseCheck(dest->Data(), destTerm, TEXT_PARSE_ASSERT) == destTerm);
  RequestCollected(ctx, request);
  TextDecodeFinish(ctx, request);
}

void TextDecodeFinish(TextContext* ctx, TextDecodeRequest* request) {
  EDASSERT(request->pending != 0);
  if (--request->pending) return;
  TextDecodeRequests* decodes = &ctx->decodes;
  const TextDecodeCallback callback = request->callback;
  if (!callback) {
    Release(decodes, request);
    return;
  }
  // Out of the hash before the callback, so that a cancel from inside it
  // finds nothing; on the free list only after it, as the text lives in the
  // request's buffer.
  decodes->hash.Remove(request);
  request->callback = nullptr;
  const Array<wchar>& source = request->buffers[request->current];
  request->current ^= 1;
  Array<wchar>* text = &request->buffers[request->current];
  TextFixupApply(text, source.Data(), request->language, request->sex);
  EDASSERT(text->Count() != 0 && text->Last() == 0);
  if (HasControlChars(*text)) {
    LogInvalid(*text);
    text->SetCount(0);
    text->Add(0);
  } else if (request->keep && request->keptGeneration == ctx->decoded.Generation()) {
    ctx->decoded.Store(std::u16string_view(request->encoded.Data(), request->encoded.Count()),
                       std::u16string_view(text->Data(), text->Count() - 1));
  }
  request->keep = false;
  callback(request->user, text->Data());
  request->user = 0;
  Release(decodes, request);
}

TextDecodeRequest* TextDecodeForDisplay(const wchar* text, TextDecodeCallback callback, uintptr_t user) {
  EDASSERT(text);
  EDASSERT(callback);
  TextContext* ctx = TextGetContext();
  const wchar* term = TextTermOf(text);
  const std::u16string_view encoded(text, size_t(term - text));
  TextCache* cache = &ctx->cache;
  if (const std::u16string* kept = ctx->decoded.Find(encoded)) {
    // As a decode would: the decodes whose strings are in answer first. The
    // callback may start decodes that drop the kept text, so it reads a copy.
    wchar shown[TEXT_DECODED_MAX_WORDS + 1];
    std::copy(kept->begin(), kept->end(), shown);
    shown[kept->size()] = 0;
    if (!cache->ready.IsEmpty() || !cache->emptyWaiting.IsEmpty() || !cache->pending.IsEmpty()) TextCacheUpdate(0);
    callback(user, shown);
    return nullptr;
  }
  // The empty string is how callers say "no text": it shows as the empty
  // text, without a word in the log.
  if (!*text) {
    callback(user, u"");
    return nullptr;
  }
  // Encoded strings arrive in server messages: an ill-formed one is shown as
  // the empty text.
  if ((*text & ~WORD_BIT_MORE) < WORD_VALUE_BASE || TextParseCheck(text, term, TEXT_PARSE_CHECK) != term) {
    LogMsg(2, "Text: An invalid string was given for display");
    {
      TextParseScope scope(text, term);
      TextParserDump();
    }
    callback(user, u"");
    return nullptr;
  }

  TextDecodeRequests* decodes = &ctx->decodes;
  TextDecodeRequest* request = decodes->free.First();
  if (request) {
    decodes->free.Unlink(request);
  } else {
    request = new (MEMALLOC(sizeof(TextDecodeRequest), 0)) TextDecodeRequest();
  }
  decodes->active.AddTail(request);
  decodes->hash.Add(request, RequestHash(callback, user));
  request->callback = callback;
  request->user = user;

  EDASSERT(request->pending == 0);
  request->current = 0;
  request->buffers[0].SetCount(0);
  request->buffers[0].Append(text, uint32_t(term - text));
  request->buffers[1].SetCount(0);
  request->language = ctx->language;
  request->sex = ctx->sex;
  request->fileLanguage = ctx->cache.fileCounts[ctx->language] ? ctx->language : 0;
  request->pending = 1;
  request->keep = ctx->decoded.Enabled() && encoded.size() <= TEXT_DECODED_MAX_WORDS;
  request->keptGeneration = ctx->decoded.Generation();
  request->encoded.SetCount(0);
  if (request->keep) request->encoded.Append(text, uint32_t(encoded.size()));

  EDASSERT(cache->ids.IsEmpty());
  {
    TextParseScope scope(text, term);
    ScanReferences(cache, request->buffers[0].Data(), request->buffers[0].Data() + request->buffers[0].Count(),
                   TextIdNone);
  }
  for (const TextRefInfo& ref : cache->refs) {
    if (ref.leaf) cache->ids.Add(ref.id);
  }
  EDASSERT(!cache->ids.IsEmpty());
  RequestCollected(ctx, request);
  TextCacheUpdate(0);
  TextDecodeFinish(ctx, request);
  return request;
}

void TextCancelDecode(TextDecodeCallback callback, uintptr_t user) {
  TextDecodeRequests* decodes = &TextGetContext()->decodes;
  auto same = [&](const TextDecodeRequest& r) { return r.callback == callback && r.user == user; };
  while (TextDecodeRequest* request = decodes->hash.Find(RequestHash(callback, user), same)) {
    decodes->hash.Remove(request);
    request->callback = nullptr;
    request->user = 0;
    if (request->pending == 0) Release(decodes, request);
  }
}

bool TextDecodeFreeAll(TextContext* ctx) {
  TextDecodeRequests* decodes = &ctx->decodes;
  bool active = false;
  for (List<TextDecodeRequest>* list : {&decodes->active, &decodes->free}) {
    while (TextDecodeRequest* request = list->First()) {
      if (request->callback) {
        active = true;
        decodes->hash.Remove(request);
      }
      list->Unlink(request);
      FreeRequest(request);
    }
  }
  return active;
}
