// Profile files.
#include "Base/rtl/ProfileApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TokenApi.h"

#include <cstddef>

namespace {

// A key and its values by position. The key owns the strings, which StoreValue allocates, and
// frees them with itself; a null slot reads like an absent value, so getters give their default.
struct CProfKey {
  explicit CProfKey(const wchar* n) : name(n) {}
  ~CProfKey() {
    for (wchar* v : values) MemFree(v);
  }
  TokenKey name;
  HashLink link;
  Array<wchar*> values;  // null: an empty slot
};

struct CProfSection {
  explicit CProfSection(const wchar* n) : name(n) {}
  ~CProfSection() {
    // The key is taken out of the table before it is deleted because the table's link lies inside
    // the key.
    while (CProfKey* k = keys.First()) {
      keys.Remove(k);
      delete k;
    }
  }
  TokenKey name;
  HashLink link;
  Hash<CProfKey> keys{HASH_LINK_OFFSET(CProfKey, link)};
};

class CProfile : public CHandleObject {
 public:
  ~CProfile() override {
    while (CProfSection* s = sections.First()) {
      sections.Remove(s);
      delete s;
    }
    // Files still here were never parsed. GetProfile closes the ones it has read and empties the
    // list, so no handle is closed twice.
    for (HFile f : pending) HandleClose(f);
  }
  Hash<CProfSection> sections{HASH_LINK_OFFSET(CProfSection, link)};
  Array<HFile> pending{64};  // loaded, not parsed yet
};

// An enumeration keeps its profile alive; sections and keys are never removed
// while the profile lives, so the cursor stays valid.
class CProfEnum : public CHandleObject {
 public:
  // Paired with the Release in the destructor, so the caller may close the profile's handle while
  // the enumeration is still open.
  explicit CProfEnum(CProfile* p) : profile(p) { profile->AddRef(); }
  ~CProfEnum() override { profile->Release(); }
  CProfile* profile;
  CProfSection* section = nullptr;
  CProfKey* key = nullptr;
  bool ofKeys = false;
};

bool IsBlank(wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A ';' opens a comment only after white space or U+FEFF (the byte-order
// mark, wherever that character stands).
bool OpensComment(wchar prev, wchar c) { return c == ';' && (prev == 0xFEFF || IsBlank(prev)); }

}  // namespace

// ---- Storage -------------------------------------------------------------------

static CProfSection* FindSection(CProfile* p, const wchar* name) {
  return p->sections.Find(StrHashIW(name), [name](const CProfSection& s) { return TokenKeyEquals(s.name, name); });
}

// A header met again, in the same file or a later one, leads to the section that exists. Its keys
// merge, and a later value replaces an earlier one slot by slot.
static CProfSection* GetSection(CProfile* p, const wchar* name) {
  CProfSection* s = FindSection(p, name);
  if (!s) {
    s = new CProfSection(name);
    // The hash must be computed as in FindSection, or the section would not be found again and a
    // second one of the same name would be added.
    p->sections.Add(s, StrHashIW(name));
  }
  return s;
}

static CProfKey* FindKey(CProfSection* s, const wchar* name) {
  return s->keys.Find(StrHashIW(name), [name](const CProfKey& k) { return TokenKeyEquals(k.name, name); });
}

static CProfKey* GetKey(CProfSection* s, const wchar* name) {
  CProfKey* k = FindKey(s, name);
  if (!k) {
    k = new CProfKey(name);
    s->keys.Add(k, StrHashIW(name));
  }
  return k;
}

// `value` of `length` characters; an empty value leaves an empty slot.
static void StoreValue(CProfKey* k, uint32_t index, const wchar* value, size_t length) {
  // The largest index is refused because index + 1 would wrap to 0.
  EDASSERT(index < 0xFFFFFFFF);
  if (index >= k->values.Count()) {
    uint32_t old = k->values.Count();
    k->values.GrowToCount(index + 1);
    // New slots are set to null before anything reads or frees them. Storing index 3 in a key with
    // one value grows it to four and clears slots 1 to 3.
    for (uint32_t i = old; i <= index; ++i) k->values[i] = nullptr;
  }
  // The old string is freed before the new one is copied, so `value` must not point into it, and
  // pointers handed out earlier for this slot end here.
  MemFree(k->values[index]);
  k->values[index] = nullptr;
  if (length) {
    wchar* copy = static_cast<wchar*>(MEMALLOC((length + 1) * sizeof(wchar), 0));
    MemCopy(copy, value, length * sizeof(wchar));
    copy[length] = 0;
    k->values[index] = copy;
  }
}

// ---- Parsing ---------------------------------------------------------------------

namespace {

// The parser's place in the text. A comment runs to the line's end, a header to ']' or the line's
// end, a key name to '=', a comment or the line's end, and values to a comment or line end outside
// quotes.
enum ParseMode { kBetween, kComment, kHeader, kKeyName, kValues };

// Reads one file's text into the profile, character by character.
class ProfileParser {
 public:
  explicit ProfileParser(CProfile* p) : m_profile(p) {}

  void Parse(const wchar* text, uint32_t length) {
    // Starting as if after a byte-order mark lets a ';' that is the very first character open a
    // comment.
    wchar prev = 0xFEFF;
    for (uint32_t i = 0; i < length; prev = text[i++]) Step(text[i], prev);
    // The end of the text closes what is open, as a line end would, so a last line without a line
    // break is not lost.
    switch (m_mode) {
      case kHeader:
        EndHeader();
        break;
      case kKeyName:
        EndKeyName();
        break;
      case kValues:
        EndValue(false);
        break;
      default:
        break;
    }
  }

 private:
  void Step(wchar c, wchar prev) {
    bool lineEnd = c == '\r' || c == '\n';
    // Header mode ignores this flag, so "[a ;b]" names the section "a ;b".
    bool comment = OpensComment(prev, c);
    switch (m_mode) {
      case kBetween:
        if (IsBlank(c)) return;
        if (comment) {
          m_mode = kComment;
        } else if (c == '[') {
          m_text.SetCount(0);
          m_mode = kHeader;
        } else {
          m_text.SetCount(0);
          m_mode = kKeyName;
          // The same character is stepped again under the new mode, so that it meets the key
          // name's rules: in "=5" the '=' ends an empty name at once.
          Step(c, prev);
        }
        return;
      case kComment:
        if (lineEnd) m_mode = kBetween;
        return;
      case kHeader:
        if (c == ']' || lineEnd) {
          EndHeader();
          // The rest of the line is read afresh, so "[s] k=1" opens section s and sets its key k.
          m_mode = kBetween;
        } else {
          m_text.Add(c);
        }
        return;
      case kKeyName:
        if (c == '=') {
          EndKeyName();
          BeginValue(0);
          m_mode = kValues;
        } else if (lineEnd || comment) {
          // A name without '=' still creates its key, with no values: it shows up in enumerations,
          // while getters return their default.
          EndKeyName();
          m_mode = lineEnd ? kBetween : kComment;
        } else {
          m_text.Add(c);
        }
        return;
      case kValues:
        StepValue(c, lineEnd, comment);
        return;
    }
  }

  // Collects one value, with m_kept marking the end of what counts. In `k= "x, y" , z ;c` the
  // leading blank is skipped and the quoted comma kept; the blank after the quote is added but not
  // counted, so the comma stores "x, y". Then "z" is stored when the ';' after a blank opens the
  // comment.
  void StepValue(wchar c, bool lineEnd, bool comment) {
    if (c == '"') {
      // Quotes toggle anywhere and are not stored: `a"b"c` reads as abc.
      m_quoted = !m_quoted;
      m_sawQuote = true;
      return;
    }
    if (m_quoted) {
      // Commas, semicolons and line feeds are plain text within quotes, so an unclosed quote runs
      // on over the following lines. A quoted CR LF is stored as a line feed alone.
      if (c != '\r') {
        m_text.Add(c);
        m_kept = m_text.Count();
      }
      return;
    }
    if (c == ',') {
      EndValue(true);
      BeginValue(m_index + 1);
    } else if (lineEnd || comment) {
      EndValue(false);
      m_mode = lineEnd ? kBetween : kComment;
    } else if (IsBlank(c)) {
      // Leading blanks are dropped, but after a quote they may lie inside the value: `"" a` reads
      // as a blank and an a. They count only once another character follows.
      if (m_text.Count() || m_sawQuote) m_text.Add(c);
    } else {
      m_text.Add(c);
      m_kept = m_text.Count();
    }
  }

  // The name is taken untrimmed, so "[ a ]" and "[a]" are different sections.
  void EndHeader() {
    m_text.Add(0);
    m_section = GetSection(m_profile, m_text.Data());
  }

  void EndKeyName() {
    uint32_t n = m_text.Count();
    while (n && IsBlank(m_text[n - 1])) --n;
    m_text.SetCount(n);
    m_text.Add(0);
    // Keys before the first header belong to the section without a name.
    if (!m_section) m_section = GetSection(m_profile, u"");
    m_key = GetKey(m_section, m_text.Data());
  }

  void BeginValue(uint32_t index) {
    m_index = index;
    m_text.SetCount(0);
    m_kept = 0;
    m_quoted = false;
    m_sawQuote = false;
  }

  // A value before ',' is stored even when empty; at the end of a line only
  // when it holds something.
  void EndValue(bool beforeComma) {
    // "k=1,,3," stores slots 0 to 2, the middle one empty, and no fourth. So "k=" in a later file
    // leaves an earlier value alone, while "k=," empties slot 0.
    if (beforeComma || m_kept) StoreValue(m_key, m_index, m_text.Data(), m_kept);
  }

  CProfile* m_profile;
  CProfSection* m_section = nullptr;
  CProfKey* m_key = nullptr;
  ParseMode m_mode = kBetween;
  StrCharArrayW m_text;
  uint32_t m_kept = 0;  // characters of the value without its trailing white space
  uint32_t m_index = 0;
  bool m_quoted = false;
  bool m_sawQuote = false;
};

}  // namespace

static void ParseFile(CProfile* p, const uint8_t* bytes, uint32_t size) {
  // Only little-endian UTF-16 with its byte-order mark is accepted. Anything else is logged and
  // adds nothing, and the files after it are still read.
  if (!bytes || size < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    LogMsgW(2, u"Profile: Invalid unicode file");
    return;
  }
  // An odd last byte is ignored: a size of 7 gives two characters.
  uint32_t length = (size - 2) / 2;
  StrCharArrayW text;
  text.SetCapacity(length, length);
  for (uint32_t i = 0; i < length; ++i) text[i] = wchar(bytes[2 + 2 * i] | bytes[3 + 2 * i] << 8);
  ProfileParser(p).Parse(text.Data(), length);
}

// Every operation works on the merged data: files loaded since the last one
// are parsed first, in load order.
static CProfile* GetProfile(HProfile handle) {
  EDASSERT(handle);
  CProfile* p = dynamic_cast<CProfile*>(HandleGetObject(handle, 0));
  EDASSERTMSG(p, "not a profile handle");
  for (uint32_t i = 0; i < p->pending.Count(); ++i) {
    HFile file = p->pending[i];
    uint32_t size = 0;
    const void* bytes = FileLockData(file, &size);
    ParseFile(p, static_cast<const uint8_t*>(bytes), size);
    if (bytes) FileUnlockData(file, bytes);
    HandleClose(file);
  }
  // Cleared because these handles are closed now; left in the list, they would be parsed and
  // closed again.
  p->pending.SetCount(0);
  return p;
}

// ---- Interface --------------------------------------------------------------------

HProfile ProfileCreate() { return HandleCreate(new CProfile, "HProfile", 0); }

int ProfileLoad(HProfile profile, const wchar* path) {
  EDASSERT(path);
  // Fetching the profile parses the file loaded before this one, so load order holds and later
  // files override earlier ones. The new file is only opened here: a result of 1 does not say that
  // its format is valid, which shows at the next operation.
  CProfile* p = GetProfile(profile);
  uint32_t error = 0;
  HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error);
  if (!file) return 0;
  p->pending.Add(file);
  return 1;
}

static void Append(StrCharArrayW* out, const wchar* s) {
  size_t n = StrLenW(s);
  out->Append(s, (uint32_t)n);
}

// A value that the parser would not read back as it stands: one with a comma,
// a line break, a ';' that opens a comment or white space at either end.
// Quoting keeps such a value whole; every other value is written bare.
// (A double quote inside a value has no written form: it toggles quoting;
// nor has a carriage return: quoted, it is dropped.)
static bool NeedsQuotes(const wchar* value) {
  if (!value || !value[0]) return false;
  if (IsBlank(value[0])) return true;
  // A value follows '=' or ',', neither of which lets a ';' open a comment, so ";x" and "a;b" are
  // written bare while "a ;b" is quoted.
  wchar prev = 0;
  for (const wchar* c = value; *c; prev = *c++) {
    if (*c == ',' || *c == '\r' || *c == '\n' || OpensComment(prev, *c)) return true;
    if (!c[1] && IsBlank(*c)) return true;
  }
  return false;
}

// Names have no quoted form: they are written bare, on a line of their own
// ("[section]", "key="), and must read back as they stand.
static bool SectionNameReadsBack(const wchar* name) {
  for (const wchar* c = name; *c; ++c) {
    if (*c == ']' || *c == '\r' || *c == '\n') return false;
  }
  return true;
}
// The empty name passes, since a line such as "=5" reads back as a key with an empty name.
static bool KeyNameReadsBack(const wchar* name) {
  if (name[0] == '[' || IsBlank(name[0])) return false;  // a header; skipped
  wchar prev = '\n';                                      // a key starts a line
  for (const wchar* c = name; *c; prev = *c++) {
    if (*c == '=' || *c == '\r' || *c == '\n' || OpensComment(prev, *c)) return false;
    if (!c[1] && IsBlank(*c)) return false;  // trimmed
  }
  return true;
}

void ProfileSerialize(HProfile profile, StrCharArrayW* out) {
  CProfile* p = GetProfile(profile);
  // The old terminator is removed so that the new text joins what the caller already has; a new
  // one is added at the end.
  if (out->Count() && out->Last() == 0) out->SetCount(out->Count() - 1);
  out->Reserve(out->Count() + PROFILE_SERIALIZE_RESERVE);
  out->Add(0xFEFF);
  for (CProfSection* s : p->sections) {
    Append(out, u"[");
    Append(out, s->name.Name());
    // The section without a name is written as "[]", which reads back as the same empty name.
    Append(out, u"]\r\n");
    for (CProfKey* k : s->keys) {
      Append(out, k->name.Name());
      Append(out, u"=");
      for (uint32_t i = 0; i < k->values.Count(); ++i) {
        // An empty slot writes nothing, but its comma keeps the later values in place: "1", empty,
        // "3" becomes 1,,3.
        if (i) Append(out, u",");
        const wchar* value = k->values[i];
        if (NeedsQuotes(value)) {
          Append(out, u"\"");
          Append(out, value);
          Append(out, u"\"");
        } else if (value) {
          Append(out, value);
        }
      }
      Append(out, u"\r\n");
    }
    Append(out, u"\r\n");
  }
  out->Add(0);
}

int ProfileSave(HProfile profile, const wchar* path) {
  EDASSERT(path);
  StrCharArrayW text;
  ProfileSerialize(profile, &text);
  // The count is at least two here, the mark and the terminator, so the subtraction cannot wrap.
  uint32_t units = text.Count() - 1;  // without the terminator
  Array<uint8_t> bytes;
  bytes.SetCapacity(units * 2, units * 2);
  for (uint32_t i = 0; i < units; ++i) {
    // Low byte first, so the leading 0xFEFF becomes the bytes FF FE that ParseFile requires.
    bytes[2 * i] = uint8_t(text[i]);
    bytes[2 * i + 1] = uint8_t(text[i] >> 8);
  }
  uint32_t error = 0;
  // REPLACE: a shorter profile must not leave the old file's tail behind.
  HFile file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_REPLACE, &error);
  if (!file) return 0;
  bool written = FileWrite(file, bytes.Data(), bytes.Count());
  HandleClose(file);
  return written ? 1 : 0;
}

