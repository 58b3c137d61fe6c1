// The markup parser of marked-up texts: vocabulary tables, parameters and
// values, and the layout loop that hands runs and images to the control.
#include "Engine/Controls/CtlTextMlInternal.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TokenApi.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdarg>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// ---- Vocabulary --------------------------------------------------------------------

constexpr uint32_t kLongestName = 80;  // "@" colour and "$" style names

// Tag names in lower case, matched by FindTag.
const TokenPair kTags[] = {
    {u"<brx", CTL_TAG_BRX},
    {u"<br", CTL_TAG_BR},
    {u"<img", CTL_TAG_IMG},
    {u"<p", CTL_TAG_P},
    {u"<quote", CTL_TAG_QUOTE},
    {u"<a", int32_t(CTL_TAG_OPEN | CTL_TAG_A)},
    {u"</a", int32_t(CTL_TAG_CLOSE | CTL_TAG_A)},
    {u"<b", int32_t(CTL_TAG_OPEN | CTL_TAG_B)},
    {u"</b", int32_t(CTL_TAG_CLOSE | CTL_TAG_B)},
    {u"<c", int32_t(CTL_TAG_OPEN | CTL_TAG_C)},
    {u"</c", int32_t(CTL_TAG_CLOSE | CTL_TAG_C)},
    {u"<font", int32_t(CTL_TAG_OPEN | CTL_TAG_FONT)},
    {u"</font", int32_t(CTL_TAG_CLOSE | CTL_TAG_FONT)},
    {u"<indent", int32_t(CTL_TAG_OPEN | CTL_TAG_INDENT)},
    {u"</indent", int32_t(CTL_TAG_CLOSE | CTL_TAG_INDENT)},
    {u"<li", int32_t(CTL_TAG_OPEN | CTL_TAG_LI)},
    {u"</li", int32_t(CTL_TAG_CLOSE | CTL_TAG_LI)},
    {u"<u", int32_t(CTL_TAG_OPEN | CTL_TAG_U)},
    {u"</u", int32_t(CTL_TAG_CLOSE | CTL_TAG_U)},
    {u"<s", int32_t(CTL_TAG_OPEN | CTL_TAG_S)},
    {u"</s", int32_t(CTL_TAG_CLOSE | CTL_TAG_S)},
};

// Picks the reader ConvertParamSeries uses for the value. kUnsigned and kColor are read by the
// same code and differ only in the message logged on failure, so a colour parameter also accepts a
// plain number.
enum ParamType { kAlign, kCoord, kUnsigned, kColor };
struct ParamDef {
  const wchar* name;
  ParamType type;
};
// Indexed by the parameter's bit number.
constexpr ParamDef kParams[] = {
    {u"halign=", kAlign},     {u"artSize=", kCoord},  {u"consumeV=", kUnsigned}, {u"fileId=", kUnsigned},
    {u"color=", kColor},      {u"size=", kCoord},     {u"hoverColor=", kColor},  {u"textFlow=", kUnsigned},
    {u"viewPos=", kCoord},    {u"viewSize=", kCoord}, {u"=", kUnsigned},
};
constexpr uint32_t kParamCount = sizeof kParams / sizeof kParams[0];
// The bare "=" (the tag's value) is the one name that starts with "=".
constexpr int32_t kValueParam = kParamCount - 1;
static_assert(kParams[kValueParam].name[0] == u'=' && !kParams[kValueParam].name[1]);

const TokenPair kAligns[] = {{u"center", CTL_HALIGN_CENTER}, {u"left", CTL_HALIGN_LEFT}, {u"right", CTL_HALIGN_RIGHT}};

struct NamedColor {
  const wchar* name;
  uint32_t argb;
};
// The colour table's ids are positions in this array, so entries may be added or moved freely.
const NamedColor kColors[] = {
    {u"CinName", 0xFFFFD373},     {u"ItemAssign", 0xFF6CC16D}, {u"ItemCommon", 0xFFFFFFFF},
    {u"ItemCustom", 0xFFA0A0A0},  {u"ItemEnhance", 0xFFA0F5F8}, {u"ItemRestrict", 0xFFF67D4D},
    {u"ItemUncommon", 0xFFB38AEC}, {u"ItemSell", 0xFFFFFF00},  {u"ItemRare", 0xFFFFD24F},
    {u"Label", 0xFFFFEAB8},       {u"ItemUnique", 0xFF00FF00}, {u"Quest", 0xFF00FF00},
    {u"ItemUniquePvp", 0xFFED1C24}, {u"SkillDull", 0xFFA0A0A0}, {u"ItemDull", 0xFFA0A0A0},
    {u"Warning", 0xFFED0002},     {u"ItemBasic", 0xFFFFFFFF},  {u"ItemBonus", 0xFFA0F5F8},
};
constexpr uint32_t kColorCount = sizeof kColors / sizeof kColors[0];

struct Tables {
  TokenTable params, aligns, colors;
  Tables() {
    TokenPair params[kParamCount];
    for (uint32_t i = 0; i < kParamCount; ++i) params[i] = {kParams[i].name, int32_t(i)};
    TokenTableBuild(&this->params, kParamCount, params);
    TokenTableBuild(&aligns, sizeof kAligns / sizeof kAligns[0], kAligns);
    TokenPair colors[kColorCount];
    for (uint32_t i = 0; i < kColorCount; ++i) colors[i] = {kColors[i].name, int32_t(i)};
    TokenTableBuild(&this->colors, kColorCount, colors);
  }
};
// Built once, on the first lookup, and shared by all later parses.
const Tables& Vocabulary() {
  static const Tables tables;
  return tables;
}

