/*
 * Turns steps written as text or built in code into a server conversation that checks what a
 * client sends. Layout maps fN=value words to record offsets, and LoopbackPackRecord serves
 * parsing, sending and comparing, so a value is written the same way for each.
 * LoopbackScriptHandler queues parsed messages in the inbox; Run then moves next_ through the
 * steps until one must wait, and OnData or OnTick resumes it there. Reactions splice their steps
 * in at next_, so references into the step list do not survive them. Results gather in a
 * LoopbackScriptLog, which locks its state.
 */
#include "support/loopback/LoopbackScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr uint32_t kMaxDelayMs = 10000;
// A wait for the player's message may last longer: a person takes their time.
constexpr uint32_t kMaxUntilMs = 60000;

// Where each field of a row lies in its record; fields inside a group have none.
struct Slot {
  uint32_t type, nibble, param, offset, size;
  bool inGroup;
};

// Walks the format words after the id, so slots[0] is field f1. For a DWORD, a count of at most 16
// with nibble 1 and its array, the offsets are 4, 8 and 12, and the array takes 16 << 1 = 32
// bytes.
std::vector<Slot> Layout(const MsgRowDesc& row) {
  std::vector<Slot> slots;
  uint32_t offset = 4;
  bool grouped = false;
  uint32_t countMax = 0, countShift = 0;
  for (uint32_t i = 1; i < row.words; ++i) {
    const uint32_t code = row.format[i];
    Slot s{MsgFieldType(code), MsgFieldNibble(code), MsgFieldParam(code), offset, 4, grouped};
    switch (s.type) {
      case MSG_FIELD_VEC2: s.size = 8; break;
      case MSG_FIELD_VEC3: s.size = 12; break;
      case MSG_FIELD_BYTES:
      case MSG_FIELD_BYTES_ALT: s.size = s.param; break;
      case MSG_FIELD_STRING: s.size = 2 * s.param; break;
      case MSG_FIELD_COUNT:
        countMax = s.param;
        countShift = s.nibble;
        break;
      case MSG_FIELD_ARRAY:
      case MSG_FIELD_ARRAY_ALT: s.size = countMax << countShift; break;
      default: break;
    }
    slots.push_back(s);
    // Grouped fields leave the offset standing, so each of them carries the place just past the
    // group's count, where the first repeat begins.
    if (!grouped) offset += s.size;
    // Set after the group's own slot is stored: the group word itself is an ordinary field, and
    // the fields behind it repeat.
    if (s.type == MSG_FIELD_GROUP) grouped = true;
  }
  return slots;
}

// Base 0 takes decimal, 0x hex and leading-zero octal. Negative values wrap to 32 bits, so -1
// gives 0xFFFFFFFF. Empty text, trailing characters and values out of range fail and leave out
// untouched.
bool ParseNumber(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  if (text[0] == '-') {
    const long long v = strtoll(text.c_str(), &end, 0);
    if (*end || errno || v < INT32_MIN) return false;
    *out = uint32_t(int32_t(v));
    return true;
  }
  const unsigned long long v = strtoull(text.c_str(), &end, 0);
  if (*end || errno || v > 0xFFFFFFFFull) return false;
  *out = uint32_t(v);
  return true;
}

// The prefix is tested first, so size() - 4 cannot wrap. A bare hex: succeeds with no bytes, which
// an array takes as zero elements.
bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  if (text.rfind("hex:", 0) != 0 || (text.size() - 4) % 2) return false;
  out->clear();
  for (size_t i = 4; i < text.size(); i += 2) {
    const std::string pair = text.substr(i, 2);
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    out->push_back(uint8_t(strtoul(pair.c_str(), nullptr, 16)));
  }
  return true;
}

// "1.5,-2,0.25": decimals separated by commas, none empty.
bool ParseFloats(const std::string& text, std::vector<float>* out) {
  out->clear();
  size_t at = 0;
  // The <= gives text that is empty or ends in a comma one more turn with an empty part, which is
  // refused: "1.5," fails rather than yielding one number.
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, comma - at);
    char* end = nullptr;
    errno = 0;
    const float v = strtof(part.c_str(), &end);
    if (part.empty() || *end || errno || !std::isfinite(v)) return false;
    out->push_back(v);
    at = comma + 1;
  }
  return true;
}

// "text" (UTF-8) into 16-bit characters; \" and \\ escape, \uXXXX is one unit.
bool ParseText(const std::string& text, std::u16string* out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  out->clear();
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    uint32_t c = uint8_t(text[i]);
    // \uXXXX: one 16-bit unit by its four hex digits (control and coded units).
    if (c == '\\' && text[i + 1] == 'u') {
      const std::string digits = text.substr(i + 2, 4);
      if (i + 6 >= text.size() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
      out->push_back(char16_t(strtoul(digits.c_str(), nullptr, 16)));
      i += 5;
      continue;
    }
    // The bound keeps a backslash right before the closing quote as a plain character instead of
    // reading the quote as text.
    if (c == '\\' && i + 2 < text.size()) c = uint8_t(text[++i]);
    if (c >= 0x80) {
      // Two or three UTF-8 bytes make one unit: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
      const int more = c >= 0xE0 ? 2 : 1;
      c &= more == 2 ? 0x0F : 0x1F;
      for (int k = 0; k < more && i + 2 < text.size(); ++k) c = c << 6 | (uint8_t(text[++i]) & 0x3F);
    }
    out->push_back(char16_t(c));
  }
  return true;
}