// A missing section, a missing key, an index past the end and an empty slot all give null. Nothing
// is created by looking, unlike with GetSection and GetKey.
static const wchar* FindValue(CProfile* p, const wchar* section, const wchar* key, uint32_t index) {
  EDASSERT(section && key);
  CProfSection* s = FindSection(p, section);
  CProfKey* k = s ? FindKey(s, key) : nullptr;
  if (!k || index >= k->values.Count()) return nullptr;
  return k->values[index];  // null when empty
}

const wchar* ProfileGetString(HProfile profile, const wchar* section, const wchar* key, const wchar* def,
                              uint32_t index) {
  const wchar* v = FindValue(GetProfile(profile), section, key, index);
  // The result is the profile's own string or the caller's default, not a copy. It lasts until the
  // slot is stored again, which a newly loaded file can also cause, or until the profile is
  // destroyed.
  return v ? v : def;
}

// Checks what the conversion left: false (logged) when nothing was read.
static bool CheckNumber(const wchar* section, const wchar* key, const wchar* value, const wchar* end,
                        const wchar* typeName) {
  if (end == value) {
    LogMsgW(2, u"The profile string [%s]:%s:'%s' is not a valid %s.", section, key, value, typeName);
    return false;
  }
  while (*end == ' ' || (*end >= '\t' && *end <= '\r')) ++end;
  // Trailing text is only reported: "12px" is logged and still gives 12, "12 " passes silently,
  // and "px" has failed above and gives the default.
  if (*end) {
    LogMsgW(1, u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.", section, key,
            value);
  }
  return true;
}