bool IsSpace(wchar c) { return c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u' '; }
int HexDigit(wchar c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

void SkipSpace(CtlTextReader* r) {
  while (IsSpace(r->Peek())) r->Skip();
}
// Stops in front of ">" as well, because Tag still has to consume it as the end of the tag.
void SkipToSpaceOrEnd(CtlTextReader* r) {
  while (!r->AtEnd() && !IsSpace(r->Peek()) && r->Peek() != u'>') r->Skip();
}

// The first "<" from `p` on, or `end`: eight characters a step.
const wchar* FindOpen(const wchar* p, const wchar* end) {
#if defined(__x86_64__)
  const __m128i open = _mm_set1_epi16(short(u'<'));
  // Whole blocks are loaded only while eight characters remain, so no load reads past `end`.
  for (; end - p >= 8; p += 8) {
    const uint32_t hits =
        uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), open)));
    // The byte mask has two bits per character, hence the division: a "<" in the third character
    // sets bits 4 and 5, the lowest set bit is 4, and 4 / 2 gives offset 2.
    if (hits) return p + __builtin_ctz(hits) / 2;
  }
#endif
  while (p < end && *p != u'<') ++p;
  // Handles the last seven or fewer characters, and the whole text where the block loop is not
  // compiled in.
  return p;
}

wchar Lower(wchar c) { return c >= u'A' && c <= u'Z' ? wchar(c + 32) : c; }

// The longest tag the text starts with (closing tags have negative ids),
// without regard to A-Z case. The entries are grouped by opening or closing
// and first letter, each group longest first: at most three to compare.
bool FindTag(const CtlTextReader& r, int32_t* id, uint32_t* length) {
  struct Entry {
    const wchar* name;
    uint32_t length;
    int32_t id;
  };
  using Group = std::array<int8_t, 4>;  // indices into kTags, -1 ends
  struct Index {
    // First index: 0 opening, 1 closing; second: the first letter of the name. A group has room
    // for four names, so a fifth tag with the same first letter needs a larger Group. Names in
    // kTags must begin with a lower-case letter.
    Group groups[2][26];
    Entry entries[sizeof kTags / sizeof kTags[0]];
  };
  static const Index index = [] {
    Index x{};
    for (auto& kind : x.groups)
      for (Group& g : kind) g.fill(-1);
    for (size_t i = 0; i < sizeof kTags / sizeof kTags[0]; ++i) {
      const wchar* name = kTags[i].token;
      x.entries[i] = {name, uint32_t(StrLenW(name)), kTags[i].id};
      const bool close = name[1] == u'/';
      Group& g = x.groups[close][name[close ? 2 : 1] - u'a'];
      size_t at = 0;
      while (g[at] >= 0) ++at;
      // Appended at the first free slot, then moved forward past shorter names. The opening "b"
      // group ends up as "<brx", "<br", "<b"; in any other order "<b" would match first and hide
      // the two longer tags.
      g[at] = int8_t(i);
      // Longest first.
      for (; at > 0 && x.entries[g[at - 1]].length < x.entries[g[at]].length; --at) std::swap(g[at - 1], g[at]);
    }
    return x;
  }();
  const bool close = r.Peek(1) == u'/';
  const wchar first = Lower(r.Peek(close ? 2 : 1));
  // Keeps the group index within 0 to 25. It also refuses a "<" at the end of the text, where Peek
  // answers 0.
  if (first < u'a' || first > u'z') return false;
  const uint32_t left = uint32_t(r.end - r.pos);
  for (int8_t i : index.groups[close][first - u'a']) {
    if (i < 0) break;
    const Entry& e = index.entries[i];
    // A name longer than the remaining text cannot match, and skipping it keeps the direct reads
    // of r.pos[n] below the end.
    if (e.length > left) continue;
    // The group's entries share the "<", "/" and first letter just read.
    uint32_t n = close ? 3 : 2;
    while (n < e.length && Lower(r.pos[n]) == e.name[n]) ++n;
    // Nothing is asked of the character after the name: in "<c=@Quest>" the match is "<c" and the
    // parameter reader goes on at "=".
    if (n == e.length) {
      *id = e.id;
      *length = e.length;
      return true;
    }
  }
  return false;
}

// A "@" or "$" name up to a space, ">" or the end; false when longer than
// the tables can hold (it cannot match).
bool ReadName(CtlTextReader* r, wchar (&name)[kLongestName + 1]) {
  uint32_t n = 0;
  bool fits = true;
  while (!r->AtEnd() && r->Peek() != u' ' && r->Peek() != u'>') {
    if (n < kLongestName)
      name[n++] = r->Peek();
    else
      fits = false;
    // The rest of an overlong name is consumed too, so the reader stands behind the name whether
    // or not it fitted.
    r->Skip();
  }
  name[n] = 0;
  return fits;
}

}  // namespace

// ---- Messages ----------------------------------------------------------------------

