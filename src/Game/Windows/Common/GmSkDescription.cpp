// A skill's description: its body with the three quoted numbers over a range
// of ranks, its type text and its attribute line; and seconds in quarters.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinCommonInternal.h"

#include <cmath>

namespace {

constexpr uint32_t kGmSkDescEmpty = 1, kGmSkDescPlaceholder = 3, kGmSkDescNumber = 4, kGmSkDescLiteral = 8;
constexpr uint32_t kGmSkDescRange = 859, kGmSkDescTitleLine = 97702, kGmSkDescAttribLine = 878;
constexpr uint32_t kGmSkDescNoType = 877, kGmSkDescTyped = 876;
constexpr uint32_t kGmSkDescAttribNone = 51, kGmSkDescTitleNone = 48, kGmSkDescTitleCount = 48;
constexpr uint32_t kGmSkDescTypeNoAttribLine = 8;
constexpr uint32_t kGmSkDescPrefConcise = 50;
constexpr uint32_t kGmSkDescRankTop = 12, kGmSkDescTitleRankTop = 15;
// Quarters beyond this many seconds would not fit the rounding's range (2^22 - 1 quarters).
constexpr float kGmSkQuartersMax = 1048575.0f;

// The pieces of a description are built in arrays that outlive it, so that a
// warm call allocates nothing: only the whole description takes a text
// buffer, one of the few a frame's flush keeps for reuse. A piece keeps the
// values it was built from and is built again only when they change: the
// skill list asks for one skill at rank after rank, where the type, the
// attribute line and the numbers that do not vary stay as they are. The
// text context is among the values (its secured ids shape the words).
struct GmSkDescPiece {
  explicit GmSkDescPiece(uint32_t step) : words(step) {}
  // True when the piece holds what these values build; else they are kept
  // and the caller builds it.
  bool Holds(uint32_t a, uint32_t b, uint32_t c, uint32_t d = 0) {
    const Key key{ExeGetContext(), a, b, c, d};
    if (built && key == last) return true;
    last = key;
    built = true;
    ++serial;
    return false;
  }
  struct Key {
    const PropSet* context;
    uint32_t a, b, c, d;
    bool operator==(const Key&) const = default;
  };
  TextArray words;
  Key last{};
  bool built = false;
  uint32_t serial = 0;  // counts the builds, for the pieces made of this one
};

struct GmSkDescPieces {
  GmSkDescPiece numbers[3] = {GmSkDescPiece(64), GmSkDescPiece(64), GmSkDescPiece(64)};
  GmSkDescPiece attribLine{64}, body{256}, type{16};
  // The number alone, the body's text id alone, and the colour's opening
  // and closing literals.
  TextArray number{32}, bodyRef{8}, name{32}, open{32}, close{16};
  const PropSet* colourContext = nullptr;
};

GmSkDescPieces& GmSkDescArrays() {
  static GmSkDescPieces s_gmSkDescPieces;
  return s_gmSkDescPieces;
}

// The words of a string without its final 0.
void GmSkDescJoin(TextArray* out, const TextArray& piece) { out->Append(piece.Data(), piece.Count() - 1); }

// The attribute line's text id and the name it quotes (none for text id 1).
void GmSkDescAttribLineOf(const ConstSkillRec* rec, uint32_t skill, uint32_t* lineId, uint32_t* nameId) {
  *lineId = kGmSkDescEmpty;
  *nameId = 0;
  if (rec->title != kGmSkDescTitleNone) {
    if (rec->title < kGmSkDescTitleCount) {
      *lineId = kGmSkDescTitleLine;
      *nameId = ConstGetTitle(rec->title)->nameId;
      return;
    }
    LogMsg(2, "GmSkBuildDescription (skill %u): title %u out of range", skill, rec->title);
    return;
  }
  if (rec->attribute == kGmSkDescAttribNone || rec->type == kGmSkDescTypeNoAttribLine) return;
  if (rec->attribute > kGmSkDescAttribNone) {
    LogMsg(2, "GmSkBuildDescription (skill %u): attribute %u out of range", skill, rec->attribute);
    return;
  }
  *lineId = kGmSkDescAttribLine;
  *nameId = ConstGetAttributeNameId(rec->attribute);
}

const wchar* GmSkDescAttribLine(const ConstSkillRec* rec, uint32_t skill, GmSkDescPieces* pieces) {
  uint32_t lineId, nameId;
  GmSkDescAttribLineOf(rec, skill, &lineId, &nameId);
  GmSkDescPiece& line = pieces->attribLine;
  if (line.Holds(lineId, nameId, 0)) return line.words.Data();
  if (lineId == kGmSkDescEmpty) return TextArraySetId(&line.words, kGmSkDescEmpty);
  return TextArraySetIdFormat(&line.words, lineId, 10, TextArraySetId(&pieces->name, nameId), 0);
}

}  // namespace

