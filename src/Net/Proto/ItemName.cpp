// The item name composer. Modifier words come from the server: a word whose
// index lies outside its table is skipped and logged, and the rest of the
// name is still built.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Net/Proto/ItemNameInternal.h"

#include <initializer_list>

namespace {

// Turns an item's modifier words into three growing text lists plus a prefix, suffix or special
// name, then formats these into the finished texts. ItemNameBuild fills the composer, cuts the
// word list into runs at bit 0x80000 and gives each run to ItemNameCompose, which sends its words
// through ComposeWord and, for ids with a table row, ApplyRow. Words of a run append to one
// pending line and one pending secondary text, and ItemNameFlush moves both into the chosen list.
// This state lives in the caller's composer; the two procedure tables are shared by the whole
// program and must be installed before a name is built.
const ItemTextProcs* g_text = nullptr;
const ItemConstProcs* g_const = nullptr;

const ItemTextProcs& T() {
  EDASSERTMSG(g_text, "item names need the text system");
  return *g_text;
}
const ItemConstProcs& K() {
  EDASSERTMSG(g_const, "item names need the constant tables");
  return *g_const;
}

TextParam Num(uint32_t tag, uint32_t n) { return {tag, n, nullptr}; }
TextParam Txt(uint32_t tag, HText t) { return {tag, 0, t}; }

// The parameter array behind the braces lives only until the call returns, so a text procedure
// must not keep the pointer.
HText Format(uint32_t id, std::initializer_list<TextParam> p) {
  return T().formatId(id, p.begin(), uint32_t(p.size()));
}
HText FromId(uint32_t id) { return T().fromId(id); }

// Fields of a modifier word: A is bits 0-7, B is bits 8-17, and the id is bits 20-29. Value18
// covers the same bits as A and B together, so a word uses one reading or the other. Example:
// 0x20100305 has id 513, B 3 and A 5, or 773 when read as Value18.
uint32_t ValueA(uint32_t w) { return w & 0xFF; }
uint32_t ValueB(uint32_t w) { return (w >> 8) & 0x3FF; }
uint32_t Value18(uint32_t w) { return w & 0x3FFFF; }
uint32_t ModId(uint32_t w) { return (w >> 20) & 0x3FF; }
// Reads B as ten-bit two's complement; bit 17 of the word is B's own top bit. B 0x3FE gives 1022 -
// 1024 = -2, and B 5 gives 5.
int32_t SignedB(uint32_t w) {
  const uint32_t b = ValueB(w);
  return (w & 0x20000) ? int32_t((b | 0x200) & 0x3FF) - 1024 : int32_t(b);
}
// The same idea over all 18 bits: 0x3FFFE gives 262142 - 262144 = -2.
int32_t Signed18(uint32_t w) { return int32_t(Value18(w)) - ((w & 0x20000) ? 0x40000 : 0); }

// Takes effect at the next flush, not at once, so when several words build one line the last call
// decides its list and kind. The list must be 0, 1 or 2.
void SetTarget(ItemNameComposer* c, uint32_t list, uint32_t kind) {
  c->targetList = list;
  c->lineKind = kind;
}

// Text 2475 goes in as the separator, but only when something is already pending, so the secondary
// text never starts with one.
void SecondaryAdd(ItemNameComposer* c, uint32_t id, std::initializer_list<TextParam> p = {}) {
  if (c->secondary) T().arrayAppendId(&c->secondary, 2475);
  if (p.size())
    T().arrayAppendIdFormat(&c->secondary, id, p.begin(), uint32_t(p.size()));
  else
    T().arrayAppendId(&c->secondary, id);
}

// Appends instead of replacing, so two value words in one run end up in the same line.
void LineAdd(ItemNameComposer* c, uint32_t id, std::initializer_list<TextParam> p) {
  T().arrayAppendIdFormat(&c->line, id, p.begin(), uint32_t(p.size()));
}

// An item may take a suffix unless it is marked 0x10 without 0x10000000, or has one.
bool MayTakeSuffix(const ItemNameComposer* c) {
  return !((c->itemFlags & 0x10) && !(c->itemFlags & 0x10000000)) && !c->suffix;
}
// The same marks that block a suffix block a prefix, and here too the first one taken stays.
bool MayTakePrefix(const ItemNameComposer* c) {
  return !((c->itemFlags & 0x10) && !(c->itemFlags & 0x10000000)) && !c->prefix;
}

// Needs a name-part word just before this one that announced a suffix; without its flag the row
// still makes its line but leaves the name alone.
void SuffixFromName(ItemNameComposer* c, const ItemModRow& row, uint32_t nameId) {
  if (row.suffix && (c->partFlags & ITEMNAME_PART_SUFFIX) && MayTakeSuffix(c)) c->suffix = FromId(nameId);
}

// Guards attributeNameId, which accepts attributes below 51. Callers test this before they append
// anything, so a rejected word leaves no half-built text behind.
bool AttributeOk(uint32_t a) {
  if (a < 51) return true;
  LOG_AT(1, "ItemName: modifier names an unknown attribute; word skipped");
  return false;
}

// On false the callers return before they read the skill info.
bool SkillOk(uint32_t skill, ItemSkillInfo* out) {
  if (K().getSkill(skill, out)) return true;
  LOG_AT(1, "ItemName: modifier names an unknown skill; word skipped");
  return false;
}

// The value line of a skill at a rank index (1 to 4 and more), with its secondary text.
void SkillLine(ItemNameComposer* c, uint32_t skill, uint32_t rankIndex) {
  ItemSkillInfo info{};
  if (!SkillOk(skill, &info)) return;
  if (info.flags & 0x10000)
    SecondaryAdd(c, 2481);
  else if (info.flags & 0x20000)
    SecondaryAdd(c, 2482);
  // Spaces the rank indexes about 7.5 ranks apart, rounding halves up: index 1 gives rank 0, 2
  // gives 8, 3 gives 15 and 4 gives 23. The index must be at least 1, because index - 1 is
  // unsigned and would wrap; the callers pass 1 or an 18-bit value plus 1.
  const uint32_t rank = uint32_t((uint64_t(rankIndex - 1) * 15 + 1) / 2);
  LineAdd(c, info.valueTextId, {Num(1, K().skillValueAtRank(rank, info.low, info.high))});
  SetTarget(c, 1, 2);
}

// Starts after the current word and looks up to allEnd, so it also sees words in later runs.
bool LaterWordHasId(const uint32_t* p, const uint32_t* allEnd, uint32_t id) {
  for (++p; p < allEnd; ++p)
    if (ModId(*p) == id) return true;
  return false;
}

void ApplyRow(ItemNameComposer* c, const ItemModRow& row, const uint32_t* p, const uint32_t* allEnd,
              const uint32_t* runStart) {
  const uint32_t w = *p;
  switch (row.action) {
    case IMA_VALUE: {
      uint32_t paramText = row.paramText;
      if (row.param == IMP_ATTRIBUTE_B) {
        // Must come before the secondary text, the line and the suffix are touched, since the
        // attribute's name is looked up for both line and suffix.
        if (!AttributeOk(ValueB(w))) return;
        paramText = K().attributeNameId(ValueB(w));
        SuffixFromName(c, row, paramText);
      }
      uint32_t tmpl = row.tmpl, value = 0;
      switch (row.value) {
        case IMV_A: value = ValueA(w); break;
        case IMV_B: value = ValueB(w); break;
        case IMV_VALUE18: value = Value18(w); break;
        // Shows what is left of 100: B 30 gives 70, while B 100 or more gives 0 instead of
        // wrapping below zero.
        case IMV_PERCENT_LEFT: value = ValueB(w) < 100 ? 100 - ValueB(w) : 0; break;
        case IMV_SIGNED_B:
        case IMV_SIGNED_18: {
          // The sign picks the template and the text gets the magnitude: -2 becomes template 2430
          // with value 2, and 0 counts as positive and takes 2436. This replaces the row's own
          // template.
          const int32_t v = row.value == IMV_SIGNED_B ? SignedB(w) : Signed18(w);
          tmpl = v < 0 ? 2430 : 2436;
          value = v < 0 ? uint32_t(-v) : uint32_t(v);
          break;
        }
      }
      if (row.secondary != TextIdNone) SecondaryAdd(c, row.secondary);
      LineAdd(c, tmpl, {Txt(10, FromId(paramText)), Num(1, value)});
      SetTarget(c, row.list, row.kind);
      return;
    }
    case IMA_PLAIN_LINE:
      LineAdd(c, row.tmpl, {Num(1, ValueB(w))});
      SetTarget(c, row.list, row.kind);
      return;
    case IMA_REMEMBER:
      if (!AttributeOk(ValueB(w))) return;
      // Makes no line itself. The pair waits in the composer for a later skill bonus word, so the
      // order of these words matters.
      c->rememberedValue = ValueA(w);
      c->rememberedAttribute = ValueB(w);
      SuffixFromName(c, row, K().attributeNameId(ValueB(w)));
      return;
    case IMA_SKILL_BONUS: {
      ItemSkillInfo info{};
      // Both checks stand before SecondaryAdd, so a skipped word adds neither a separator nor a
      // skill name.
      if (!SkillOk(Value18(w), &info)) return;
      if (!AttributeOk(c->rememberedAttribute)) return;
      SecondaryAdd(c, row.secondary, {Txt(10, FromId(info.nameId))});
      LineAdd(c, row.tmpl,
              {Txt(10, FromId(K().attributeNameId(c->rememberedAttribute))), Num(1, c->rememberedValue)});
      SuffixFromName(c, row, info.nameId);
      SetTarget(c, row.list, row.kind);
      return;
    }
    case IMA_SKILL_NAME: {
      ItemSkillInfo info{};
      if (!SkillOk(Value18(w), &info)) return;
      SecondaryAdd(c, row.secondary);
      LineAdd(c, row.tmpl, {Txt(10, FromId(info.nameId))});
      SetTarget(c, row.list, row.kind);
      return;
    }
    case IMA_PROFESSION_LINE: {
      // Only the last such word of the list makes the line; it names the
      // last profession, in the plural template when several came before.
      if (LaterWordHasId(p, allEnd, row.id)) return;
      const uint32_t prof = ValueB(w);
      if (prof > 13) {
        LOG_AT(1, "ItemName: modifier names an unknown profession; word skipped");
        return;
      }
      bool earlier = false;
      for (const uint32_t* q = runStart; q < p; ++q) earlier |= ModId(*q) == row.id;
      LineAdd(c, earlier ? 2441 : 2440, {Txt(10, FromId(K().professionNameId(prof)))});
      SetTarget(c, row.list, row.kind);
      return;
    }
    case IMA_PROFESSION: {
      const uint32_t prof = ValueB(w);
      if (prof > 13) {
        LOG_AT(1, "ItemName: modifier names an unknown profession; word skipped");
        return;
      }
      c->profession = prof;
      if ((c->partFlags & ITEMNAME_PART_PREFIX) && MayTakePrefix(c)) {
        c->prefix = FromId(K().professionPrefixId(prof));
        // Recorded only when the prefix really came from the profession; a prefix set earlier by a
        // name-part word is kept.
        c->flags |= ITEMNAME_F_PROFESSION_PREFIX;
      }
      // Sets no target, so the line goes wherever the last SetTarget pointed.
      if (c->itemType == 8) LineAdd(c, row.tmpl, {Txt(10, FromId(row.paramText)), Txt(11, FromId(K().professionNameId(prof)))});
      return;
    }
    case IMA_ITEM_TEXT: {
      // Value 0 means no text and is passed over without a log entry. Value 1 makes a line as well
      // as a suffix; 2 to 13 can only give a suffix.
      const uint32_t b = ValueB(w);
      if (b == 0) return;
      if (b >= 14) {
        LOG_AT(1, "ItemName: modifier names an unknown item text; word skipped");
        return;
      }
      const uint32_t s = K().itemTextId(b);
      if (b == 1) {
        LineAdd(c, row.tmpl, {Txt(10, FromId(row.paramText)), Txt(11, FromId(s))});
        SetTarget(c, row.list, row.kind);
      }
      // Unlike the rows that go through SuffixFromName, this needs no suffix name-part flag. The
      // flag set below makes ItemNameFinal choose the alternative templates, such as 2356 instead
      // of 2355.
      if (MayTakeSuffix(c)) c->suffix = FromId(s);
      c->flags |= ITEMNAME_F_ALT_SUFFIX;
      return;
    }
    case IMA_SKILL_FIRST:
      // If a rank word follows anywhere in the list, the skill is only remembered and that word
      // makes the line; otherwise the line is made here at rank index 1. This keeps the skill from
      // being shown twice.
      if (LaterWordHasId(p, allEnd, 601))
        c->rememberedSkill = Value18(w);
      else
        SkillLine(c, Value18(w), 1);
      return;
    case IMA_SKILL_RANK:
      // The word counts ranks from 0 and SkillLine from 1, hence the + 1.
      SkillLine(c, c->rememberedSkill, Value18(w) + 1);
      return;
    case IMA_TYPE_NAME: {
      HText name = FromId(ItemTypeNameId(ValueB(w)));
      if (c->itemType == 8 && (c->itemFlags & 0x4000000)) name = Format(56363, {Txt(10, name)});
      LineAdd(c, row.tmpl, {Txt(10, name)});
      SetTarget(c, row.list, row.kind);
      return;
    }
    case IMA_MULTI: {
      // Equipment gets three lines ending in the three grade texts; other
      // items one line per entry of the row's own pair of texts.
      ItemNameFlush(c);
      if (ItemTypeKind(c->itemType) != ItemKindNone) {
        for (uint32_t end : {51815u, 51816u, 51817u}) {
          // The target is set again for every line because a flush overwrites kind 2 with the kind
          // it resolved from the item flags.
          SetTarget(c, row.list, row.kind);
          LineAdd(c, row.tmpl, {Txt(10, FromId(row.paramText)), Txt(11, FromId(end))});
          ItemNameFlush(c);
        }
      } else {
        for (uint32_t k = 0; k < 2; ++k) {
          SetTarget(c, row.list, row.kind);
          // Each id owns two consecutive texts counted from 120800: id 623 uses 120800 + 2 * 3 =
          // 120806 and then 120807.
          T().arrayAppendId(&c->line, 120800 + 2 * (row.id - 620) + k);
          ItemNameFlush(c);
        }
      }
      return;
    }
  }
}

// Returns how many following words the word consumes besides itself.
uint32_t ComposeWord(ItemNameComposer* c, const uint32_t* p, const uint32_t* end, const uint32_t* allEnd,
                     const uint32_t* runStart) {
  const uint32_t w = *p, id = ModId(w), a = ValueA(w), b = ValueB(w);
  switch (id) {
    case 1:
    case 14:
      if (!AttributeOk(b)) return 0;
      SecondaryAdd(c, id == 1 ? 2473 : 2483, {Txt(10, FromId(K().attributeNameId(b))), Num(1, a)});
      // Marks the pending secondary text as holding a requirement. The mark lasts until the flush
      // that writes that text, which may give it the requirement template.
      c->flags |= ITEMNAME_F_REQ_PENDING;
      return 0;
    case 2: return 0;
    case 3: SecondaryAdd(c, 2477); return 0;
    case 4: SecondaryAdd(c, 2480); return 0;
    // A profession outside the table falls back to text 3 here instead of dropping the word.
    case 5: SecondaryAdd(c, 2476, {Txt(10, FromId(b >= 14 ? 3 : K().professionNameId(b)))}); return 0;
    case 6:
      // The top two bits choose the form: 2 adds to the secondary text, while 0 or 1 sets the main
      // line, replacing what the run had put there. Words with 3 are skipped before they reach
      // this point.
      if ((w >> 30) == 2) {
        SecondaryAdd(c, 2473, {Txt(10, FromId(2390)), Num(1, b)});
        c->flags |= ITEMNAME_F_REQ_PENDING;
      } else {
        const TextParam prm[] = {Txt(10, FromId(2389)), Num(1, b)};
        T().arraySetIdFormat(&c->line, 2474, prm, 2);
        SetTarget(c, 2, 0);
      }
      return 0;
    // Id 595 also has a table row, but it is caught here, which is why ApplyRow has no case for
    // its action.
    case 7:
    case 595:
      // With name parts switched off, the word that would have used the part flags is consumed
      // too. The bound keeps the skip inside the run when the name-part word is its last.
      if (c->flags & ITEMNAME_F_NO_NAME_PARTS) return p + 1 < end ? 1 : 0;
      if (ItemNameSetNameParts(c, w, &c->partFlags)) c->partCountdown = 2;
      return 0;
    case 8:
      if (b >= 12) {
        LOG_AT(1, "ItemName: modifier names an unknown table entry; word skipped");
        return 0;
      }
      SecondaryAdd(c, 2479, {Txt(10, FromId(K().tableAId(b)))});
      // Shares its slot with the attribute word of ApplyRow, so whichever comes later supplies the
      // value of a following skill bonus line.
      c->rememberedValue = b;
      return 0;
    case 9: SecondaryAdd(c, 2484); return 0;
    case 10: SecondaryAdd(c, 2496); return 0;
    case 12: SecondaryAdd(c, 2489); return 0;
    case 13: SecondaryAdd(c, 2495); return 0;
    case 17: SecondaryAdd(c, 2490); return 0;
    case 18: SecondaryAdd(c, 52062); return 0;
    case 19: SecondaryAdd(c, 52064); return 0;
    case 11:
    case 20: {
      const uint32_t t = ItemNameUpgradeText(b);
      // Tested before anything is added, so a kind without text leaves no empty entry in the
      // secondary text.
      if (t == TextIdNone) return 0;
      SecondaryAdd(c, id == 11 ? 52124 : 52125, {Txt(10, FromId(t))});
      c->flags |= ITEMNAME_F_REQ_PENDING;
      return 0;
    }
    case 15: SecondaryAdd(c, 27726, {Num(1, b)}); return 0;
    case 16: SecondaryAdd(c, 31874, {Num(1, b)}); return 0;
    case 513:
      SecondaryAdd(c, 2484);
      LineAdd(c, 2430, {Txt(10, FromId(2372)), Num(1, a)});
      SetTarget(c, 1, 2);
      return 0;
    default:
      // An id without a row is ignored silently. Id 633 is such a case: ItemNameBuild reads it in
      // a separate pass and it makes no line.
      if (const ItemModRow* row = ItemModFind(id)) ApplyRow(c, *row, p, allEnd, runStart);
      return 0;
  }
}

// Colour template per line kind. Kind 2 has none because ItemNameFlush turns it into one of 3 to 7
// before it looks here.
constexpr uint32_t kKindTemplate[9] = {2366, 2363, 0, 2364, 2370, 2368, 2371, 65820, 71727};

// Writes a complete line at once. It replaces the pending line and its flush takes any pending
// secondary text along, so a caller in the middle of a run must save both first, as
// ItemNameSetNameParts does.
void HeaderLine(ItemNameComposer* c, uint32_t list, uint32_t kind, uint32_t id,
                std::initializer_list<TextParam> p = {}) {
  if (p.size())
    T().arraySetIdFormat(&c->line, id, p.begin(), uint32_t(p.size()));
  else
    T().arraySetId(&c->line, id);
  SetTarget(c, list, kind);
  ItemNameFlush(c);
}

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use. The returned pointer lets a
// caller put the previous table back.
const ItemTextProcs* ItemNameSetTextProcs(const ItemTextProcs* procs) {
  const ItemTextProcs* old = g_text;
  g_text = procs;
  return old;
}

// The same lifetime rule applies as for the text procedures.
const ItemConstProcs* ItemNameSetConstProcs(const ItemConstProcs* procs) {
  const ItemConstProcs* old = g_const;
  g_const = procs;
  return old;
}

// Kinds with a gap in the table and kinds of 30 or more both give TextIdNone, so callers need a
// single test.
uint32_t ItemNameUpgradeText(uint32_t kind) {
  static constexpr uint32_t kTexts[30] = {
      TextIdNone, 34036, 931,   956, 948,   946,   950,   936,   940,        32224,
      960,        32222, 952,   TextIdNone, 911, 944, 942, TextIdNone, TextIdNone, 923,
      938,        958,   TextIdNone, 32219, 32220, 954, 38863, 36382, 18450, 51773};
  return kind < 30 ? kTexts[kind] : TextIdNone;
}

// Splits the value at a thousand and picks a template by which parts exist: 500 uses 2498, 3000
// uses 2499 with 3, and 12034 passes 12 and 34. The second number goes in without padding. The
// short form matters only when both parts are present.
HText ItemNameAmount(uint32_t value, bool shortForm) {
  const uint32_t k = value / 1000, r = value % 1000;
  if (k == 0) return Format(2498, {Num(1, r)});
  if (r == 0) return Format(2499, {Num(1, k)});
  return Format(shortForm ? 2500 : 2501, {Num(1, k), Num(2, r)});
}

// Does not check the attribute, so the caller must pass one below 51. Rank indexes 1 to 3 add
// texts 2394 to 2396; any other index gives the bare name.
HText ItemNameAttribText(uint32_t attribute, uint32_t rankIndex) {
  HText name = FromId(K().attributeNameId(attribute));
  if (rankIndex < 1 || rankIndex > 3) return name;
  return Format(2443, {Txt(10, name), Txt(11, FromId(2393 + rankIndex))});
}

void ItemNameInit(ItemNameComposer* c) { *c = ItemNameComposer{}; }

bool ItemNameSetNameParts(ItemNameComposer* c, uint32_t word, uint32_t* outPartFlags) {
  // Bits 1-16 hold the part number. Bit 17 makes it a special name; otherwise bit 0 chooses suffix
  // or prefix. Low bits 0x0B mean part 5 as a suffix.
  const uint32_t n = (word >> 1) & 0xFFFF;
  if (n > 548) {
    LOG_AT(1, "ItemName: modifier names an unknown name part; word skipped");
    return false;
  }
  const uint32_t t = K().itemNamePartId(n);
  if (word & 0x20000) {
    *outPartFlags = ITEMNAME_PART_SPECIAL;
    // The first special name wins, as do the first prefix and suffix below. The set flag is raised
    // even when the part has no text, so a later word of the same sort cannot fill the slot, yet
    // the part flags are still reported for it.
    if (!(c->flags & ITEMNAME_F_SPECIAL_SET)) {
      c->specialName = t;
      if (c->itemType != 8 && t != TextIdNone) {
        // The special name stands as a line of its own.
        const HText line = c->line, secondary = c->secondary;
        const uint32_t list = c->targetList, kind = c->lineKind;
        c->line = c->secondary = nullptr;
        HeaderLine(c, 1, 2, 56261, {Txt(10, FromId(t))});
        c->line = line;
        c->secondary = secondary;
        SetTarget(c, list, kind);
      }
      c->flags |= ITEMNAME_F_SPECIAL_SET;
    }
  } else if (word & 1) {
    *outPartFlags = ITEMNAME_PART_SUFFIX;
    if (!(c->flags & ITEMNAME_F_SUFFIX_SET)) {
      if (t != TextIdNone && MayTakeSuffix(c)) c->suffix = FromId(t);
      c->flags |= ITEMNAME_F_SUFFIX_SET;
    }
  } else {
    *outPartFlags = ITEMNAME_PART_PREFIX;
    if (!(c->flags & ITEMNAME_F_PREFIX_SET)) {
      if (t != TextIdNone && MayTakePrefix(c)) c->prefix = FromId(t);
      c->flags |= ITEMNAME_F_PREFIX_SET;
    }
  }
  return true;
}

// Moves the pending line and secondary text into the target list and empties both. Without a line
// it does nothing, so a secondary text that stands alone waits for the next line.
void ItemNameFlush(ItemNameComposer* c) {
  if (!c->line) return;
  EDASSERT(c->targetList < 3);
  HText* list = &c->lists[c->targetList];
  // Text 2 separates the entries of a list and is left out before the first.
  if (*list) T().arrayAppendId(list, 2);
  // Kind 2 means that the item flags decide. Bit 0x10 is tested first and splits on 0x10000000,
  // then come 0x400000 and 0x20000, and kind 3 is the rest. The flag raised here later affects the
  // colour of the name in ItemNameFinal.
  if (c->lineKind == 2) {
    c->flags |= ITEMNAME_F_KIND_BY_FLAGS;
    if (c->itemFlags & 0x10)
      c->lineKind = (c->itemFlags & 0x10000000) ? 7 : 6;
    else if (c->itemFlags & 0x400000)
      c->lineKind = 4;
    else if (c->itemFlags & 0x20000)
      c->lineKind = 5;
    else
      c->lineKind = 3;
  }
  EDASSERTMSG(c->lineKind <= 8 && kKindTemplate[c->lineKind], "item name line kind without template");
  if (c->flags & ITEMNAME_F_COLOURED) {
    const TextParam p = Txt(10, c->line);
    T().arrayAppendIdFormat(list, kKindTemplate[c->lineKind], &p, 1);
  } else {
    T().arrayAppend(list, c->line);
  }
  if (c->secondary) {
    HText r = Format(2472, {Txt(10, c->secondary)});
    // Both flags are needed: the caller asked for marking and the text holds a requirement. This
    // wrapping does not depend on the coloured option.
    if ((c->flags & (ITEMNAME_F_REQ_MARK | ITEMNAME_F_REQ_PENDING)) ==
        (ITEMNAME_F_REQ_MARK | ITEMNAME_F_REQ_PENDING))
      r = Format(2369, {Txt(10, r)});
    else if (c->flags & ITEMNAME_F_COLOURED)
      r = Format(2366, {Txt(10, r)});
    T().arrayAppend(list, r);
    c->flags &= ~ITEMNAME_F_REQ_PENDING;
  }
  c->line = c->secondary = nullptr;
}

void ItemNameCompose(ItemNameComposer* c, const uint32_t* first, const uint32_t* end, const uint32_t* allEnd) {
  for (const uint32_t* p = first; p < end; ++p) {
    const uint32_t w = *p;
    // These words are passed over before the countdown below, so one standing between a name-part
    // word and its target does not use up the part flags.
    if ((w & 0x40000) || (w >> 30) == 3) continue;
    // ComposeWord reports how many extra words it took, and the loop's own step then moves past
    // the current one.
    p += ComposeWord(c, p, end, allEnd, first);
    // A name-part word sets 2: its flags hold for the next word only.
    if (c->partCountdown && --c->partCountdown == 0) c->partFlags = 0;
  }
  ItemNameFlush(c);
}

// Reads the composer without changing it, so ItemNameBuild can call it twice. It belongs after the
// modifiers, which supply the prefix, suffix, special name and flags.
HText ItemNameFinal(ItemNameComposer* c, uint32_t quantity) {
  EDASSERTMSG(c->baseName, "item name without base name");
  HText result;
  const bool alt = c->flags & ITEMNAME_F_ALT_SUFFIX;
  const HText base = c->baseName, P = c->prefix, S = c->suffix;
  if (c->itemType == 8 && c->specialName != TextIdNone) {
    // For type 8 a special name replaces the whole name, so base name, prefix, suffix and quantity
    // are not used.
    result = Format(56261, {Txt(10, FromId(c->specialName))});
  } else if (quantity > 1 || (c->flags & ITEMNAME_F_PLURAL)) {
    if (P && S)
      result = Format(alt ? 2360 : 2359, {Num(1, quantity), Txt(10, base), Txt(11, P), Txt(12, S)});
    else if (P)
      result = Format(2358, {Num(1, quantity), Txt(10, base), Txt(11, P)});
    else if (S)
      result = Format(alt ? 2362 : 2361, {Num(1, quantity), Txt(10, base), Txt(11, S)});
    else
      result = Format(2357, {Num(1, quantity), Txt(10, base)});
  } else {
    if (P && S)
      result = Format(alt ? 2354 : 2353, {Txt(10, base), Txt(11, P), Txt(12, S)});
    else if (P)
      result = Format(2352, {Txt(10, base), Txt(11, P)});
    else if (S)
      result = Format(alt ? 2356 : 2355, {Txt(10, base), Txt(11, S)});
    else
      result = base;
  }
  if (c->flags & ITEMNAME_F_COLOURED) {
    const uint32_t f = c->itemFlags;
    // The first match wins, so 0x10 outranks the other bits. The last two choices depend on
    // whether some flushed line had kind 2.
    const uint32_t wrap = (f & 0x10) && (f & 0x10000000) ? 65820
                          : (f & 0x10)                  ? 2371
                          : (f & 0x20000)               ? 2368
                          : (f & 0x400000)              ? 2370
                          : (c->flags & ITEMNAME_F_KIND_BY_FLAGS) ? 2367
                                                                 : 2365;
    result = Format(wrap, {Txt(10, result)});
  }
  if (c->flags & ITEMNAME_F_QUANTITY_SUFFIX) result = T().concat(result, FromId(71729));
  return result;
}

// Folds lists 1 and 2 into list 0, in that order, with the line separator between non-empty lists.
// The emptied lists are cleared, so a second call does not append them again.
HText ItemNameJoinLists(ItemNameComposer* c) {
  for (int i = 1; i < 3; ++i) {
    if (!c->lists[i]) continue;
    if (c->lists[0]) T().arrayAppendId(&c->lists[0], 2);
    T().arrayAppend(&c->lists[0], c->lists[i]);
    c->lists[i] = nullptr;
  }
  return c->lists[0];
}

// Order matters here: the composer is reset first, then flags and type are stored because flushing
// and the modifier words read them, then headers, modifiers and footers are written, and the names
// come last.
void ItemNameBuild(ItemNameComposer* c, HText baseName, uint32_t quantity, uint32_t itemType,
                   uint32_t extraValue, uint32_t options, uint32_t itemFlags, uint32_t amount, uint32_t g,
                   uint32_t count, const uint32_t* mods, HText* outFull, HText* outSingle, HText* outDesc) {
  ItemNameInit(c);
  c->baseName = baseName;
  c->itemFlags = itemFlags;
  c->itemType = itemType;
  c->extraValue = extraValue;
  if (options & ITEMNAME_OPT_COLOURED) c->flags |= ITEMNAME_F_COLOURED;
  if (options & ITEMNAME_OPT_REQ_MARK) c->flags |= ITEMNAME_F_REQ_MARK;
  if (options & ITEMNAME_OPT_PLURAL) c->flags |= ITEMNAME_F_PLURAL;
  if (options & ITEMNAME_OPT_NO_NAME_PARTS) c->flags |= ITEMNAME_F_NO_NAME_PARTS;
  // With no array the count must be zero, or the loops below would read through null.
  if (!mods) count = 0;

  if ((options & ITEMNAME_OPT_QUANTITY_SUFFIX) && g) c->flags |= ITEMNAME_F_QUANTITY_SUFFIX;
  if (options & ITEMNAME_OPT_TYPE_FOOTER) c->flags |= ITEMNAME_F_TYPE_FOOTER;
  if (itemFlags & 0x800000) HeaderLine(c, 1, 2, 2453);
  if ((itemFlags & 0x8000000) && !(itemFlags & 0x4000000)) HeaderLine(c, 2, 2, 55327);
  if ((itemFlags & 2) && itemType != 0 && (itemFlags & 0x4000)) HeaderLine(c, 2, 1, 70534);
  if (options & ITEMNAME_OPT_TYPE_HEADER) {
    switch (itemType) {
      case 0:
      case 17: HeaderLine(c, 0, 1, 2461); break;
      case 8: HeaderLine(c, 0, 1, 2454); break;
      case 11:
        // The header is left out only when 0x20000 and 0x100 are both set; one of them alone still
        // gives it.
        if ((itemFlags & 0x20100) != 0x20100) HeaderLine(c, 0, 1, (itemFlags & 0x20) ? 2458 : 2457);
        break;
      case 21: HeaderLine(c, 0, 1, 2460); break;
      default: break;
    }
  }
  if (itemType == 17) c->flags |= ITEMNAME_F_NO_MODIFIERS;
  if ((itemFlags & 0x200000) && itemType != 5) HeaderLine(c, 2, 0, itemType == 32 ? 2451 : 2452);
  // Runs before and apart from composing, so it also happens for type 17, whose modifiers make no
  // lines. If several valid words have this id, the last one stays.
  for (uint32_t i = 0; i < count; ++i) {
    if (ModId(mods[i]) != 633) continue;
    if (!AttributeOk(ValueB(mods[i]))) continue;
    c->attribute = ValueB(mods[i]);
    c->attributeValue = ValueA(mods[i]);
  }

  if (!(c->flags & ITEMNAME_F_NO_MODIFIERS)) {
    const uint32_t* end = mods + count;
    const uint32_t* run = mods;
    // A word with bit 0x80000 closes its run and belongs to it. With five words and the bit on the
    // second and fourth, the runs are words 1-2, 3-4 and 5; the last has no closing bit and is
    // composed after the loop.
    for (const uint32_t* p = mods; p < end; ++p) {
      if (!(*p & 0x80000)) continue;
      ItemNameCompose(c, run, p + 1, end);
      run = p + 1;
    }
    if (run < end) ItemNameCompose(c, run, end, end);
  }

  if ((options & ITEMNAME_OPT_AMOUNT_LINE) && amount && itemType != 20 && itemType != 3 && (itemFlags & 1)) {
    // Quantity and amount come from the server: their product saturates.
    const uint64_t total = uint64_t(quantity) * amount;
    const uint32_t shown = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
    HeaderLine(c, 2, 0, 2442, {Txt(10, FromId(2393)), Txt(11, ItemNameAmount(shown, true))});
  }
  if (c->flags & ITEMNAME_F_QUANTITY_SUFFIX)
    HeaderLine(c, 2, 8, 2442, {Txt(10, FromId(71728)), Txt(11, ItemNameAmount(g, true))});
  if (c->flags & ITEMNAME_F_TYPE_FOOTER) {
    uint32_t id = 0;
    switch (itemType) {
      case 0: case 17: id = 2462; break;
      case 8: id = 2455; break;
      case 10: id = 2456; break;
      case 14: id = 2459; break;
      case 31: id = 2463; break;
      case 33: id = 771; break;
      case 34: id = 770; break;
      default: break;
    }
    if (id) HeaderLine(c, 2, 0, id);
  }

  // Type 20 is counted by its amount, not its quantity. The single name always passes 1, though
  // the plural option still selects the counted templates for it.
  if (outFull) *outFull = ItemNameFinal(c, itemType == 20 ? amount : quantity);
  if (outSingle) *outSingle = ItemNameFinal(c, 1);
  if (outDesc) *outDesc = ItemNameJoinLists(c);
}