CtlTextMlContext::CtlTextMlContext(const wchar* from, const wchar* end) {
  // Holds at most 1,023 characters, since the last place is kept for the terminator.
  uint32_t n = 0;
  while (from < end && n + 1 < CTL_TEXTML_LOG_CHARS) text[n++] = *from++;
  text[n] = 0;
}

void CtlTextMlLog(const wchar* format, ...) {
  wchar line[CTL_TEXTML_LOG_CHARS];
  va_list args;
  va_start(args, format);
  StrVprintfW(line, sizeof line / sizeof line[0], format, args);
  va_end(args);
  for (wchar* p = line; *p; ++p) {
    if (*p == u'>') {
      // In bounds, because a character that is not the terminator has at least the terminator
      // behind it.
      p[1] = 0;
      break;
    }
  }
  // Passed as an argument and not as the format, so percent signs in the marked-up text are not
  // interpreted.
  LogMsgW(2, u"%s", line);
}

// ---- Values ------------------------------------------------------------------------

bool CtlTextMl::ConvertParamUnsigned(CtlTextReader* r, uint32_t* value, bool separatorWarning) {
  *value = 0xFFFFFFFFu;
  const wchar* start = r->pos;
  const wchar c = r->Peek();
  if (c == u'#') {
    uint32_t rgb = 0;
    // The digits are only peeked at, so a bad one leaves the reader on the "#" and the caller
    // decides how much to skip.
    for (uint32_t i = 1; i <= 6; ++i) {
      const int d = HexDigit(r->Peek(i));
      if (d < 0) {
        CtlTextMlLog(u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that "
                     u"should be a set of six hex digits. Both upper and lower case letters are accepted. Example "
                     u"of a correct number: \"#32F00d\". Context: \"%s\".",
                     CtlTextMlContext(start, r->end).text);
        return false;
      }
      rgb = rgb << 4 | uint32_t(d);
    }
    // The "#" and its six digits. A seventh digit is left for the caller. The colour is made
    // opaque: "#32F00d" gives 0xFF32F00D.
    r->Skip(7);
    *value = 0xFF000000u | rgb;
    return true;
  }
  if (c == u'@' || c == u'$') {
    r->Skip();
    wchar name[kLongestName + 1];
    // The name has been consumed by now, so a failure here or in the lookups below leaves the
    // reader behind it.
    if (!ReadName(r, name)) return false;
    if (c == u'$') {
      const int32_t style = FrFindTextStyle(name);
      if (style < 0) return false;
      *value = uint32_t(style);
      return true;
    }
    int32_t id;
    if (!TokenTableLookup(&Vocabulary().colors, name, &id)) return false;
    *value = kColors[id].argb;
    return true;
  }
  if (c == u'0' && r->Peek(1) == u'x') {
    r->Skip(2);
    uint32_t v = 0;
    // Stops after eight digits, so the shift loses nothing; a ninth stays unread. "0x1F" gives 31,
    // and "0x" without digits succeeds with 0. The prefix needs a lower-case "x": "0X1F" is read
    // as decimal 0 and leaves "X1F" behind.
    for (uint32_t i = 0; i < 8 && HexDigit(r->Peek()) >= 0; ++i, r->Skip()) v = v << 4 | uint32_t(HexDigit(r->Peek()));
    *value = v;
    return true;
  }
  if (c >= u'0' && c <= u'9') {
    // The sum is 64 bits wide so that the overflow test sees the true number: 4294967295 is
    // accepted, 4294967296 fails with the reader on its last digit and `value` still at -1.
    uint64_t v = 0;
    while (r->Peek() >= u'0' && r->Peek() <= u'9') {
      v = v * 10 + uint32_t(r->Peek() - u'0');
      // A number past 32 bits is no value at all, not a wrapped one.
      if (v > 0xFFFFFFFFu) return false;
      r->Skip();
    }
    // Only a warning: "1,000" succeeds with the value 1 and leaves ",000" in the reader, which
    // ConvertParamSeries then refuses as a name. Coordinates turn the warning off because the
    // comma is their own separator.
    if (separatorWarning && (r->Peek() == u',' || r->Peek() == u'.')) {
      CtlTextMlLog(u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of "
                   u"text for an unsigned integer. If this is because of a numerical substitution being made "
                   u"during text decoding, please use \"[nosep]\" to remove these digit serperators. Context: "
                   u"\"%s\".",
                   CtlTextMlContext(start, r->end).text);
    }
    *value = uint32_t(v);
    return true;
  }
  return false;
}