// A group whose repeated fields are all 32-bit words, written "words:a,b,...":
// its repeat count, the words in order (whole repeats only), and the room
// the record reserves for the group's most repeats.
bool EncodeWordGroup(const std::vector<Slot>& slots, uint32_t field, const std::string& list,
                     std::vector<uint8_t>* rec, std::string* error) {
  const Slot& g = slots[field - 1];
  // The fields after the group make up one repeat: for group f3 in a row of five fields, per is 2,
  // and words:1,2,3,4 gives two repeats.
  const uint32_t per = uint32_t(slots.size() - field);
  for (uint32_t i = field; i < slots.size(); ++i)
    if (slots[i].size != 4 || slots[i].type == MSG_FIELD_STRING || slots[i].type == MSG_FIELD_GROUP)
      return *error = "f" + std::to_string(field) + " repeats fields other than words", false;
  std::vector<uint32_t> words;
  size_t at = 0;
  while (per && at <= list.size() && !list.empty()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    uint32_t n;
    if (!ParseNumber(list.substr(at, comma - at), &n)) return *error = "f" + std::to_string(field) + " needs words", false;
    words.push_back(n);
    at = comma + 1;
  }
  if (!per || words.size() % per) return *error = "f" + std::to_string(field) + " not whole repeats", false;
  const uint32_t repeats = uint32_t(words.size() / per);
  if (repeats > g.param) return *error = "f" + std::to_string(field) + " repeats over its maximum", false;
  // Grows to the maximum, not to the repeats given, with zeros behind the last one. The resize may
  // move the buffer, so pointers into rec from before it are stale.
  rec->resize(size_t(g.offset) + 4 + size_t(g.param) * per * 4, 0);
  memcpy(rec->data() + g.offset, &repeats, 4);
  if (!words.empty()) memcpy(rec->data() + g.offset + 4, words.data(), 4 * words.size());
  return true;
}

// One value into the field's slot bytes (and an array's count).
bool Encode(const std::vector<Slot>& slots, uint32_t field, const std::string& value, std::vector<uint8_t>* rec,
            std::string* error) {
  if (field == 0 || field > slots.size()) return *error = "no field f" + std::to_string(field), false;
  const Slot& s = slots[field - 1];
  if (s.inGroup) return *error = "f" + std::to_string(field) + " repeats in a group", false;
  uint8_t* at = rec->data() + s.offset;
  switch (s.type) {
    case MSG_FIELD_STRING: {
      std::u16string text;
      if (!ParseText(value, &text)) return *error = "f" + std::to_string(field) + " needs a \"text\"", false;
      // The text must leave one unit for its zero terminator: a maximum of 8 holds 7 units.
      if (text.size() >= s.param) return *error = "f" + std::to_string(field) + " text over its maximum", false;
      memset(at, 0, s.size);
      memcpy(at, text.data(), 2 * text.size());
      return true;
    }
    case MSG_FIELD_BYTES:
    case MSG_FIELD_BYTES_ALT:
    case MSG_FIELD_ARRAY:
    case MSG_FIELD_ARRAY_ALT: {
      std::vector<uint8_t> bytes;
      if (!ParseHex(value, &bytes)) return *error = "f" + std::to_string(field) + " needs hex:bytes", false;
      if (bytes.size() > s.size) return *error = "f" + std::to_string(field) + " over its size", false;
      memset(at, 0, s.size);
      if (!bytes.empty()) memcpy(at, bytes.data(), bytes.size());
      if (s.type == MSG_FIELD_ARRAY || s.type == MSG_FIELD_ARRAY_ALT) {
        // The count is the field just before the array, and giving the array sets it. With nibble
        // 1, six bytes make 3 elements, while five give 5 >> 1 = 2, and 2 << 1 = 4 differs from 5,
        // so they are refused.
        const Slot& count = slots[field - 2];
        const uint32_t elements = uint32_t(bytes.size() >> count.nibble);
        if ((size_t(elements) << count.nibble) != bytes.size()) {
          return *error = "f" + std::to_string(field) + " not whole elements", false;
        }
        memcpy(rec->data() + count.offset, &elements, 4);
      }
      return true;
    }
    case MSG_FIELD_FLOAT:
    case MSG_FIELD_VEC2:
    case MSG_FIELD_VEC3:
      // Decimals with a point ("288.0", "100.5,-20.25"): the floats, the
      // missing components zero. A plain number stays the first float's bits.
      if (value.find_first_of(".,") != std::string::npos) {
        const uint32_t count = s.size / 4;
        std::vector<float> floats;
        if (!ParseFloats(value, &floats) || floats.size() > count) {
          return *error = "f" + std::to_string(field) + " needs at most " + std::to_string(count) + " decimals", false;
        }
        floats.resize(count, 0.0f);
        memcpy(at, floats.data(), 4 * count);
        return true;
      }
      [[fallthrough]];
    case MSG_FIELD_GROUP:
      if (value.rfind("words:", 0) == 0) return EncodeWordGroup(slots, field, value.substr(6), rec, error);
      [[fallthrough]];
    default: {
      uint32_t n;
      if (!ParseNumber(value, &n)) return *error = "f" + std::to_string(field) + " needs a number", false;
      if (s.type == MSG_FIELD_COUNT && n > s.param) return *error = "count over its maximum", false;
      // Values must fit the field's bytes: 300 in a one-byte field leaves 300 >> 8 = 1 and fails.
      // So does -1, which ParseNumber turned into 0xFFFFFFFF. Testing param < 4 first avoids a
      // shift by 32 bits.
      if ((s.type == MSG_FIELD_INT || s.type == MSG_FIELD_INT_ALT) && s.param < 4 && n >> (8 * s.param)) {
        return *error = "f" + std::to_string(field) + " wider than its field", false;
      }
      if (s.type == MSG_FIELD_GROUP && n != 0) return *error = "a group takes no repeats in a script", false;
      memcpy(at, &n, 4);
      return true;
    }
  }
}

