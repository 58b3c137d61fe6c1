// Command-line parser.
#include "Base/rtl/CmdApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/StrApi.h"

#include <cstring>

namespace {

void WipeString(CmdEntry* e) {
  if (!e->string) return;
  MemWipe(e->string, StrLenW(e->string) * sizeof(wchar));
  MemFree(e->string);
  e->string = nullptr;
}

constexpr uint32_t kNoEntry = 0xFFFFFFFF;
const wchar kTokenDelims[] = u" \"\t\r\n\x1A";
const wchar kGroupDelims[] = u" \"\t\r\n\x1A-/=:+";

class CCmdParser : public CHandleObject {
 public:
  ~CCmdParser() override {
    // String values may be passwords: wiped before the heap gets them back.
    for (CmdEntry& e : entries) WipeString(&e);
  }

  Array<CmdEntry> entries;
  Array<uint32_t> idLookup;    // id -> entry index (kNoEntry: none)
  Array<uint32_t> positional;  // entry indexes: required ones first, then the optional
  uint32_t required = 0;
};

struct ParseState {
  CCmdParser* parser;
  CmdExtraArgProc extraProc;
  CmdErrorProc errorProc;
  void* user;
  CmdEntry* waiting;     // switch whose value is the next token
  uint32_t positionals;  // positional arguments taken
  uint32_t depth;        // response files open
  // Set while masking: where the secret values lie. A mask reads past what a
  // parse would refuse, and opens no response file.
  Array<CmdTextRange>* secrets = nullptr;
  CmdEntry* emptySecret = nullptr;  // a secret the token ended with '=' or ':' and no value
};

bool IsSecret(const CmdEntry* e) { return (e->flags & CMD_FLAG_SECRET) != 0; }

void AddSecret(ParseState* s, const CmdEntry* e, size_t begin, size_t length) {
  if (s->secrets && IsSecret(e) && length) s->secrets->Add({begin, begin + length});
}

// Token buffers may hold a secret: wiped between tokens (so that a buffer
// the next token outgrows goes back to the heap clean) and at the end.
struct WipedChars : StrCharArrayW {
  ~WipedChars() { Clear(); }
  void Clear() {
    if (Count()) MemWipe(Data(), Count() * sizeof(wchar));
    SetCount(0);
  }
};

uint32_t TypeOf(const CmdEntry& e) { return e.flags & CMD_TYPE_MASK; }

}  // namespace

static CCmdParser* GetParser(HCmdParser handle) {
  EDASSERT(handle);
  return static_cast<CCmdParser*>(HandleGetObject(handle, CMD_HANDLE_KEY));
}

// ---- Creating and reading ------------------------------------------------------

HCmdParser CmdParserCreate(const CmdOption* rows, uint32_t count) {
  uint32_t largestId = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t kind = rows[i].flags & CMD_KIND_MASK;
    uint32_t type = rows[i].flags & CMD_TYPE_MASK;
    EDASSERTMSG(kind == CMD_KIND_SWITCH ? rows[i].name && rows[i].name[0] : !rows[i].name,
                "CmdParserCreate: a switch needs a name and a positional row has none");
    EDASSERTMSG(type <= CMD_TYPE_UINT, "CmdParserCreate: unknown value type");
    if (rows[i].id > largestId) largestId = rows[i].id;
  }

  CCmdParser* p = new CCmdParser;
  p->entries.SetCapacity(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const CmdOption& row = rows[i];
    uint32_t value = (row.flags & CMD_TYPE_MASK) == CMD_TYPE_BOOL && (row.flags & CMD_FLAG_DEFAULT_ON);
    p->entries.Add({row.flags, row.name, row.id, value, nullptr, row.name ? (uint32_t)StrLenW(row.name) : 0, 0});
  }
  // A direct lookup for small ids; a sparse table with large ids falls back
  // to a linear search rather than a huge array.
  uint64_t slots = (uint64_t)largestId + 1 < 2ull * count ? (uint64_t)largestId + 1 : 2ull * count;
  p->idLookup.SetCapacity((uint32_t)slots, (uint32_t)slots);
  for (uint32_t& slot : p->idLookup) slot = kNoEntry;
  for (uint32_t i = 0; i < count; ++i) {
    if (rows[i].id < slots && p->idLookup[rows[i].id] == kNoEntry) p->idLookup[rows[i].id] = i;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t kind = rows[i].flags & CMD_KIND_MASK;
      if (kind != CMD_KIND_SWITCH && (kind == CMD_KIND_REQUIRED) == (pass == 0)) p->positional.Add(i);
    }
    if (pass == 0) p->required = p->positional.Count();
  }
  return HandleCreate(p, "HCmdParser", CMD_HANDLE_KEY);
}