bool CtlTextMl::ConvertParamCoordinateFloat(CtlTextReader* r, uint32_t dims, float* out) {
  const wchar* start = r->pos;
  // Cleared before the first check, so every failure path leaves defined numbers in `out`.
  for (uint32_t i = 0; i < dims; ++i) out[i] = 0;
  if (r->Peek() != u'(') {
    CtlTextMlLog(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left parenthesis. "
                 u"Example: \"(200, 100)\" Context: \"%s\".",
                 CtlTextMlContext(start, r->end).text);
    return false;
  }
  r->Skip();
  for (uint32_t i = 0; i < dims; ++i) {
    SkipSpace(r);
    const wchar c = r->Peek();
    // Reached when a dimension is missing after the separator or right after the parenthesis:
    // "(200,)" logs 2 expected and 1 parsed, and leaves {200, 0}.
    if (c == u')' || c == u'>' || r->AtEnd()) {
      CtlTextMlLog(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u "
                   u"dimension(s) could be parsed out. Context: \"%s\".",
                   dims, i, CtlTextMlContext(start, r->end).text);
      // The ">" stays: it ends the tag, not the coordinate.
      if (c == u')') r->Skip();
      return false;
    }
    uint32_t v;
    // Dimensions accept every notation of a single value, hex included. There are no negative
    // ones, since "-" starts no value.
    if (!ConvertParamUnsigned(r, &v, false)) return false;
    out[i] = float(v);
    SkipSpace(r);
    if (i + 1 < dims) {
      // "(200 100)" and "(200.5, 100)" both end here: after 200 the reader stands on something
      // other than a comma.
      if (r->Peek() != u',') {
        CtlTextMlLog(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but "
                     u"could not be found. Context: \"%s\".",
                     CtlTextMlContext(start, r->end).text);
        return false;
      }
      r->Skip();
    }
  }
  const wchar c = r->Peek();
  if (c == u')') {
    r->Skip();
    return true;
  }
  // A missing ")" is forgiven when the tag or the text ends right there: "size=(32,32>" still
  // gives both dimensions.
  if (c == u'>' || r->AtEnd()) return true;
  CtlTextMlLog(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the coordinate's "
               u"end was not found after %u dimensions were parsed out. Context: \"%s\".",
               dims, dims, CtlTextMlContext(start, r->end).text);
  return false;
}

void CtlTextMl::ConvertParamSeries(CtlTextReader* r, CtlTextMlParams* params) {
  const wchar* series = r->pos;
  for (;;) {
    SkipSpace(r);
    // The one way out of the loop. Every turn consumes at least one character: an unknown name is
    // skipped up to a space or ">", a known one is passed before its value is read. So the loop
    // ends on any text.
    if (r->AtEnd() || r->Peek() == u'>') return;
    const wchar* name = r->pos;
    int32_t id = kValueParam;
    // Most tags carry only their value: no lookup for it.
    if (r->Peek() == u'=') {
      r->Skip();
    } else if (!TokenTableFind(&Vocabulary().params, &r->pos, &id)) {
      CtlTextMlLog(u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%s\".",
                   CtlTextMlContext(name, r->end).text);
      // Skipping stops at the first space, so an unknown parameter with a spaced value is reported
      // more than once: "foo=(1, 2)" drops "foo=(1," and then refuses "2)" as a name.
      SkipToSpaceOrEnd(r);
      continue;
    }
    // Works because kParams is listed in the order of the CTL_PARAM_ bits: id 5 is "size=" and
    // CTL_PARAM_SIZE is 1 << 5. A new parameter must keep both in step.
    const uint32_t bit = 1u << id;
    if (params->mask & bit) {
      // The value is read as the next name (and normally refused as one).
      CtlTextMlLog(u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full "
                   u"Context: \"%s\".",
                   CtlTextMlContext(series, r->end).text);
      continue;
    }
    bool ok = false;
    const wchar* error = nullptr;
    switch (kParams[id].type) {
      case kAlign: {
        int32_t align;
        ok = TokenTableFind(&Vocabulary().aligns, &r->pos, &align);
        if (ok) params->halign = uint32_t(align);
        error = u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".";
        break;
      }
      case kCoord: {
        float v[2];
        ok = ConvertParamCoordinateFloat(r, 2, v);
        Vec2* field = bit == CTL_PARAM_ART_SIZE ? &params->artSize
                      : bit == CTL_PARAM_SIZE   ? &params->size
                      : bit == CTL_PARAM_VIEW_POS ? &params->viewPos
                                                  : &params->viewSize;
        *field = {v[0], v[1]};
        error = u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%s\".";
        break;
      }
      case kUnsigned:
      case kColor: {
        uint32_t v;
        ok = ConvertParamUnsigned(r, &v, true);
        uint32_t* field = bit == CTL_PARAM_CONSUME_V   ? &params->consumeV
                          : bit == CTL_PARAM_FILE_ID   ? &params->fileId
                          : bit == CTL_PARAM_COLOR     ? &params->color
                          : bit == CTL_PARAM_HOVER_COLOR ? &params->hoverColor
                          : bit == CTL_PARAM_TEXT_FLOW ? &params->textFlow
                                                       : &params->value;
        *field = v;
        error = kParams[id].type == kColor
                    ? u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\"."
                    : u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%s\".";
        break;
      }
    }
    if (ok) {
      // The bit is set only for a value that was read completely. A failed value may still have
      // overwritten its field (with -1 or partial coordinates), so users of the parameters must
      // test the mask before the field. A parameter that failed may be given again in the same
      // tag.
      params->mask |= bit;
    } else {
      // Often the second message for one fault: the value reader has logged the detail, this one
      // names the parameter. What is left of the value up to the next space or ">" is then
      // dropped.
      CtlTextMlLog(error, CtlTextMlContext(name, r->end).text);
      SkipToSpaceOrEnd(r);
    }
  }
}

// ---- Images ------------------------------------------------------------------------