const wchar* GmSkFormatNumber(Array<wchar>* out, uint32_t lowValue, uint32_t highValue, uint32_t varies) {
  const auto number = [&](TextArray* to) {
    if (lowValue == highValue) return TextArraySetIdFormat(to, kGmSkDescNumber, 1, lowValue, 0);
    return TextArraySetIdFormat(to, kGmSkDescRange, 1, lowValue, 2, highValue, 0);
  };
  if (!varies) return number(out);
  // The colour's literals around the number, joined as the text builders
  // join strings; the literals are encoded once for each text context.
  GmSkDescPieces& pieces = GmSkDescArrays();
  if (pieces.colourContext != ExeGetContext()) {
    TextArraySetIdFormat(&pieces.open, kGmSkDescLiteral, 7, u"<c=#8fff8f>", 0);
    TextArraySetIdFormat(&pieces.close, kGmSkDescLiteral, 7, u"</c>", 0);
    pieces.colourContext = ExeGetContext();
  }
  number(&pieces.number);
  out->SetCount(0);
  GmSkDescJoin(out, pieces.open);
  out->Add(CONCAT_STRING);
  GmSkDescJoin(out, pieces.number);
  out->Add(CONCAT_STRING);
  out->Append(pieces.close.Data(), pieces.close.Count());
  return out->Data();
}

const wchar* GmSkBuildDescriptionOwn(uint32_t skill, uint32_t lowRank, uint32_t highRank, uint32_t concise) {
  const ConstSkillRec* rec = GmWinPeersGet().Skill(skill);
  if (!rec) {
    LogMsg(2, "GmSkBuildDescription (skill %u): no such skill", skill);
    return TextFromId(kGmSkDescPlaceholder);
  }
  GmSkDescPieces& pieces = GmSkDescArrays();
  const uint32_t* bounds[3] = {rec->desc1, rec->desc2, rec->desc3};
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t atRank0 = bounds[i][0], atRank15 = bounds[i][1];
    const uint32_t low = ConstSkillValueAtRank(lowRank, atRank0, atRank15);
    const uint32_t high = ConstSkillValueAtRank(highRank, atRank0, atRank15);
    GmSkDescPiece& number = pieces.numbers[i];
    if (!number.Holds(low, high, atRank0 != atRank15)) GmSkFormatNumber(&number.words, low, high, atRank0 != atRank15);
  }
  const wchar* attribLine = GmSkDescAttribLine(rec, skill, &pieces);
  // The body quotes the three numbers as segments 10 to 12, joined as the
  // text builders join them: the whole description is walked once, when
  // its text is made below, rather than again for the body.
  GmSkDescPiece& body = pieces.body;
  const uint32_t bodyId = concise ? rec->word152 : rec->descId;
  if (!body.Holds(bodyId, pieces.numbers[0].serial, pieces.numbers[1].serial, pieces.numbers[2].serial)) {
    TextArraySetId(&pieces.bodyRef, bodyId);
    body.words.SetCount(0);
    GmSkDescJoin(&body.words, pieces.bodyRef);
    for (uint32_t i = 0; i < 3; ++i) {
      body.words.Add(wchar(WORD_VALUE_BASE + 10 + i));
      GmSkDescJoin(&body.words, pieces.numbers[i].words);
      body.words.Add(TERM_INTERMEDIATE);
    }
    body.words.Add(TERM_FINAL);
  }
  const uint32_t typeId = GmSkGetTypeTextIdOwn(skill, 0);
  if (typeId == 1) return TextFormatId(kGmSkDescNoType, 10, body.words.Data(), 11, attribLine, 0);
  GmSkDescPiece& type = pieces.type;
  if (!type.Holds(typeId, 0, 0)) TextArraySetId(&type.words, typeId);
  return TextFormatId(kGmSkDescTyped, 10, type.words.Data(), 11, body.words.Data(), 12, attribLine, 0);
}

const wchar* GmSkGetDescriptionRangeOwn(uint32_t skill, uint32_t concise) {
  const ConstSkillRec* rec = GmWinPeersGet().Skill(skill);
  const uint32_t top = rec && rec->title != kGmSkDescTitleNone ? kGmSkDescTitleRankTop : kGmSkDescRankTop;
  return GmSkBuildDescriptionOwn(skill, 0, top, concise);
}

const wchar* GmSkGetDescriptionOwn(uint32_t skill) {
  return GmSkGetDescriptionRangeOwn(skill, GmWinPeersGet().PrefBool(kGmSkDescPrefConcise));
}

const wchar* GmSkGetDescriptionAtRankOwn(uint32_t skill, uint32_t rank) {
  return GmSkBuildDescriptionOwn(skill, rank, rank, GmWinPeersGet().PrefBool(kGmSkDescPrefConcise));
}

const wchar* GmSkFormatQuartersOwn(float value) {
  if (!(value >= 0.0f && value <= kGmSkQuartersMax)) {
    LogMsg(2, "GmSkFormatQuarters (value %g): not a count of seconds", double(value));
    return TextFromId(kGmSkDescEmpty);
  }
  uint32_t q = value == 0.0f ? 0 : MathRoundToUint(value * 4.0f);
  if (value > 0.0f && q == 0) q = 1;
  const uint32_t whole = q / 4;
  const wchar* text = whole ? TextFormatId(kGmSkDescNumber, 1, whole, 0) : TextFromId(kGmSkDescEmpty);
  static constexpr wchar kGmSkQuarterChars[3][2] = {{0x00BC, 0}, {0x00BD, 0}, {0x00BE, 0}};
  if (q % 4) text = TextAppendIdFormat(text, kGmSkDescLiteral, 7, kGmSkQuarterChars[q % 4 - 1], 0);
  return text;
}