// The fields of a group, "fN=a,b,c": field N in each repeat, the group's
// count set from the number of values. The record then reserves the
// group's maximum of repeats, as the sender reads it. Number and text
// fields repeat in a script ("a","b" for texts), and every field named must
// have as many values.
bool EncodeGroup(const std::vector<Slot>& slots, const std::vector<LoopbackFieldValue>& values,
                 std::vector<uint8_t>* rec, std::string* error) {
  // Needs a group in slots and grouped fields in values; LoopbackPackRecord sees to both by
  // passing just the values whose slot is inGroup.
  size_t group = 0;
  while (slots[group].type != MSG_FIELD_GROUP) ++group;
  std::vector<uint32_t> at(slots.size(), 0);  // each grouped field's offset in one repeat
  uint32_t repeatSize = 0;
  for (size_t i = group + 1; i < slots.size(); ++i) {
    // For a DWORD followed by a text of up to 4 units, the offsets are 0 and 4 and a repeat takes
    // 12 bytes, so the second repeat's text starts at data + 16.
    at[i] = repeatSize;
    repeatSize += slots[i].size;
  }
  const Slot& count = slots[group];
  const uint32_t data = count.offset + 4;
  size_t repeats = 0;
  for (size_t k = 0; k < values.size(); ++k) {
    const LoopbackFieldValue& v = values[k];
    const Slot& s = slots[v.field - 1];
    const std::string name = "f" + std::to_string(v.field);
    if (s.type == MSG_FIELD_STRING) {
      // Texts repeat as "a","b": split between a closing and an opening quote.
      std::vector<std::u16string> texts;
      for (size_t from = 0; from <= v.value.size();) {
        // In "a","b" the separator is found at 2, so end becomes 3 and the part is "a" with both
        // its quotes; from moves to 4, the next opening quote.
        size_t end = v.value.find("\",\"", from);
        end = end == std::string::npos ? v.value.size() : end + 1;
        std::u16string text;
        if (!ParseText(v.value.substr(from, end - from), &text)) return *error = name + " needs texts \"a\",\"b\"", false;
        if (text.size() >= s.param) return *error = name + " text over its maximum", false;
        texts.push_back(text);
        from = end + 1;
      }
      if (texts.size() > count.param) return *error = name + " repeats more than its group's maximum", false;
      if (k > 0 && texts.size() != repeats) return *error = name + " repeats another number of times", false;
      repeats = texts.size();
      rec->resize(size_t(data) + size_t(repeatSize) * count.param, 0);
      for (size_t r = 0; r < texts.size(); ++r)
        memcpy(rec->data() + data + r * repeatSize + at[v.field - 1], texts[r].data(), 2 * texts[r].size());
      continue;
    }
    if (s.type != MSG_FIELD_INT && s.type != MSG_FIELD_INT_ALT && s.type != MSG_FIELD_DWORD) {
      return *error = name + ": only numbers and texts repeat in a script's group", false;
    }
    std::vector<uint32_t> numbers;
    for (size_t from = 0; from <= v.value.size();) {
      const size_t comma = std::min(v.value.find(',', from), v.value.size());
      uint32_t n;
      if (!ParseNumber(v.value.substr(from, comma - from), &n)) return *error = name + " needs numbers a,b,c", false;
      if (s.type != MSG_FIELD_DWORD && s.param < 4 && n >> (8 * s.param)) {
        return *error = name + " wider than its field", false;
      }
      numbers.push_back(n);
      from = comma + 1;
    }
    if (numbers.size() > count.param) return *error = name + " repeats more than its group's maximum", false;
    // The first field sets the number of repeats and the others must match it, since one count
    // word serves the whole group.
    if (k > 0 && numbers.size() != repeats) return *error = name + " repeats another number of times", false;
    repeats = numbers.size();
    rec->resize(size_t(data) + size_t(repeatSize) * count.param, 0);
    for (size_t r = 0; r < numbers.size(); ++r) memcpy(rec->data() + data + r * repeatSize + at[v.field - 1], &numbers[r], 4);
  }
  const uint32_t n = uint32_t(repeats);
  memcpy(rec->data() + count.offset, &n, 4);
  return true;
}

// Gives the fixed part alone: the id, the fields outside a group and the group's count word, but
// none of its repeats.
uint32_t RecordSize(const MsgRowDesc& row) {
  const std::vector<Slot> slots = Layout(row);
  uint32_t size = 4;
  for (const Slot& s : slots) {
    if (!s.inGroup) size = s.offset + s.size;
  }
  return size;
}

int64_t ScriptNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Writes words as the text that ParseHex reads, low byte first: 0x12345678 becomes hex:78563412.
std::string LoopbackHexWords(const std::vector<uint32_t>& words) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "hex:";
  for (uint32_t w : words)
    for (int b = 0; b < 4; ++b) {
      const uint32_t byte = (w >> (8 * b)) & 0xFF;
      s += kDigits[byte >> 4];
      s += kDigits[byte & 15];
    }
  return s;
}

std::vector<uint8_t> LoopbackWords(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> rec(words.size() * 4);
  memcpy(rec.data(), words.begin(), rec.size());
  return rec;
}

// The incoming flag is the client's view, so an incoming row comes from the server. The direction
// is compared along with the id because the same id may have a row each way. Null when none fits.
const MsgRowDesc* LoopbackProtocol::Row(uint32_t id, bool fromServer) const {
  for (uint32_t i = 0; i < rowCount; ++i) {
    if (rows[i].id == id && (rows[i].incoming != 0) == fromServer) return &rows[i];
  }
  return nullptr;
}