bool CtlTextMl::MarkupTagImage(const CtlTextMlParams* p, const wchar* tag, const wchar* end,
                               const HGrMaterial* images, uint32_t imageCount, CtlTextMlImage* image) {
  if ((p->mask & CTL_PARAM_VIEW_SIZE) && !(p->mask & CTL_PARAM_ART_SIZE)) {
    CtlTextMlLog(u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without also "
                 u"specifying the artwork size. Context: \"%s\".",
                 CtlTextMlContext(tag, end).text);
  }
  const bool byIndex = p->mask & CTL_PARAM_VALUE, byFile = p->mask & CTL_PARAM_FILE_ID;
  // Not fatal: the index is tested first below and wins, and the file ID is not looked at.
  if (byIndex && byFile) {
    CtlTextMlLog(u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index and a "
                 u"file ID. Only one will be used. Context: \"%s\".",
                 CtlTextMlContext(tag, end).text);
  }
  *image = {};
  if (byIndex) {
    // With an empty list every index fails here, so `images` is not read when `imageCount` is 0.
    if (p->value >= imageCount) {
      CtlTextMlLog(u"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u image "
                   u"filenames have been specified (max image index = %u). Context: \"%s\".",
                   p->value, imageCount, imageCount - 1, CtlTextMlContext(tag, end).text);
      return false;
    }
    image->material = images[p->value];
  } else if (byFile) {
    // The order matters: ID 0 and a missing default archive are ruled out before the archive is
    // asked for the stream.
    if (!p->fileId || !FileHasDefaultArchive() || !FileArchiveHasStream(nullptr, p->fileId, 0)) {
      CtlTextMlLog(u"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not exist in "
                   u"this client's archive. Context: \"%s\".",
                   p->fileId, CtlTextMlContext(tag, end).text);
      return false;
    }
    image->fileId = p->fileId;
  } else {
    CtlTextMlLog(u"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
                 u"specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".",
                 CtlTextMlContext(tag, end).text);
    return false;
  }
  if (!(p->mask & CTL_PARAM_SIZE)) {
    CtlTextMlLog(u"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. "
                 u"Example: \"size=(32,32)\" Context: \"%s\".",
                 CtlTextMlContext(tag, end).text);
    return false;
  }
  image->size = p->size;
  // Whatever was left out is derived from the placement size. "size=(32,32)" alone shows a 32 by
  // 32 view of 32 by 32 artwork; adding "artSize=(64,64)" shows only the 32 by 32 part of it at
  // (0, 0).
  image->artSize = p->mask & CTL_PARAM_ART_SIZE ? p->artSize : p->size;
  image->viewPos = p->mask & CTL_PARAM_VIEW_POS ? p->viewPos : Vec2{0, 0};
  image->viewSize = p->mask & CTL_PARAM_VIEW_SIZE ? p->viewSize : p->size;
  for (Vec2 v : {image->size, image->artSize, image->viewSize}) {
    // Tested after the defaults are filled in, so "size=(32,0)" is refused. The view position is
    // left out because 0 is valid there.
    if (!(v.x > 0) || !(v.y > 0)) {
      CtlTextMlLog(u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than zero. "
                   u"Context: \"%s\".",
                   CtlTextMlContext(tag, end).text);
      return false;
    }
  }
  return true;
}

// ---- The layout loop ---------------------------------------------------------------

namespace {

// One open span. The parameters are kept, not just the resulting state, because Close has to apply
// the span again when one below it is removed.
struct Span {
  uint32_t code;
  CtlTextMlParams params;
  CtlTextMlState before;  // the state of the spans below this one
};

// An image the text flows beside until it passes below it.
struct Pending {
  // Non-zero: the line being written ends when the text passes the image, so the next one gets the
  // full width.
  uint32_t flow;
  uint32_t side;  // CTL_HALIGN_LEFT or CTL_HALIGN_RIGHT
  FrRect box;
};

// Hover colour for a link that names only its colour: adds 30 to red, green and blue, each capped
// at 255, and keeps alpha. 0xFF6CF000 becomes 0xFF8AFF1E.
uint32_t Brighter(uint32_t argb) {
  uint32_t out = argb & 0xFF000000u;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (argb >> shift & 0xFF) + 30;
    out |= std::min(c, 255u) << shift;
  }
  return out;
}

// An inverted box is ignored, but one of zero width or height still extends the bounds.
void Grow(FrRect* r, const FrRect& b) {
  if (b.x0 > b.x1 || b.y0 > b.y1) return;
  r->x0 = std::min(r->x0, b.x0), r->y0 = std::min(r->y0, b.y0);
  r->x1 = std::max(r->x1, b.x1), r->y1 = std::max(r->y1, b.y1);
}

// Lays out one text in a single pass, top to bottom; y grows upwards, so moving down subtracts.
// Run splits the text into runs and tags. PlaceRun offers runs to the text callback, tags change
// m_state through the span stack or move m_top, and images placed at a side wait in m_pending,
// where they narrow the lines beside them. The current line's top is m_top + m_cursor.y. One
// object serves one Run and borrows the text and the image list.
class Markup {
 public:
  Markup(const CtlTextMlState* defaults, const FrRect* rect, float lineHeight, const wchar* text,
         const HGrMaterial* images, uint32_t imageCount, CtlTextMlImageProc imageProc, CtlTextMlTextProc textProc,
         void* control)
      : m_state(*defaults), m_orig(*rect), m_top(rect->y1), m_ctlHeight(lineHeight),
        m_images(images), m_imageCount(imageCount), m_imageProc(imageProc), m_textProc(textProc),
        m_control(control), m_spans(3) {
    m_reader.pos = text;
    m_reader.end = text + StrLenW(text);
    // A point at the top-left corner, so a text that places nothing answers an empty box there.
    m_bounds = {rect->x0, rect->y1, rect->x0, rect->y1};
  }