// Value `index` converted by `convert`; the default when absent or unreadable.
template <typename T, typename Convert>
static T GetNumber(HProfile profile, const wchar* section, const wchar* key, T def, uint32_t index,
                   const wchar* typeName, Convert&& convert) {
  const wchar* v = FindValue(GetProfile(profile), section, key, index);
  if (!v) return def;
  const wchar* end;
  T n = convert(v, &end);
  return CheckNumber(section, key, v, end, typeName) ? n : def;
}

int32_t ProfileGetSInt(HProfile profile, const wchar* section, const wchar* key, int32_t def, uint32_t index) {
  return GetNumber(profile, section, key, def, index, u"integer",
                   [](const wchar* v, const wchar** end) { return StrToIntW(v, end, 0); });
}

uint32_t ProfileGetInt(HProfile profile, const wchar* section, const wchar* key, uint32_t def, uint32_t index) {
  return GetNumber(profile, section, key, def, index, u"unsigned integer",
                   [](const wchar* v, const wchar** end) { return StrToUintW(v, end, 0); });
}

float ProfileGetFloat(HProfile profile, const wchar* section, const wchar* key, float def, uint32_t index) {
  return GetNumber(profile, section, key, def, index, u"float",
                   [](const wchar* v, const wchar** end) { return (float)StrToFloatW(v, end); });
}