// Unnamed fields stay zero. Ungrouped values are written at once into the fixed part; grouped ones
// are collected and handled together at the end, because they share one repeat count and lengthen
// the record. Field numbers out of range go to Encode, which reports them.
bool LoopbackPackRecord(const MsgRowDesc& row, const std::vector<LoopbackFieldValue>& values,
                        std::vector<uint8_t>* record, std::string* error) {
  const std::vector<Slot> slots = Layout(row);
  record->assign(RecordSize(row), 0);
  memcpy(record->data(), &row.id, 4);
  std::vector<LoopbackFieldValue> repeated;
  for (const LoopbackFieldValue& v : values) {
    if (v.field >= 1 && v.field <= slots.size() && slots[v.field - 1].inGroup) {
      repeated.push_back(v);
      continue;
    }
    if (!Encode(slots, v.field, v.value, record, error)) return false;
  }
  return repeated.empty() || EncodeGroup(slots, repeated, record, error);
}

bool LoopbackFieldInGroup(const MsgRowDesc& row, uint32_t field) {
  const std::vector<Slot> slots = Layout(row);
  return field >= 1 && field <= slots.size() && slots[field - 1].inGroup;
}

// An absent field and a field set to 0 both give 0. When a field is named twice, the first value
// counts.
uint32_t LoopbackStepWord(const LoopbackStep& step, uint32_t field) {
  for (const LoopbackFieldValue& f : step.fields)
    if (f.field == field) return uint32_t(strtoull(f.value.c_str(), nullptr, 0));
  return 0;
}

// 0 means no such field, as offsets start at 4 behind the id. A field in a group gives the start
// of the first repeat, not its own place there.
uint32_t LoopbackFieldOffset(const MsgRowDesc& row, uint32_t field) {
  const std::vector<Slot> slots = Layout(row);
  return field >= 1 && field <= slots.size() ? slots[field - 1].offset : 0;
}

// Packs the checks into a record of the same layout and compares just the fields named, so a check
// is written like a send. Grouped fields are refused because the session keeps a received record
// without its repeats.
bool LoopbackCheckRecord(const MsgRowDesc& row, const std::vector<LoopbackFieldValue>& checks,
                         const std::vector<uint8_t>& record, std::string* error) {
  const std::vector<Slot> slots = Layout(row);
  std::vector<uint8_t> want;
  for (const LoopbackFieldValue& c : checks) {
    if (LoopbackFieldInGroup(row, c.field)) return *error = "f" + std::to_string(c.field) + " repeats in a group", false;
  }
  if (!LoopbackPackRecord(row, checks, &want, error)) return false;
  if (record.size() < want.size()) return *error = "record too short", false;
  for (const LoopbackFieldValue& c : checks) {
    const Slot& s = slots[c.field - 1];
    uint32_t size = s.size;
    if (s.type == MSG_FIELD_ARRAY || s.type == MSG_FIELD_ARRAY_ALT) {
      // The array's count is compared too, so the bytes past it are unused.
      const Slot& count = slots[c.field - 2];
      if (memcmp(record.data() + count.offset, want.data() + count.offset, 4) != 0) {
        return *error = "f" + std::to_string(c.field) + " has another length", false;
      }
      uint32_t n;
      memcpy(&n, want.data() + count.offset, 4);
      size = n << count.nibble;
    } else if (s.type == MSG_FIELD_STRING) {
      // The parser writes a text and its terminator; the rest of the slot is unused.
      uint32_t chars = 0;
      while (chars + 1 < s.param && (want[s.offset + 2 * chars] | want[s.offset + 2 * chars + 1])) ++chars;
      // The text "ab" gives chars 2 and compares 6 bytes: its two units and the zero.
      size = 2 * (chars + 1);
    }
    if (memcmp(record.data() + s.offset, want.data() + s.offset, size) != 0) {
      *error = "f" + std::to_string(c.field) + " differs from " + c.value;
      return false;
    }
  }
  return true;
}

// ---- Scripts ----------------------------------------------------------------------------