  FrRect Run() {
    m_height = StyleHeight();
    while (!m_reader.AtEnd() && !m_done) {
      if (m_quote) {
        // Quoted characters go out as plain text, "<" included. The count comes from the text
        // itself, so it is limited to what is left.
        const uint32_t n = std::min(m_quote, uint32_t(m_reader.end - m_reader.pos));
        m_quote = 0;
        PlaceRun(n);
      } else if (m_reader.Peek() == u'<') {
        Tag();
      } else {
        // At least one character long, as the current one is not "<"; Tag consumes at least the
        // "<". Each turn therefore moves the reader forward.
        PlaceRun(uint32_t(FindOpen(m_reader.pos, m_reader.end) - m_reader.pos));
      }
    }
    return m_bounds;
  }

 private:
  float StyleHeight() const {
    return m_state.textStyle == -1 ? m_ctlHeight : FrGetStyleLineHeight(m_state.textStyle);
  }
  float Left() const {
    // Three line heights of the control for each open indent or list item: with a height of 16,
    // two of them move the edge by 96. The height of the current font is not used, so a font
    // change does not shift the indentation. An image widens the margin only if it reaches further
    // in.
    float left = m_orig.x0 + 3 * m_ctlHeight * float(m_state.indentCount);
    for (const Pending& p : m_pending)
      if (p.side == CTL_HALIGN_LEFT) left = std::max(left, p.box.x1);
    return left;
  }
  float Right() const {
    float right = m_orig.x1;
    for (const Pending& p : m_pending)
      if (p.side == CTL_HALIGN_RIGHT) right = std::min(right, p.box.x0);
    return right;
  }
  // The cursor's x counts from the line's left edge, not from the rectangle's.
  bool AtLineStart() const { return m_cursor.x <= 0; }

  // The next run starts at the left edge of the line below the current one.
  void EndLine(float extra = 0) {
    // At the left edge the cursor already stands on the line to use, so only its offset moves into
    // m_top. Otherwise a line height is added: with m_top 100, cursor (40, -18), height 16 and
    // extra 2, the new top is 100 - 18 - 16 - 2 = 64. Calling it twice in a row adds nothing.
    if (AtLineStart())
      m_top += m_cursor.y;
    else
      m_top += m_cursor.y - m_height - extra;
    m_cursor = {0, 0};
  }
  // "<br", "<brx", "<p": the line after the current one's top by `amount`.
  void Break(float amount) {
    m_top += m_cursor.y - amount;
    m_cursor = {0, 0};
    // Lowered even when no text follows, which is how blank lines count in the answered box.
    m_bounds.y0 -= amount;
    PassImages();
  }

  // Drops the images the text has passed below; a flowing one ends the line.
  void PassImages() {
    for (uint32_t i = 0; i < m_pending.Count();) {
      // True once the current line's top is at or below the image's bottom edge. A line that
      // starts beside the image and hangs below it keeps the narrow width.
      if (m_top + m_cursor.y <= m_pending[i].box.y0) {
        // Copied first, because the entry is gone after DeleteAt. The index stays put, since the
        // next entry moves into its place.
        const uint32_t flow = m_pending[i].flow;
        m_pending.DeleteAt(i);
        if (flow && !AtLineStart()) EndLine(2);
      } else {
        ++i;
      }
    }
  }

  void PlaceRun(uint32_t length) {
    const wchar* run = m_reader.pos;
    // The reader moves past the whole run at once; the loop works on `run` and `length`.
    // Characters that do not fit are not offered again, because m_done then ends the parse.
    m_reader.Skip(length);
    const float spacing = m_height + 2;
    while (length && !m_done) {
      PassImages();
      float flowBottom = m_orig.y0;
      // The highest bottom edge among the waiting images, or the rectangle's bottom: the depth to
      // which the current line width holds.
      for (const Pending& p : m_pending) flowBottom = std::max(flowBottom, p.box.y0);
      const float room = std::max(0.0f, m_top - flowBottom);
      // Covers every line that starts above or exactly at flowBottom, so the last may hang below
      // it. With a spacing of 16, m_top 100 and an image bottom at 60, the room is 40, which makes
      // floor(2.5) + 1 = 3 lines down to 52.
      const float lowered = m_top - (std::floor(room / spacing) + 1) * spacing;
      const float left = Left();
      // Images from both sides can overlap; the rectangle then has zero width instead of a
      // negative one.
      const FrRect rect = {left, lowered, std::max(left, Right()), m_top};
      FrRect box = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
      const uint32_t taken = m_textProc(m_control, &m_state, run, length, &rect, &m_cursor, &box);
      EDASSERTMSG(taken <= length, "CtlTextMl: the text callback took more than it was offered");
      // Ends the parse here, since subtracting more than `length` below would wrap the unsigned
      // count.
      if (taken > length) {
        m_done = true;
        return;
      }
      Grow(&m_bounds, box);
      m_cursor.y = std::min(m_cursor.y, 0.0f);
      if (taken && run[taken - 1] == u'\n') {
        m_top += m_cursor.y - spacing;
        m_cursor = {0, 0};
        m_bounds.y0 -= spacing;
      }
      run += taken;
      length -= taken;
      // The cursor is kept, so the next run, for example after a "</b", continues on the same
      // line.
      if (!length) return;
      // Without an image beside the text, `lowered` is never above the rectangle's bottom, so
      // characters left over mean the text is full. Only a rectangle cut short by an image leads
      // to another turn.
      if (!taken || lowered <= m_orig.y0) {
        m_done = true;
        return;
      }
      // Full beside an image: go on below it. A top that no longer moves
      // (far from the origin in floats) ends the text instead of looping.
      const float before = m_top;
      EndLine(2);
      if (!(m_top < before)) m_done = true;
    }
  }

