// A skill's description: its body with the three quoted numbers over a range
// of ranks, its type text and its attribute line; and seconds in quarters.
#include "Base/rtl/LogApi.h"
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

// The numbers' arrays outlive each description so that a warm call allocates
// nothing; the texts built from them are copied into the text buffers.
TextArray& GmSkDescNumbers(uint32_t i) {
  static TextArray s_gmSkDescNumbers[3] = {TextArray(128), TextArray(128), TextArray(128)};
  return s_gmSkDescNumbers[i];
}

const wchar* GmSkDescAttribLine(const ConstSkillRec* rec, uint32_t skill) {
  if (rec->title != kGmSkDescTitleNone) {
    if (rec->title < kGmSkDescTitleCount)
      return TextFormatId(kGmSkDescTitleLine, 10, TextFromId(ConstGetTitle(rec->title)->nameId), 0);
    LogMsg(2, "GmSkBuildDescription (skill %u): title %u out of range", skill, rec->title);
    return TextFromId(kGmSkDescEmpty);
  }
  if (rec->attribute == kGmSkDescAttribNone || rec->type == kGmSkDescTypeNoAttribLine)
    return TextFromId(kGmSkDescEmpty);
  if (rec->attribute > kGmSkDescAttribNone) {
    LogMsg(2, "GmSkBuildDescription (skill %u): attribute %u out of range", skill, rec->attribute);
    return TextFromId(kGmSkDescEmpty);
  }
  return TextFormatId(kGmSkDescAttribLine, 10, TextFromId(ConstGetAttributeNameId(rec->attribute)), 0);
}

}  // namespace

const wchar* GmSkFormatNumber(Array<wchar>* out, uint32_t lowValue, uint32_t highValue, uint32_t varies) {
  if (varies)
    TextArraySetIdFormat(out, kGmSkDescLiteral, 7, u"<c=#8fff8f>", 0);
  else
    out->SetCount(0);
  if (lowValue == highValue)
    TextArrayAppendIdFormat(out, kGmSkDescNumber, 1, lowValue, 0);
  else
    TextArrayAppendIdFormat(out, kGmSkDescRange, 1, lowValue, 2, highValue, 0);
  if (varies) TextArrayAppendIdFormat(out, kGmSkDescLiteral, 7, u"</c>", 0);
  return out->Data();
}

const wchar* GmSkBuildDescriptionOwn(uint32_t skill, uint32_t lowRank, uint32_t highRank, uint32_t concise) {
  const ConstSkillRec* rec = GmWinPeersGet().Skill(skill);
  if (!rec) {
    LogMsg(2, "GmSkBuildDescription (skill %u): no such skill", skill);
    return TextFromId(kGmSkDescPlaceholder);
  }
  const uint32_t* bounds[3] = {rec->desc1, rec->desc2, rec->desc3};
  const wchar* numbers[3];
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t atRank0 = bounds[i][0], atRank15 = bounds[i][1];
    numbers[i] = GmSkFormatNumber(&GmSkDescNumbers(i), ConstSkillValueAtRank(lowRank, atRank0, atRank15),
                                  ConstSkillValueAtRank(highRank, atRank0, atRank15), atRank0 != atRank15);
  }
  const wchar* attribLine = GmSkDescAttribLine(rec, skill);
  const wchar* body =
      TextFormatId(concise ? rec->word152 : rec->descId, 10, numbers[0], 11, numbers[1], 12, numbers[2], 0);
  const uint32_t type = GmSkGetTypeTextIdOwn(skill, 0);
  if (type == 1) return TextFormatId(kGmSkDescNoType, 10, body, 11, attribLine, 0);
  return TextFormatId(kGmSkDescTyped, 10, TextFromId(type), 11, body, 12, attribLine, 0);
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