bool LoopbackScript::Parse(const std::string& text, const LoopbackProtocol& protocol, std::string* error) {
  // New steps go behind those the script already holds, and a failure leaves the steps of earlier
  // lines in place.
  std::istringstream in(text);
  std::string line;
  uint32_t number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  // Inside an `on` block its steps go to the reaction, up to its `end`.
  LoopbackReaction* reaction = nullptr;
  while (std::getline(in, line)) {
    ++number;
    // Words, keeping a quoted text with its spaces in one word; '#' outside
    // a text starts a comment.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // A quote behind a backslash belongs to the text and does not end it. Quotes stay in the
      // word, since ParseText expects them.
      if (c == '"' && (i == 0 || line[i - 1] != '\\')) quoted = !quoted;
      if (!quoted && c == '#') break;
      if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    if (quoted) return fail("unterminated text");
    if (!word.empty()) words.push_back(word);
    if (words.empty()) continue;
    LoopbackStep step{};
    step.line = number;
    const std::string& verb = words[0];
    uint32_t n = 0;
    if (verb == "on") {
      if (reaction) return fail("an on block inside another");
      const MsgRowDesc* row = words.size() >= 2 && ParseNumber(words[1], &n) ? protocol.Row(n, false) : nullptr;
      if (!row) return fail("on needs the id of a message from the client");
      LoopbackReaction r;
      r.line = number;
      r.id = n;
      for (size_t i = 2; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        uint32_t field = 0;
        // For f2=5 the sign is at 2 and substr(1, 1) gives the field number. The first = splits,
        // so a value may contain further ones.
        if (words[i][0] != 'f' || eq == std::string::npos || !ParseNumber(words[i].substr(1, eq - 1), &field)) {
          return fail("\"" + words[i] + "\" is not fN=value");
        }
        if (LoopbackFieldInGroup(*row, field)) return fail("f" + std::to_string(field) + " repeats in a group");
        r.checks.push_back({field, words[i].substr(eq + 1)});
      }
      // A trial pack whose result is dropped: it shows bad fields and values now, with their line,
      // instead of in the middle of a session.
      std::vector<uint8_t> record;
      std::string why;
      if (!LoopbackPackRecord(*row, r.checks, &record, &why)) return fail(why);
      reactions_.push_back(std::move(r));
      // The pointer stays good until the block's end, because a nested on is refused and so
      // nothing else is pushed to reactions_ meanwhile.
      reaction = &reactions_.back();
      continue;
    }
    if (verb == "end" && words.size() == 1) {
      if (!reaction) return fail("end without its on");
      reaction = nullptr;
      continue;
    }
    if (verb == "expect" || verb == "send") {
      const bool send = verb == "send";
      if (words.size() < 2 || !ParseNumber(words[1], &n)) return fail(verb + " needs a message id");
      const MsgRowDesc* row = protocol.Row(n, send);
      if (!row) return fail("no message " + words[1] + (send ? " from the server" : " from the client"));
      step.kind = send ? LoopbackStep::kSend : LoopbackStep::kExpect;
      step.id = n;
      for (size_t i = 2; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        uint32_t field = 0;
        if (words[i][0] != 'f' || eq == std::string::npos || !ParseNumber(words[i].substr(1, eq - 1), &field)) {
          return fail("\"" + words[i] + "\" is not fN=value");
        }
        step.fields.push_back({field, words[i].substr(eq + 1)});
        if (!send && LoopbackFieldInGroup(*row, field)) return fail("f" + std::to_string(field) + " repeats in a group");
      }
      std::vector<uint8_t> record;
      std::string why;
      if (!LoopbackPackRecord(*row, step.fields, &record, &why)) return fail(why);
    } else if (verb == "delay" && words.size() == 4 && words[2] == "until" && ParseNumber(words[1], &n)) {
      // delay MS until ID: the wait ends early when the client's message ID comes.
      if (n > kMaxUntilMs) return fail("a delay until a message above 60000 ms");
      if (!ParseNumber(words[3], &step.id) || !protocol.Row(step.id, false)) return fail("no message " + words[3] + " from the client");
      step.kind = LoopbackStep::kDelay;
      step.value = n;
      step.until = true;
    } else if ((verb == "refuse" || verb == "delay") && words.size() == 2 && ParseNumber(words[1], &n)) {
      step.kind = verb == "refuse" ? LoopbackStep::kRefuse : LoopbackStep::kDelay;
      // A refusal takes the place of the handshake's seed, so it can stand just as the very first
      // step and not in a reaction. Code 0 is out because Refusal returns it for no refusal.
      if (step.kind == LoopbackStep::kRefuse && (!steps_.empty() || reaction || n == 0)) {
        return fail("refuse comes first, with a code other than 0");
      }
      if (step.kind == LoopbackStep::kDelay && n > kMaxDelayMs) return fail("a delay above 10000 ms");
      step.value = n;
    } else if (verb == "close" && words.size() == 1) {
      step.kind = LoopbackStep::kClose;
    } else {
      return fail("\"" + verb + "\" is not a step, or not with these arguments");
    }
    (reaction ? reaction->steps : steps_).push_back(std::move(step));
  }
  if (reaction) {
    // Set back so that fail names the line of the open on, not the last line read.
    number = reaction->line;
    return fail("on without its end");
  }
  return true;
}

bool LoopbackScript::ParseFile(const std::string& path, const LoopbackProtocol& protocol, std::string* error) {
  std::ifstream file(path);
  if (!file) return *error = path + ": cannot be read", false;
  std::stringstream text;
  text << file.rdbuf();
  if (!Parse(text.str(), protocol, error)) return *error = path + ": " + *error, false;
  return true;
}

LoopbackScript& LoopbackScript::Expect(uint32_t id, std::vector<LoopbackFieldValue> checks) {
  // The second value is the line: 0 marks a step built in code, which StepName and Fail then call
  // a step instead of a line. Nothing is checked against the protocol here; a bad field shows when
  // the step runs.
  steps_.push_back({LoopbackStep::kExpect, 0, id, std::move(checks), {}, 0, {}});
  return *this;
}
LoopbackScript& LoopbackScript::Send(uint32_t id, std::vector<LoopbackFieldValue> values) {
  steps_.push_back({LoopbackStep::kSend, 0, id, std::move(values), {}, 0, {}});
  return *this;
}
LoopbackScript& LoopbackScript::SendRecord(std::vector<uint8_t> record) {
  steps_.push_back({LoopbackStep::kSendRecord, 0, 0, {}, std::move(record), 0, {}});
  return *this;
}
LoopbackScript& LoopbackScript::Refuse(uint32_t code) {
  steps_.push_back({LoopbackStep::kRefuse, 0, 0, {}, {}, code, {}});
  return *this;
}
LoopbackScript& LoopbackScript::Delay(uint32_t ms) {
  // Longer waits are cut to the limit without an error, whereas Parse refuses them.
  steps_.push_back({LoopbackStep::kDelay, 0, 0, {}, {}, ms < kMaxDelayMs ? ms : kMaxDelayMs, {}});
  return *this;
}
LoopbackScript& LoopbackScript::DelayUntil(uint32_t ms, uint32_t id) {
  steps_.push_back({LoopbackStep::kDelay, 0, id, {}, {}, ms < kMaxUntilMs ? ms : kMaxUntilMs, {}, true});
  return *this;
}
LoopbackScript& LoopbackScript::Close() {
  steps_.push_back({LoopbackStep::kClose, 0, 0, {}, {}, 0, {}});
  return *this;
}
LoopbackScript& LoopbackScript::Call(std::function<bool(MsgConn*)> fn) {
  steps_.push_back({LoopbackStep::kCall, 0, 0, {}, {}, 0, std::move(fn)});
  return *this;
}
LoopbackScript& LoopbackScript::On(uint32_t id, std::vector<LoopbackFieldValue> checks, const LoopbackScript& steps) {
  // Just the steps of the inner script are taken; its own reactions are left behind.
  reactions_.push_back({0, id, std::move(checks), steps.steps_});
  return *this;
}
LoopbackScript& LoopbackScript::Append(const LoopbackScript& more) {
  steps_.insert(steps_.end(), more.steps_.begin(), more.steps_.end());
  reactions_.insert(reactions_.end(), more.reactions_.begin(), more.reactions_.end());
  return *this;
}
void LoopbackScript::InsertSteps(size_t at, const std::vector<LoopbackStep>& steps) {
  // A position past the end appends. Inserting can move the vector, so references to steps taken
  // before are invalid afterwards.
  steps_.insert(steps_.begin() + long(std::min(at, steps_.size())), steps.begin(), steps.end());
}