  // The state is the spans applied in order over the defaults. Each span
  // keeps the state below it, so an opening tag costs one step and a closing
  // one re-applies only the spans above the one it removes.
  void Apply(const Span& s) {
    const CtlTextMlParams& p = s.params;
    const bool hasValue = p.mask & CTL_PARAM_VALUE;
    switch (s.code & ~CTL_TAG_KIND) {
      case CTL_TAG_A:
        m_state.linkValue = hasValue ? int32_t(p.value) : -1;
        m_state.inLink = 1;
        if (p.mask & CTL_PARAM_COLOR) {
          m_state.linkColor = p.color;
          m_state.linkHoverColor = Brighter(p.color);
        }
        // Comes after the colour, so an explicit hover colour replaces the brightened one in
        // whatever order the tag names them.
        if (p.mask & CTL_PARAM_HOVER_COLOR) m_state.linkHoverColor = p.hoverColor;
        break;
      case CTL_TAG_B: m_state.styleFlags |= CTL_TEXTML_BOLD; break;
      // Opaque white when the value is missing or could not be read.
      case CTL_TAG_C: m_state.spanColor = hasValue ? p.value : 0xFFFFFFFFu; break;
      case CTL_TAG_FONT: m_state.textStyle = hasValue ? int32_t(p.value) : -1; break;
      case CTL_TAG_INDENT:
      case CTL_TAG_LI: ++m_state.indentCount; break;
      case CTL_TAG_U: m_state.styleFlags |= CTL_TEXTML_UNDERLINE; break;
      case CTL_TAG_S: m_state.styleFlags |= CTL_TEXTML_STRIKE; break;
    }
  }
  // A new line height ends the current line.
  void Restyle() {
    const float after = StyleHeight();
    // The comparison and EndLine need the old m_height, so it is replaced only afterwards.
    if (after != m_height) EndLine();
    m_height = after;
  }
  void Open(const Span& span) {
    m_spans.Add(span);
    Apply(span);
    Restyle();
  }
  // Removes the innermost open span of `code`; a close without one changes nothing.
  void Close(uint32_t code) {
    uint32_t i = m_spans.Count();
    while (i > 0 && m_spans[i - 1].code != code) --i;
    // Leaves when the search ran down to 0, and otherwise turns the count into the span's index.
    if (!i--) return;
    m_state = m_spans[i].before;
    m_spans.DeleteAt(i);
    for (; i < m_spans.Count(); ++i) {
      // Saved before the span is applied again, so `before` matches the new stack. For
      // "<b><c=@Quest>text</b>" the state returns to the one before "<b", then the colour is
      // applied again: bold ends, the colour stays.
      m_spans[i].before = m_state;
      Apply(m_spans[i]);
    }
    // Once, after all spans are back in place: heights passed through on the way must not end the
    // line.
    Restyle();
  }

  void Tag() {
    const wchar* tag = m_reader.pos;
    int32_t id;
    uint32_t length;
    if (!FindTag(m_reader, &id, &length)) {
      CtlTextMlLog(u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".",
                   CtlTextMlContext(tag, m_reader.end).text);
      while (!m_reader.AtEnd() && m_reader.Peek() != u'>') m_reader.Skip();
      m_reader.Skip();
      return;
    }
    m_reader.Skip(length);
    CtlTextMlParams params = {};
    CtlTextMl::ConvertParamSeries(&m_reader, &params);
    EDASSERTMSG(m_reader.AtEnd() || m_reader.Peek() == u'>', "CtlTextMl: parameters ended inside a tag");
    m_reader.Skip();

    const uint32_t code = uint32_t(id);
    if ((code & CTL_TAG_KIND) == CTL_TAG_OPEN) {
      // The aggregate copies m_state before Open changes it; this copy is what Close restores.
      Open({code & ~CTL_TAG_KIND, params, m_state});
      // After Open, because ListItem counts on the item's own indentation being in indentCount and
      // subtracts it again.
      if ((code & ~CTL_TAG_KIND) == CTL_TAG_LI) ListItem(params);
      return;
    }
    if ((code & CTL_TAG_KIND) == CTL_TAG_CLOSE) {
      // Parameters of a closing tag have been parsed and are ignored.
      Close(code & ~CTL_TAG_KIND);
      return;
    }
    switch (code) {
      case CTL_TAG_BR: Break(m_height); break;
      case CTL_TAG_BRX: Break(FrSnapDown(1.5f * m_height)); break;
      case CTL_TAG_P: Break(2 * m_height); break;
      case CTL_TAG_QUOTE:
        // Without a readable value the rest of the text is quoted. The count starts right behind
        // the ">"; a value of 0 quotes nothing.
        m_quote = params.mask & CTL_PARAM_VALUE ? params.value : uint32_t(m_reader.end - m_reader.pos);
        break;
      case CTL_TAG_IMG:
        // Without an image callback the tag is passed over whole: no checks, no messages, no space
        // taken.
        if (m_imageProc) Image(params, tag);
        break;
    }
  }