// An empty string empties the slot, so a getter then returns its default. The names are checked
// because they are saved without quotes and would otherwise come back as something else.
void ProfileSetString(HProfile profile, const wchar* section, const wchar* key, const wchar* value,
                      uint32_t index) {
  EDASSERT(section && key && value);
  EDASSERTMSG(SectionNameReadsBack(section), "ProfileSetString: the section name has no written form");
  EDASSERTMSG(KeyNameReadsBack(key), "ProfileSetString: the key name has no written form");
  // Files already loaded are parsed before the value is stored; otherwise the next operation would
  // parse them over it.
  CProfile* p = GetProfile(profile);
  StoreValue(GetKey(GetSection(p, section), key), index, value, StrLenW(value));
}

void ProfileSetInt(HProfile profile, const wchar* section, const wchar* key, uint32_t value, uint32_t index) {
  // The largest value, 4294967295, takes ten digits and the terminator.
  wchar text[16];
  StrPrintfW(text, 16, u"%u", value);
  ProfileSetString(profile, section, key, text, index);
}

// ---- Enumerations -------------------------------------------------------------------

static CProfEnum* GetEnum(HandleRec* handle, bool ofKeys) {
  EDASSERT(handle);
  CProfEnum* e = dynamic_cast<CProfEnum*>(HandleGetObject(handle, 0));
  // Both kinds of enumeration are the same class, so the cast alone cannot tell them apart; the
  // flag does.
  EDASSERTMSG(e && e->ofKeys == ofKeys, "not a profile enumeration of this kind");
  return e;
}