uint32_t LoopbackScript::Refusal() const {
  return !steps_.empty() && steps_[0].kind == LoopbackStep::kRefuse ? steps_[0].value : 0;
}

// ---- Results ------------------------------------------------------------------------------

void LoopbackScriptLog::SetMessageSink(std::function<void(const LoopbackMessage&)> sink) {
  // The log locks because sessions run on the listener's thread while a test may read from
  // another.
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = std::move(sink);
}
void LoopbackScriptLog::AddMessage(const LoopbackMessage& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(m);
  // The sink runs with mutex_ held, so it must not call back into the log: the mutex is not
  // recursive and the call would deadlock.
  if (sink_) sink_(m);
}
void LoopbackScriptLog::AddFailure(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.push_back(text);
}
void LoopbackScriptLog::AddNote(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  notes_.push_back(text);
}
std::vector<std::string> LoopbackScriptLog::Notes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notes_;
}
void LoopbackScriptLog::AddFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++finished_;
}
void LoopbackScriptLog::AddSent(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  sent_.push_back(id);
}
std::vector<uint32_t> LoopbackScriptLog::Sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}
std::vector<LoopbackMessage> LoopbackScriptLog::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}
std::vector<std::string> LoopbackScriptLog::Failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}
size_t LoopbackScriptLog::Count(uint32_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const LoopbackMessage& m : messages_) n += m.id == id;
  return n;
}
size_t LoopbackScriptLog::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}
void LoopbackScriptLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
  failures_.clear();
  notes_.clear();
  sent_.clear();
  finished_ = 0;
}

// ---- Sessions ---------------------------------------------------------------------------

LoopbackScriptSession::LoopbackScriptSession(const LoopbackProtocol& protocol, LoopbackScript script,
                                             LoopbackScriptLog* log)
    : protocol_(protocol),
      script_(std::move(script)),
      log_(log),
      server_(protocol.channel, [this](const void* data, uint32_t length) { Output(data, length); }) {
  // An opening refuse is spent here, before the key record can arrive, and next_ moves past it, so
  // Run does not meet it.
  if (uint32_t code = script_.Refusal()) {
    Refuse(code);
    next_ = 1;
  }
}

void LoopbackScriptSession::Refuse(uint32_t code) {
  server_.SetRefusal(code);
  refusing_ = true;
}

LoopbackScriptSession::~LoopbackScriptSession() = default;

void LoopbackScriptSession::Output(const void* data, uint32_t length) { Send(data, length); }

bool LoopbackScriptSession::OnGreeting(const uint8_t*, size_t) { return true; }

// Runs while server_.Receive parses, with the session handed over as user, and just queues: the
// steps run after the whole buffer is parsed. An id without a client row gives 0 and is not
// queued, which is why later code can dereference Row(m.id, false) without a test.
int LoopbackScriptHandler(void* record, void* user) {
  auto* session = static_cast<LoopbackScriptSession*>(user);
  uint32_t id;
  memcpy(&id, record, 4);
  const MsgRowDesc* row = session->protocol_.Row(id, false);
  if (!row) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  // Copies RecordSize bytes, so a group's count is kept but not its repeats.
  session->inbox_.push_back({id, std::vector<uint8_t>(bytes, bytes + RecordSize(*row))});
  session->log_->AddMessage(session->inbox_.back());
  return 1;
}

// Returns false so that callers can pass it straight on and close the session. Once failed_ is
// set, later data, ticks and the close add no second failure.
bool LoopbackScriptSession::Fail(const LoopbackStep& step, const std::string& why) {
  failed_ = true;
  log_->AddFailure((step.line ? "line " + std::to_string(step.line) : "step") + ": " + why);
  return false;
}