  void ListItem(const CtlTextMlParams& params) {
    if (!AtLineStart()) EndLine();
    PassImages();
    const CtlTextMlBullet* bullet = CtlTextMlGetBullet();
    // The item still begins on its own line, indented, when there is no bullet to show.
    if (!m_imageProc || !bullet->material) return;
    CtlTextMlImage image = {};
    image.material = bullet->material;
    image.size = params.mask & CTL_PARAM_SIZE ? params.size : bullet->size;
    // The item's indentation applies from its first run on: the bullet sits
    // before it, half a line height from the text.
    const float left = m_orig.x0 + 3 * m_ctlHeight * float(m_state.indentCount - 1);
    // With x0 at 0, a line height of 16 and a bullet 8 wide, a first-level item's text starts at
    // 48 and the bullet at 48 - 8 - 8 = 32, before its offset is added. The bullet is not counted
    // in m_bounds.
    image.pos = {left + 3 * m_ctlHeight - image.size.x - m_ctlHeight / 2 + bullet->offset.x,
                 m_top - image.size.y + bullet->offset.y};
    image.artSize = bullet->artSize;
    image.viewPos = bullet->viewPos;
    image.viewSize = bullet->size;
    m_imageProc(m_control, &m_state, &image);
  }

  void Image(const CtlTextMlParams& params, const wchar* tag) {
    CtlTextMlImage image;
    // Checked before the line is ended, so a dropped image leaves the layout as it was.
    if (!CtlTextMl::MarkupTagImage(&params, tag, m_reader.end, m_images, m_imageCount, &image)) return;
    if (!AtLineStart()) EndLine();
    PassImages();
    const uint32_t align = params.mask & CTL_PARAM_HALIGN ? params.halign : CTL_HALIGN_LEFT;
    EDASSERTMSG(align >= CTL_HALIGN_CENTER && align <= CTL_HALIGN_RIGHT, "CtlTextMl: alignment out of range");
    // Both edges take the waiting images into account, so images on the same side stand next to
    // each other: after a left one 32 wide, the next left one starts 32 further in.
    const float left = Left(), right = Right(), w = image.size.x, h = image.size.y;
    const float x = align == CTL_HALIGN_CENTER ? (left + right) / 2 - w / 2 : align == CTL_HALIGN_RIGHT ? right - w : left;
    image.pos = {x, m_top - h};
    m_imageProc(m_control, &m_state, &image);
    const FrRect box = {x, m_top - h, x + w, m_top};
    Grow(&m_bounds, box);
    // "consumeV=0" is the same as leaving it out.
    const bool consume = (params.mask & CTL_PARAM_CONSUME_V) && params.consumeV;
    if (align == CTL_HALIGN_CENTER || consume) {
      // The image takes its full height and the text goes on below it, so it is not added to
      // m_pending.
      m_top -= h;
      PassImages();
      return;
    }
    // The text flows unless "textFlow=0" says otherwise. From here on the box narrows Left or
    // Right until PassImages removes it.
    m_pending.Add({params.mask & CTL_PARAM_TEXT_FLOW ? params.textFlow : 1u, align, box});
  }

  CtlTextMlState m_state;
  const FrRect m_orig;
  // Moves down only when a line or an image is finished; within a block of lines the callback
  // moves m_cursor.y instead.
  float m_top;
  const float m_ctlHeight;
  // Line height of the current text style, set at the start of Run and then by Restyle;
  // m_ctlHeight stays the control's own.
  float m_height = 0;
  const HGrMaterial* m_images;
  uint32_t m_imageCount;
  CtlTextMlImageProc m_imageProc;
  CtlTextMlTextProc m_textProc;
  void* m_control;
  CtlTextReader m_reader = {};
  CtlTextMlCursor m_cursor = {0, 0};
  FrRect m_bounds;
  // Open spans, outermost first. Close may remove one from the middle, so tags need not be nested
  // properly.
  Array<Span> m_spans;
  Array<Pending> m_pending;
  // Characters still to be placed as plain text after a "<quote"; 0 when none.
  uint32_t m_quote = 0;
  bool m_done = false;
};

}  // namespace

FrRect CtlTextMlMarkup(const CtlTextMlState* defaults, const FrRect* rect, float lineHeight, const wchar* text,
                       const HGrMaterial* images, uint32_t imageCount, CtlTextMlImageProc imageProc,
                       CtlTextMlTextProc textProc, void* control) {
  EDASSERTMSG(defaults && rect && text && textProc, "CtlTextMl: null argument");
  // The parser lives only for this call, and the callbacks run inside it, so the borrowed pointers
  // need to stay valid no longer than that.
  Markup markup(defaults, rect, lineHeight, text, images, imageCount, imageProc, textProc, control);
  return markup.Run();
}
