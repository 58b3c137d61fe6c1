// The game-UI kit's spies.
#include "support/gameui/GmUiSpy.h"

#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"

#include <cstdio>

namespace {

// Expects *data just past the word that opened the literal and leaves it past the closing one, so
// the caller can go on parsing there. Characters from 0x80 up print as '?'.
void GmSpyAppendLiteral(const wchar** data, const wchar* term, std::string* out) {
  *out += '"';
  while (*data < term && **data != TERM_INTERMEDIATE) {
    const wchar c = *(*data)++;
    *out += c < 0x80 ? char(c) : '?';
  }
  ++*data;  // the closing word
  *out += '"';
}

// One string up to its terminator (0, or 1 for a nested one); the data is known well formed.
void GmSpyString(const wchar** data, const wchar* term, std::string* out) {
  // Tracks whether a segment came before, so '+' stands only between segments and never leads.
  bool first = true;
  for (;;) {
    const wchar w = **data;
    if (w == TERM_FINAL || w == TERM_INTERMEDIATE) {
      ++*data;
      return;
    }
    if (!first) *out += '+';
    first = false;
    if (w == CONCAT_LITERAL) {
      ++*data;
      GmSpyAppendLiteral(data, term, out);
      continue;
    }
    // The joining word is optional here: a reference that opens the string has none, a later one
    // may.
    if (w == CONCAT_STRING) ++*data;
    uint32_t id = 0;
    uint64_t key = 0;
    *data = TextParseStringRef(*data, term, &id, &key);
    *out += std::to_string(id);
    // A zero key is left out, so id 12 prints as 12{} and with key 34 as 12#34{}.
    if (key) *out += "#" + std::to_string(key);
    *out += '{';
    bool firstParam = true;
    while (IsParam(*data)) {
      // The kind is the word's offset from 0x100: 0x10A prints as "10:".
      const uint32_t kind = uint32_t(**data - 0x100);
      if (!firstParam) *out += ',';
      firstParam = false;
      *out += std::to_string(kind) + ':';
      if (IsParamSegment(*data)) {
        ++*data;
        // The nested call consumes its own terminator, so this loop resumes at the next parameter.
        GmSpyString(data, term, out);
      } else if (IsParamLiteral(*data)) {
        ++*data;
        GmSpyAppendLiteral(data, term, out);
      } else {
        uint64_t value = 0;
        *data = TextParseNumber64(*data + 1, term, &value);
        *out += std::to_string(value);
      }
    }
    *out += '}';
  }
}

// %g drops trailing zeros and keeps six significant digits: 1.0f prints as 1, 0.5f as 0.5.
std::string GmSpyFloat(float v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%g", double(v));
  return buf;
}

}  // namespace

std::string GmTextSpy(const wchar* text) {
  if (!text) return "(null)";
  if (!*text) return "(empty)";
  const wchar* term = TextTermOf(text);
  // GmSpyString trusts its input, so a text whose parse does not end exactly at the terminator is
  // turned away here.
  if (TextParseCheck(text, term, TEXT_PARSE_CHECK) != term) return "(not encoded)";
  std::string out;
  const wchar* data = text;
  GmSpyString(&data, term, &out);
  return out;
}

GmFrameSpy::GmFrameSpy() {
// Stringises each procedure's own identifier, so the printed name follows the windows list without
// a second table.
#define GM_SPY_NAME_PROC(Name) NameProc(Name, #Name);
  GM_WINDOWS_PROCS(GM_SPY_NAME_PROC)
#undef GM_SPY_NAME_PROC
}

void GmFrameSpy::NameFrame(const std::u16string& name) {
  std::string narrow;
  for (char16_t c : name) narrow += c < 0x80 ? char(c) : '?';
  // Frames hold only a hash of their name, so the key must be hashed as the framework does it;
  // Line prints "?" for a hash not named here.
  names_[StrHashIW(name.c_str())] = narrow;
}

std::string GmFrameSpy::Line(FrId frame) const {
  const FrameRec* f = FrFromIdOrNull(frame);
  if (!f) return "(gone)";
  std::string s = "#" + std::to_string(FrGetChildId(frame));
  const uint32_t hash = f->relation.nameHash;
  if (hash) {
    auto it = names_.find(hash);
    s += " \"" + (it != names_.end() ? it->second : "?") + "\"";
  }
  s += " [";
  for (uint32_t i = 0; i < f->handlers.entries.Count(); ++i) {
    const FrProc proc = f->handlers.entries.At(i).proc;
    // Handler slots can be empty; they are skipped and leave no stray '+'.
    if (!proc) continue;
    auto it = procs_.find(proc);
    // A last character other than '[' means a procedure was already printed, giving "[A+B".
    if (s.back() != '[') s += '+';
    s += it != procs_.end() ? it->second : "?";
  }
  char buf[160];
  const FrRect& r = f->rect.outer;
  snprintf(buf, sizeof buf, "] style 0x%X layer %d %s opacity %s at (%s, %s)-(%s, %s)", f->style,
           f->relation.layer, FrIsVisible(frame) ? "shown" : "hidden", GmSpyFloat(FrGetOpacity(frame)).c_str(),
           GmSpyFloat(r.x0).c_str(), GmSpyFloat(r.y0).c_str(), GmSpyFloat(r.x1).c_str(), GmSpyFloat(r.y1).c_str());
  s += buf;
  std::string models;
  // Looks at ten layers at most, whatever layerCount says; empty layers are not printed, so
  // "models 2:1" means one model in layer 2.
  for (uint32_t layer = 0; layer < f->content.layerCount && layer < 10; ++layer) {
    const Array<HandleRec*>* models_ = f->content.layers[layer];
    if (models_ && models_->Count()) models += " " + std::to_string(layer) + ":" + std::to_string(models_->Count());
  }
  if (!models.empty()) s += " models" + models;
  return s;
}

// Prints the parent before its children, each level two spaces deeper; a frame that is gone still
// yields a "(gone)" line.
void GmFrameSpy::Walk(FrId frame, int depth, std::string* out) const {
  *out += std::string(size_t(depth) * 2, ' ') + Line(frame) + "\n";
  // Kind 1 the oldest child, 5 the next newer one.
  for (FrId child = FrGetRelative(frame, 1, 0); child; child = FrGetRelative(frame, 5, child))
    Walk(child, depth + 1, out);
}

std::string GmFrameSpy::Tree(FrId frame) const {
  std::string out;
  Walk(frame, 0, &out);
  return out;
}