bool LoopbackScriptSession::OnData(const uint8_t* bytes, size_t length) {
  if (failed_ || closeNow_) return false;
  if (greeting_.size() < greetingSize_) {
    // The greeting may come in pieces: with a size of 5 and pieces of 3 and 4 bytes, the second
    // call takes 2 and leaves 2 for the key record.
    const size_t n = std::min(length, greetingSize_ - greeting_.size());
    greeting_.insert(greeting_.end(), bytes, bytes + n);
    bytes += n;
    length -= n;
    if (greeting_.size() == greetingSize_ && !OnGreeting(greeting_.data(), greeting_.size())) return false;
  }
  if (length && !server_.Receive(bytes, uint32_t(length), this)) {
    if (refusing_ && !server_.Keyed()) return false;  // refused, as the script asked
    return Fail(next_ < script_.Steps().size() ? script_.Steps()[next_] : LoopbackStep{},
                server_.Keyed() ? "the client's messages failed to parse" : "the client's key record is malformed");
  }
  // Before the key is set no step may run; after it, new data gives a waiting script the chance to
  // go on.
  return server_.Keyed() ? Run() : true;
}

std::string LoopbackScriptSession::StepName(const LoopbackStep& step) const {
  return step.line ? "line " + std::to_string(step.line) : "step " + std::to_string(next_ + 1);
}

const LoopbackReaction* LoopbackScriptSession::ReactionTo(const LoopbackMessage& m) const {
  // The first reaction in script order that fits wins, and it stays in the list, so it can answer
  // the same message again.
  for (const LoopbackReaction& r : script_.Reactions()) {
    std::string why;
    if (r.id == m.id && LoopbackCheckRecord(*protocol_.Row(m.id, false), r.checks, m.record, &why)) return &r;
  }
  return nullptr;
}

bool LoopbackScriptSession::LaterExpects(uint32_t id) const {
  const std::vector<LoopbackStep>& steps = script_.Steps();
  for (size_t i = next_ + 1; i < steps.size(); ++i)
    if ((steps[i].kind == LoopbackStep::kExpect || (steps[i].kind == LoopbackStep::kDelay && steps[i].until)) &&
        steps[i].id == id)
      return true;
  return false;
}

// Decides what becomes of a message the current expect cannot use, in a fixed order: a reaction,
// keeping it for a later step, the goodbye, or passing it over with a note. True means that a
// reaction's steps now stand at next_. The goodbye moves next_ to the end, which callers must test
// for.
bool LoopbackScriptSession::Unexpected(LoopbackMessage m, const std::string& why, bool mayKeep) {
  const LoopbackStep& step = script_.Steps()[next_];
  const std::string at = StepName(step) + ": ";
  if (const LoopbackReaction* r = ReactionTo(m)) {
    script_.InsertSteps(next_, r->steps);
    return true;
  }
  // Keeping comes before the goodbye, so a script that expects the goodbye in a later step still
  // gets it.
  if (mayKeep && LaterExpects(m.id)) {
    log_->AddNote(at + "message " + std::to_string(m.id) + " came before its step, kept for it (" + why + ")");
    held_.push_back(std::move(m));
    return false;
  }
  if (hasGoodbye_ && m.id == goodbye_) {
    // The player left before the script's end: nothing more is owed.
    log_->AddNote(at + "the client said goodbye (" + why + "); the script ends here");
    next_ = script_.Steps().size();
    log_->AddFinished();
    return false;
  }
  log_->AddNote(at + "message " + std::to_string(m.id) + " passed over (" + why + ")");
  return false;
}