HProfSectionEnum ProfileEnumSections(HProfile profile) {
  CProfile* p = GetProfile(profile);
  CProfEnum* e = new CProfEnum(p);
  e->section = p->sections.First();
  return HandleCreate(e, "HProfSectionEnum", 0);
}

const wchar* ProfileNextSection(HProfSectionEnum sections) {
  CProfEnum* e = GetEnum(sections, false);
  if (!e->section) return nullptr;
  const wchar* name = e->section->name.Name();
  // The cursor moves on before the name is returned. Once it is null, every further call returns
  // null.
  e->section = e->profile->sections.Next(e->section);
  return name;
}

HProfKeyEnum ProfileEnumKeys(HProfile profile, const wchar* section) {
  EDASSERT(section);
  CProfile* p = GetProfile(profile);
  CProfEnum* e = new CProfEnum(p);
  e->ofKeys = true;
  e->section = FindSection(p, section);
  // An unknown section still gives a valid handle, whose first ProfileNextKey returns null.
  e->key = e->section ? e->section->keys.First() : nullptr;
  return HandleCreate(e, "HProfKeyEnum", 0);
}

const wchar* ProfileNextKey(HProfKeyEnum keys) {
  CProfEnum* e = GetEnum(keys, true);
  if (!e->key) return nullptr;
  const wchar* name = e->key->name.Name();
  // A key is set only when its section was found, so the section cannot be null here.
  e->key = e->section->keys.Next(e->key);
  return name;
}