static CmdEntry* FindEntry(CCmdParser* p, uint32_t id) {
  if (id < p->idLookup.Count()) {
    uint32_t index = p->idLookup[id];
    return index == kNoEntry ? nullptr : &p->entries[index];
  }
  for (CmdEntry& e : p->entries) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

const CmdEntry* CmdGetOption(HCmdParser parser, uint32_t id) {
  CmdEntry* e = FindEntry(GetParser(parser), id);
  EDASSERTMSG(e, "CmdGetOption: id not in the option table");
  return e;
}

uint32_t CmdGetValue(HCmdParser parser, uint32_t id) { return CmdGetOption(parser, id)->value; }

float CmdGetFloat(HCmdParser parser, uint32_t id) {
  uint32_t bits = CmdGetOption(parser, id)->value;
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

const wchar* CmdGetString(HCmdParser parser, uint32_t id) {
  const CmdEntry* e = CmdGetOption(parser, id);
  return e->string ? e->string : u"";
}

// ---- Parsing ---------------------------------------------------------------------

static void ReportError(ParseState* s, int kind, const wchar* arg, const wchar* arg2) {
  if (!s->errorProc) return;
  static const wchar* const kMessages[] = {u"Invalid argument: %s", u"Invalid file: %s",
                                           u"Argument %s invalid value: %s", u"Too few arguments",
                                           u"Too many arguments: %s"};
  size_t size = (arg ? StrLenW(arg) : 0) + (arg2 ? StrLenW(arg2) : 0) + 256;
  wchar* message = static_cast<wchar*>(MEMALLOC(size * sizeof(wchar), 0));
  StrPrintfW(message, size, kMessages[kind], arg ? arg : u"", arg2 ? arg2 : u"");
  s->errorProc(message, kind, arg, arg2, s->user);
  MemFree(message);
}

static void SetValue(ParseState* s, CmdEntry* e, const wchar* text) {
  e->given = 1;
  const wchar* end = text;
  switch (TypeOf(*e)) {
    case CMD_TYPE_BOOL:
      if (!text[0]) {
        e->value = (e->flags & CMD_FLAG_DEFAULT_ON) ? 0 : 1;
      } else if (text[0] == '+' && !text[1]) {
        e->value = 1;
      } else if (text[0] == '-' && !text[1]) {
        e->value = 0;
      } else {
        ReportError(s, CMD_ERROR_VALUE, e->name ? e->name : u"", text);
      }
      return;
    case CMD_TYPE_FLOAT: {
      float f = (float)StrToFloatW(text, &end);
      memcpy(&e->value, &f, sizeof f);
      break;
    }
    case CMD_TYPE_INT:
      e->value = (uint32_t)StrToIntW(text, &end, 0);
      break;
    case CMD_TYPE_UINT:
      e->value = StrToUintW(text, &end, 0);
      break;
    case CMD_TYPE_STRING:
      WipeString(e);
      e->string = StrDupW(text);
      return;
    default:
      EDASSERTMSG(false, "CmdParse: unknown value type");
  }
  // A number's leftover characters make the value suspect; it is still kept.
  if (*end) ReportError(s, CMD_ERROR_VALUE, e->name ? e->name : u"", text);
}

static bool NamesEqual(const CmdEntry& e, const wchar* a, const wchar* b, size_t n) {
  return (e.flags & CMD_FLAG_CASE_EXACT) ? StrCmpW(a, b, n) == 0 : StrCmpIW(a, b, n) == 0;
}

// The switch named at the start of `text` (`textLength` characters), and in
// *advance the characters it takes. After a switch `prev` of the same piece, a
// name that shares its first characters may stand without them (sndasiowinmm:
// sndasio, sndwinmm).
static CmdEntry* MatchName(CCmdParser* p, const wchar* text, size_t textLength, const CmdEntry* prev,
                           uint32_t* advance) {
  for (int64_t k = prev ? prev->nameLength : 0; k >= 0; --k) {
    CmdEntry* best = nullptr;
    for (CmdEntry& e : p->entries) {
      if ((e.flags & CMD_KIND_MASK) != CMD_KIND_SWITCH || e.nameLength <= (uint32_t)k) continue;
      if (best && e.nameLength <= best->nameLength) continue;
      if (k && !NamesEqual(e, e.name, prev->name, (size_t)k)) continue;
      size_t tail = e.nameLength - (size_t)k;
      if (tail > textLength || !NamesEqual(e, e.name + k, text, tail)) continue;
      best = &e;
      if (tail == textLength) break;
    }
    if (best) {
      *advance = best->nameLength - (uint32_t)k;
      return best;
    }
  }
  return nullptr;
}

// A token that starts with '-' or '/'; false when a name in it is unknown.
// `at` is where the token lies in the text being masked.
static bool ParseSwitchGroup(ParseState* s, const wchar* token, size_t at) {
  const wchar* cursor = token;
  WipedChars piece;
  for (;;) {
    piece.Clear();
    if (!StrTokenizeW(&cursor, &piece, kGroupDelims)) return true;
    const wchar* rest = piece.Data();
    if (!rest[0]) continue;
    // Measured once: a long run of switches in one piece (a response file can
    // hold one) must not cost a pass over the rest of it for every switch.
    const wchar* end = rest + StrLenW(rest);
    // A token holds no quote, so the piece ends where the cursor stopped.
    const size_t pieceAt = at + size_t(cursor - token) - size_t(end - rest);
    CmdEntry* matched = nullptr;
    while (*rest) {
      uint32_t advance = 0;
      CmdEntry* e = MatchName(s->parser, rest, size_t(end - rest), matched, &advance);
      if (!e) {
        if (s->secrets) break;  // a mask reads on: a secret may follow
        ReportError(s, CMD_ERROR_ARGUMENT, rest, nullptr);
        return false;
      }
      rest += advance;
      if (!*rest || TypeOf(*e) != CMD_TYPE_BOOL) {
        matched = e;
        break;
      }
      SetValue(s, e, u"");
      matched = e;
    }
    if (!matched) continue;
    // The tokenizer leaves the cursor on the delimiter that ended the piece.
    wchar delim = *cursor;
    if (delim == '=' || delim == ':') {
      AddSecret(s, matched, at + size_t(cursor + 1 - token), StrLenW(cursor + 1));
      if (!cursor[1] && IsSecret(matched)) s->emptySecret = matched;
      SetValue(s, matched, cursor + 1);
      return true;
    }
    if (TypeOf(*matched) != CMD_TYPE_BOOL) {
      if (*rest) {
        AddSecret(s, matched, pieceAt + size_t(rest - piece.Data()), size_t(end - rest));
        SetValue(s, matched, rest);
      } else {
        s->waiting = matched;
      }
      return true;
    }
    if (delim == '+' || delim == '-') {
      const wchar sign[2] = {delim, 0};
      SetValue(s, matched, sign);
      ++cursor;
    } else {
      SetValue(s, matched, u"");
    }
  }
}

static bool ParseText(ParseState* s, const wchar* text);

// A response file: 16-bit little-endian text after a byte-order mark, read
// with the same rules and state as the command line around it.
static bool ParseResponseFile(ParseState* s, const wchar* path) {
  if (s->depth >= CMD_RESPONSE_DEPTH_MAX) {
    ReportError(s, CMD_ERROR_FILE, path, nullptr);
    return false;
  }
  uint32_t error = 0;
  // A response file may hold a password: its contents are wiped when freed.
  HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_SHARED_READ | FILE_OPEN_SECRET, &error);
  if (!file) {
    ReportError(s, CMD_ERROR_FILE, path, nullptr);
    return false;
  }
  uint32_t size = 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(FileLockData(file, &size));
  // Text without the mark is refused rather than guessed at.
  bool marked = bytes && size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  WipedChars text;
  if (marked) {
    uint32_t units = (size - 2) / 2;
    text.SetCapacity(units + 1, units + 1);
    for (uint32_t i = 0; i < units; ++i) text[i] = wchar(bytes[2 + 2 * i] | bytes[3 + 2 * i] << 8);
    text[units] = 0;
  }
  if (bytes) FileUnlockData(file, bytes);
  HandleClose(file);
  if (!marked) {
    ReportError(s, CMD_ERROR_FILE, path, nullptr);
    return false;
  }
  ++s->depth;
  bool ok = ParseText(s, text.Data());
  --s->depth;
  return ok;
}

// Where the next token of `cursor` begins: past the delimiters and an
// opening quote, as the tokenizer reads them.
static const wchar* TokenStart(const wchar* cursor) {
  for (; *cursor; ++cursor) {
    bool delimiter = false;
    for (const wchar* d = kTokenDelims; *d; ++d) delimiter |= *d == *cursor;
    if (!delimiter) break;
    if (*cursor == '"') return cursor + 1;
  }
  return cursor;
}

static bool ParseText(ParseState* s, const wchar* text) {
  const wchar* cursor = text;
  WipedChars token;
  for (;;) {
    token.Clear();
    const size_t at = size_t(TokenStart(cursor) - text);
    if (!StrTokenizeW(&cursor, &token, kTokenDelims)) return true;
    const wchar* t = token.Data();
    if (s->waiting) {
      AddSecret(s, s->waiting, at, StrLenW(t));
      SetValue(s, s->waiting, t);
      s->waiting = nullptr;
      continue;
    }
    if (s->secrets) {
      // "-password:"a b"" reads as an empty value and an argument, yet the
      // quoted text is what was meant: it is masked too.
      s->emptySecret = nullptr;
      if (t[0] == '-' || t[0] == '/') ParseSwitchGroup(s, t, at);
      if (s->emptySecret && *cursor == '"') s->waiting = s->emptySecret;
      continue;  // response files and arguments hold nothing to mask here
    }
    if ((t[0] == '-' || t[0] == '/') && ParseSwitchGroup(s, t, at)) continue;
    if (t[0] == '@') {
      if (!ParseResponseFile(s, t + 1)) return false;
      continue;
    }
    CCmdParser* p = s->parser;
    if (s->positionals < p->positional.Count()) {
      SetValue(s, &p->entries[p->positional[s->positionals++]], t);
    } else if (!s->extraProc || !s->extraProc(t, s->user)) {
      ReportError(s, CMD_ERROR_TOO_MANY, t, nullptr);
      return false;
    }
  }
}

int CmdParse(HCmdParser parser, CmdExtraArgProc extraProc, CmdErrorProc errorProc, const wchar* text,
             void* user) {
  ParseState s{GetParser(parser), extraProc, errorProc, user, nullptr, 0, 0};
  if (!text) {
    // The program path is the first token; the arguments follow it.
    text = BaseOs().getCommandLine();
    StrCharArrayW program;
    StrTokenizeW(&text, &program, kTokenDelims);
    while (*text == ' ') ++text;
  }
  if (!ParseText(&s, text)) return 0;
  if (s.positionals < s.parser->required) {
    ReportError(&s, CMD_ERROR_TOO_FEW, nullptr, nullptr);
    return 0;
  }
  return 1;
}

void CmdFindSecrets(const CmdOption* rows, uint32_t count, const wchar* text, Array<CmdTextRange>* out) {
  EDASSERT(text && out);
  out->SetCount(0);
  HCmdParser parser = CmdParserCreate(rows, count);
  ParseState s{GetParser(parser), nullptr, nullptr, nullptr, nullptr, 0, 0, out};
  ParseText(&s, text);
  HandleClose(parser);
}

void CmdMaskSecrets(const CmdOption* rows, uint32_t count, const wchar* text, StrCharArrayW* out) {
  EDASSERT(text && out);
  Array<CmdTextRange> secrets;
  CmdFindSecrets(rows, count, text, &secrets);
  static const wchar kMask[] = u"***";
  out->SetCount(0);
  size_t done = 0;
  const size_t length = StrLenW(text);
  for (const CmdTextRange& r : secrets) {
    out->Append(text + done, uint32_t(r.begin - done));
    out->Append(kMask, 3);
    done = r.end;
  }
  out->Append(text + done, uint32_t(length - done));
  out->Add(0);
}