// Runs steps until one waits for a message.
bool LoopbackScriptSession::Run() {
  // Returning true without moving next_ is how a step waits; a later OnData or OnTick comes back
  // to it.
  while (next_ < script_.Steps().size()) {
    const LoopbackStep& step = script_.Steps()[next_];
    switch (step.kind) {
      case LoopbackStep::kExpect: {
        // A copy, because steps inserted while the queue is worked off can reallocate the list and
        // leave the step reference dangling.
        const uint32_t want = step.id;
        // A message that came before this step, kept for it, is taken first.
        const auto held = std::find_if(held_.begin(), held_.end(), [&](const LoopbackMessage& h) { return h.id == want; });
        LoopbackMessage m;
        bool reacted = false;
        if (held != held_.end()) {
          m = std::move(*held);
          held_.erase(held);
        } else {
          while (!reacted && !inbox_.empty() && want != inbox_.front().id) {
            LoopbackMessage other = std::move(inbox_.front());
            inbox_.erase(inbox_.begin());
            if (std::find(ignored_.begin(), ignored_.end(), other.id) != ignored_.end()) continue;
            if (AnswersDuringExpect(other)) {
              SendRecords(Answer(other));
              continue;
            }
            reacted = Unexpected(std::move(other), "expected message " + std::to_string(want), true);
            // The goodbye ended the script; starting Run again leads to the loop that handles the
            // rest of the inbox.
            if (next_ >= script_.Steps().size()) return Run();
          }
          if (reacted) continue;  // the reaction's steps run first, in this step's place
          if (inbox_.empty()) return true;
          m = std::move(inbox_.front());
          inbox_.erase(inbox_.begin());
        }
        std::string why;
        if (!LoopbackCheckRecord(*protocol_.Row(m.id, false), script_.Steps()[next_].fields, m.record, &why)) {
          // Another form of the request (another choice of the player's):
          // a reaction may take it; else it is passed over.
          const std::string what = "message " + std::to_string(m.id) + ": " + why;
          // Not offered for keeping: held messages are found by id alone, so this one could be
          // handed back to the same step over and over.
          Unexpected(std::move(m), what, false);
          if (next_ >= script_.Steps().size()) return Run();
          // Without a reaction the same expect looks at the next message; with one, the inserted
          // steps run first.
          continue;
        }
        break;
      }
      case LoopbackStep::kSend:
      case LoopbackStep::kSendRecord: {
        std::vector<uint8_t> record = step.record;
        if (step.kind == LoopbackStep::kSend) {
          const MsgRowDesc* row = protocol_.Row(step.id, true);
          std::string why;
          // Steps made by the builder functions get here unchecked, so the row and the values can
          // still fail.
          if (!row) return Fail(step, "no message " + std::to_string(step.id) + " from the server");
          if (!LoopbackPackRecord(*row, step.fields, &record, &why)) return Fail(step, why);
        }
        MsgConnSendPacked(server_.Conn(), uint32_t(record.size()), record.data());
        MsgConnFlush(server_.Conn());
        // The id is the record's first four bytes, low byte first: 05 01 00 00 is logged as 261.
        if (record.size() >= 4) log_->AddSent(record[0] | record[1] << 8 | record[2] << 16 | uint32_t(record[3]) << 24);
        break;
      }
      case LoopbackStep::kRefuse:
        // The constructor has spent an opening refuse, so one met here comes too late to replace
        // the seed.
        return Fail(step, "refuse after the handshake");
      case LoopbackStep::kDelay: {
        const int64_t now = ScriptNowMs();
        // A negative value means no wait is running. The deadline is fixed on the first visit and
        // kept on later ones: 500 ms begun at 1000 end at 1500, however many ticks look in
        // between.
        if (delayUntilMs_ < 0) delayUntilMs_ = now + step.value;
        if (step.until) {
          // The awaited message ends the wait (a kept one too); what came before it stays queued.
          const uint32_t want = step.id;
          const auto is = [want](const LoopbackMessage& m) { return m.id == want; };
          auto at = std::find_if(held_.begin(), held_.end(), is);
          if (at != held_.end()) {
            held_.erase(at);
            delayUntilMs_ = now;
          } else if ((at = std::find_if(inbox_.begin(), inbox_.end(), is)) != inbox_.end()) {
            inbox_.erase(at);
            delayUntilMs_ = now;
          }
        }
        // An until delay whose message does not come runs out here, and the script goes on without
        // it.
        if (now < delayUntilMs_) {
          AnswerDuringDelay();
          return true;
        }
        delayUntilMs_ = -1;
        break;
      }
      case LoopbackStep::kClose:
        // Counted as finished here because the return skips the count below; closeNow_ then keeps
        // OnClose from reporting the steps left.
        ++next_;
        log_->AddFinished();
        closeNow_ = true;
        return false;
      case LoopbackStep::kCall:
        // Flushed before, so that bytes already queued leave ahead of the call, and after, so that
        // what it queued is sent without waiting for a later step.
        MsgConnFlush(server_.Conn());
        if (!step.call(server_.Conn())) return Fail(step, "the step's check failed");
        MsgConnFlush(server_.Conn());
        break;
    }
    ++next_;
    // Inserted steps move the end, so the script counts as finished when they are through as well.
    if (next_ == script_.Steps().size()) log_->AddFinished();
  }
  // Once the script is done, messages are logged and answered by the
  // session's own rules or its reactions; an answer may continue the script.
  while (!inbox_.empty()) {
    const LoopbackMessage m = std::move(inbox_.front());
    inbox_.erase(inbox_.begin());
    if (const LoopbackReaction* r = ReactionTo(m)) {
      // With next_ at the end, the steps are appended and run next. Getting through them adds
      // another count to Finished.
      script_.InsertSteps(next_, r->steps);
      return Run();
    }
    SendRecords(Answer(m));
    if (next_ < script_.Steps().size()) return Run();
  }
  return true;
}

bool LoopbackScriptSession::OnTick(uint32_t) {
  if (failed_ || closeNow_) return false;
  return Delaying() ? Run() : true;
}

void LoopbackScriptSession::AnswerDuringDelay() {
  for (size_t i = 0; i < inbox_.size();) {
    if (!AnswersDuringDelay(inbox_[i])) {
      ++i;
      continue;
    }
    const LoopbackMessage m = std::move(inbox_[i]);
    // Erasing shifts the next message into place i, so i moves on just past messages that stay
    // queued.
    inbox_.erase(inbox_.begin() + long(i));
    SendRecords(Answer(m));
  }
}

void LoopbackScriptSession::SendRecords(const std::vector<std::vector<uint8_t>>& records) {
  for (const std::vector<uint8_t>& record : records) {
    if (record.size() < 4) continue;
    MsgConnSendPacked(server_.Conn(), uint32_t(record.size()), record.data());
    log_->AddSent(record[0] | record[1] << 8 | record[2] << 16 | uint32_t(record[3]) << 24);
  }
  MsgConnFlush(server_.Conn());
}

// Judges a closed connection: there is nothing to report after a failure, a close step, a finished
// script or a refusal carried out. In a delay, an expect still to come makes it a failure, and
// without one the script counts as finished. Outside a delay, an unfinished step is a failure.
void LoopbackScriptSession::OnClose() {
  const std::vector<LoopbackStep>& steps = script_.Steps();
  if (failed_ || closeNow_ || next_ >= steps.size() || (refusing_ && !server_.Keyed())) return;
  // A client may leave while the script waits in a delay: only a message it
  // still had to send makes that a failure.
  if (Delaying()) {
    for (size_t i = next_; i < steps.size(); ++i) {
      if (steps[i].kind == LoopbackStep::kExpect) {
        Fail(steps[i], "expected message " + std::to_string(steps[i].id) + ", the connection closed");
        return;
      }
    }
    // Sends and other steps left behind the delay are dropped without a failure.
    next_ = steps.size();
    log_->AddFinished();
    return;
  }
  const LoopbackStep& step = steps[next_];
  if (step.kind == LoopbackStep::kExpect) {
    Fail(step, "expected message " + std::to_string(step.id) + ", the connection closed");
  } else {
    Fail(step, "the connection closed before the step ran");
  }
}
