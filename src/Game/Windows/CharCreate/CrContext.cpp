// The creation context: the values chosen so far, the events that tell the
// step controls of a change, and the profession and dye requests that keep
// the server's creation character in step. At most one request is out at a
// time; profession requests are throttled, dye requests debounced, and after
// the character is created nothing leaves any more.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RandomApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/CpsApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiIconApi.h"

namespace {

// The equipment-set preferences (F1 to F4) a new character starts with.
constexpr uint32_t kCrCtxPrefSetF1 = 13, kCrCtxPrefSetF2 = 14, kCrCtxPrefSetF3 = 15, kCrCtxPrefSetF4 = 16;
// Raised by CrContextSetSlotDye when a slot takes another colour; CrContextSendDye zeroes the
// slot's flags once that colour is requested.
constexpr uint32_t kCrCtxSlotDyeChanged = 0x1;
constexpr uint32_t kCrCtxMusicVar = 4;
// The item slot kind of each doll slot (head, torso, legs, hands, feet, two
// weapons' kinds, none, none).
constexpr uint32_t kCrCtxSlotKinds[CR_DOLL_SLOTS] = {4, 2, 3, 6, 5, 0, 1, 9, 9};
// Indexed by profession number. Entry 0 is 0, the same value CrProfessionMusic returns for a
// number past the table.
constexpr uint32_t kCrCtxMusic[CR_PROFESSIONS] = {0,          0xBD8403A2, 0xBFC032E8, 0x84342CB6,
                                                  0x4362D1C8, 0xC7B94686, 0x57339EEC, 0xA068CDB1,
                                                  0xD22A5138, 0xBD6A64DC, 0xBEC4444D};

// Flattens three choices into one index: variants are the outer blocks, then sexes, then
// professions. With 11 professions, variant 1, sex 1 and profession 3 give 22 + 11 + 3 = 36.
uint32_t CrCtxWordIndex(uint32_t variant, uint32_t sex, uint32_t profession) {
  return variant * 2 * CR_PROFESSIONS + sex * CR_PROFESSIONS + profession;
}
// The reference belongs to the variant, sex and profession of this moment. Change one of those
// first and call this afterwards, or the edit lands in another combination's word.
uint32_t& CrCtxWord(CrContext* ctx) {
  return ctx->words[CrCtxWordIndex(ctx->variant, ctx->sex, ctx->profession)];
}
// Packing all ones gives the field's mask, so the old bits are cleared before the new value is
// merged and the other fields keep theirs.
uint32_t CrCtxSetWordField(uint32_t word, uint32_t field, uint32_t value) {
  return (word & ~ChCliPackField(field, 0xFFFFFFFFu)) | ChCliPackField(field, value);
}
void CrCtxCheckSlot(uint32_t slot) { EDASSERTMSG(slot < CR_DOLL_SLOTS, "CrContext.cpp: a doll slot above 8"); }
void CrCtxBroadcast(uint32_t event, uintptr_t value = 0) { FrBroadcastMsg(event, value, 0); }

// Runs a change and tells the controls when readiness moved.
template <typename F>
void CrCtxWithReadiness(CrContext* ctx, F change) {
  // Readiness is derived from several members, so it is compared around the change instead of
  // being stored. The event goes out after the change, and a handler that calls CrContextIsReady
  // therefore sees the new state.
  const bool before = CrContextIsReady(ctx);
  change();
  if (CrContextIsReady(ctx) != before) CrCtxBroadcast(CR_EVT_READY);
}

// The colour indices of a set that random words may take.
uint32_t CrCtxEligible(const uint8_t* (*get)(uint32_t, bool, uint32_t, uint32_t*), uint32_t (*flag)(uint32_t),
                       uint32_t variant, uint32_t sex, uint32_t profession, uint32_t* out, uint32_t capacity) {
  // Only the count is wanted here, so the returned list is ignored.
  uint32_t count = 0, kept = 0;
  get(variant, sex != 0, profession, &count);
  // Stops at the capacity so that out is not overrun. A result of 0 means no colour qualifies, and
  // CrContextRandomWord then gives up.
  for (uint32_t j = 0; j < count && kept < capacity; ++j)
    if (flag(j) & 1) out[kept++] = j;
  return kept;
}

// Whether the game data's list of a feature holds the variant's choices:
// some professions list only their own chapter's variants, and a choice of
// another variant then keeps its index as its value.
bool CrCtxVariantListed(uint32_t field, uint32_t variant, uint32_t profession, uint32_t sex) {
  if (profession == 0 || profession >= CR_PROFESSIONS) return false;
  uint32_t upTo = 0;
  // Adds up the choices of all variants up to and including this one, as the flat list holds them
  // one after another.
  for (uint32_t v = 0; v <= variant; ++v) upTo += ConstGetAppearanceCount(field, v, profession, sex);
  // With counts of 5 and 3 for variants 0 and 1, variant 1 needs a flat total of at least 8. A
  // total of 5 means the list ends with variant 0.
  return ConstGetAppearanceCount(field, variant, profession, sex) != 0 &&
         ConstAppearanceFlatTotal(field, profession, sex) >= upTo;
}

}  // namespace

// ---- Appearance helpers ---------------------------------------------------------------

uint32_t CrContextRandomWord(uint32_t variant, uint32_t profession, uint32_t sex) {
  // The feature number depends on sex: faces are 11 for sex 0 and 10 for sex 1, styles 13 and 12.
  // CrAppearanceChoiceCount uses the same numbers.
  const uint32_t faces = CpsGetFeatureCount(sex == 0 ? 11 : 10, variant, profession);
  const uint32_t styles = CpsGetFeatureCount(sex == 0 ? 13 : 12, variant, profession);
  uint32_t hair[256], skin[256];
  const uint32_t hairs = CrCtxEligible(ConstGetHairColor, ConstGetHairColorFlag, variant, sex, profession, hair, 256);
  const uint32_t skins = CrCtxEligible(ConstGetSkinColor, ConstGetSkinColorFlag, variant, sex, profession, skin, 256);
  // Each count is a divisor below, so one empty list ends the attempt with word 0.
  if (!faces || !styles || !hairs || !skins) return 0;
  const uint32_t face = RandUint() % faces;
  const uint32_t style = RandUint() % styles;
  const uint32_t hairColour = hair[RandUint() % hairs];
  const uint32_t skinColour = skin[RandUint() % skins];
  // Gives -8 to 7 in unsigned arithmetic. A draw of 3 becomes 0xFFFFFFFB, which is -5, and packing
  // keeps only the bits the height field has room for.
  const uint32_t height = (RandUint() & 15) - 8;
  uint32_t word = 0;
  word = CrCtxSetWordField(word, CR_FIELD_HEIGHT, height);
  // The draws above are positions within the variant's own lists; the word stores the values
  // CrAppearanceValue makes of them.
  word = CrCtxSetWordField(word, CR_FIELD_SKIN, CrAppearanceValue(CR_FIELD_SKIN, skinColour, variant, sex, profession));
  word = CrCtxSetWordField(word, CR_FIELD_HAIR_COLOR,
                           CrAppearanceValue(CR_FIELD_HAIR_COLOR, hairColour, variant, sex, profession));
  word = CrCtxSetWordField(word, CR_FIELD_HAIR_STYLE,
                           CrAppearanceValue(CR_FIELD_HAIR_STYLE, style, variant, sex, profession));
  word = CrCtxSetWordField(word, CR_FIELD_FACE, CrAppearanceValue(CR_FIELD_FACE, face, variant, sex, profession));
  // The word also carries its own variant, profession and sex. CrContextSetField reads the variant
  // back from it.
  word = CrCtxSetWordField(word, CR_FIELD_VARIANT, variant);
  word = CrCtxSetWordField(word, CR_FIELD_PROFESSION, profession);
  return CrCtxSetWordField(word, CR_FIELD_SEX, sex);
}

// Turns a position among one variant's choices into the value stored in the word;
// CrAppearanceChoice goes the other way. Variant 0 needs no shift, since its choices come first.
uint32_t CrAppearanceValue(uint32_t field, uint32_t index, uint32_t variant, uint32_t sex, uint32_t profession) {
  // Profession 0 has no appearance lists.
  if (variant == 0 || profession == 0 || profession >= CR_PROFESSIONS) return index;
  switch (field) {
    case CR_FIELD_FACE: {
      // Faces are numbered through all variants. With 5 faces for variant 0 and 3 for variant 1,
      // index 1 becomes 6 in variant 1 and 9 in variant 2.
      uint32_t value = index + ConstGetAppearanceCount(CR_FIELD_FACE, 0, profession, sex);
      if (variant == 2) value += ConstGetAppearanceCount(CR_FIELD_FACE, 1, profession, sex);
      return value;
    }
    case CR_FIELD_HAIR_STYLE:
      return CrCtxVariantListed(field, variant, profession, sex) ? ConstGetHairStyleChoice(index, variant, profession, sex)
                                                                 : index;
    case CR_FIELD_HAIR_COLOR:
      // Colour choices are looked up without a sex, so the check asks about sex 0 whichever sex is
      // chosen. Hair styles do depend on it.
      return CrCtxVariantListed(field, variant, profession, 0) ? ConstGetHairColorChoice(index, variant, profession)
                                                               : index;
    case CR_FIELD_SKIN:
      return CrCtxVariantListed(field, variant, profession, 0) ? ConstGetSkinColorChoice(index, variant, profession)
                                                               : index;
    default: return index;
  }
}

// The inverse of CrAppearanceValue. A value that belongs to no known choice comes back unchanged,
// so callers must not take the result for a valid index without checking it.
uint32_t CrAppearanceChoice(uint32_t field, uint32_t value, uint32_t variant, uint32_t sex, uint32_t profession) {
  if (variant == 0 || profession == 0 || profession >= CR_PROFESSIONS) return value;
  switch (field) {
    case CR_FIELD_FACE: {
      // The faces of the variants follow each other.
      const uint32_t first = ConstGetAppearanceCount(CR_FIELD_FACE, 0, profession, sex);
      const uint32_t second = ConstGetAppearanceCount(CR_FIELD_FACE, 1, profession, sex);
      const uint32_t third = ConstGetAppearanceCount(CR_FIELD_FACE, 2, profession, sex);
      // The range the value falls in decides, not the variant argument. With 5, 3 and 4 faces,
      // value 6 gives 1 and value 9 also gives 1, while 2 or 12 is returned as it is.
      if (value >= first && value < first + second) return value - first;
      if (value >= first + second && value < first + second + third) return value - first - second;
      return value;
    }
    case CR_FIELD_HAIR_STYLE:
    case CR_FIELD_HAIR_COLOR:
    case CR_FIELD_SKIN: {
      const uint32_t count = ConstGetAppearanceCount(field, variant, profession, sex);
      // There is no direct inverse for these lists, so each index is converted forward until one
      // yields the value. This keeps both directions in agreement, including the case where an
      // unlisted variant keeps its index.
      for (uint32_t i = 0; i < count; ++i)
        if (CrAppearanceValue(field, i, variant, sex, profession) == value) return i;
      return value;
    }
    default: return value;
  }
}

uint32_t CrAppearanceChoiceCount(const CrContext* ctx, uint32_t field) {
  const uint32_t sex = ctx->sex, variant = ctx->variant, profession = ctx->profession;
  uint32_t count = 0;
  switch (field) {
    case CR_FIELD_FACE: return CpsGetFeatureCount(10 + (sex == 0), variant, profession);
    case CR_FIELD_HAIR_STYLE: return CpsGetFeatureCount(12 + (sex == 0), variant, profession);
    // Counts the whole colour set, including colours whose flag keeps them out of random words.
    case CR_FIELD_HAIR_COLOR: ConstGetHairColor(variant, sex != 0, profession, &count); return count;
    case CR_FIELD_SKIN: ConstGetSkinColor(variant, sex != 0, profession, &count); return count;
    default: return 0;
  }
}

uint32_t CrChapterToVariant(int32_t chapter) {
  // Chapters 1, 2 and 3 give variants 0, 1 and 2, and -1 gives 0 as well. Chapter 0 must not be
  // passed, as the subtraction would wrap; CrContextSetChapter calls this only for a nonzero
  // chapter.
  EDASSERTMSG(chapter != 4, "CrContext.cpp: chapter 4 has no variant");
  return chapter == -1 ? 0 : uint32_t(chapter - 1);
}

bool CrContextProfessionAllowed(const CrContext* ctx, uint32_t profession) {
  const uint32_t chapter = ConstGetProfessionChapter(profession);
  // A profession whose own chapter is 0 fits every chapter.
  return chapter == 0 || chapter == ctx->chapter;
}

uint32_t CrRandomDye() {
  // The default dyes have no stored count: the list is walked until the first id of 0. An empty
  // list gives dye 0 and avoids a modulo by zero.
  uint32_t count = 0;
  while (ConstGetDefaultDyeId(count)) ++count;
  return count ? ConstGetDefaultDyeId(RandUint() % count) : 0;
}

uint32_t CrProfessionMusic(uint32_t profession) { return profession < CR_PROFESSIONS ? kCrCtxMusic[profession] : 0; }

uint32_t CrSlotKind(uint32_t slot) {
  CrCtxCheckSlot(slot);
  return kCrCtxSlotKinds[slot];
}

// ---- Construction and getters -----------------------------------------------------------

void CrContextInit(CrContext* ctx, FrId pregameFrame) {
  // Everything not set below relies on this: no chapter, variant 0, empty masks, no request out,
  // and the name not yet accepted.
  MemZero(ctx, sizeof *ctx);
  // F2 is left out here because CrContextSetPvp and CrContextClearPvp decide it.
  PrSetBool(kCrCtxPrefSetF1, 1);
  PrSetBool(kCrCtxPrefSetF3, 0);
  PrSetBool(kCrCtxPrefSetF4, 0);
  ctx->pregameFrame = pregameFrame;
  ctx->sex = RandUint() & 1;
  TextSetPlayerSex(ctx->sex);
  // Every combination gets its look up front. Switching sex, chapter or profession therefore only
  // selects another word, and switching back finds the earlier look with its edits.
  for (uint32_t v = 0; v < CR_VARIANTS; ++v)
    for (uint32_t s = 0; s < 2; ++s)
      // Profession 0 is never chosen, and the appearance tables hold nothing for it.
      for (uint32_t p = 1; p < CR_PROFESSIONS; ++p) ctx->words[CrCtxWordIndex(v, s, p)] = CrContextRandomWord(v, p, s);
  // One past the last real step, so the first CrContextSetStep differs from it and sends its
  // event.
  ctx->step = CR_STEP_COUNT;
  // The word getters index by profession, so a real one must be in place before the server has
  // answered.
  ctx->profession = 1;
  ctx->pendingProfession = CR_PROFESSION_NONE;
  // Drawn once and shared, so that all slots start in the same colour.
  const uint32_t dye = CrRandomDye();
  for (CrSlot& slot : ctx->slot) slot.dye = dye;
}

uint32_t CrContextGetWord(const CrContext* ctx) { return CrContextGetWordForSex(ctx, ctx->sex); }
// Reads the look kept for either sex under the current variant and profession without switching
// the context to it.
uint32_t CrContextGetWordForSex(const CrContext* ctx, uint32_t sex) {
  EDASSERTMSG(sex < 2, "CrContext.cpp: a sex other than 0 or 1");
  return ctx->words[CrCtxWordIndex(ctx->variant, sex, ctx->profession)];
}
uint32_t CrContextGetField(const CrContext* ctx, uint32_t field) {
  return ChCliUnpackField(field, CrContextGetWord(ctx));
}
uint32_t CrContextGetVariant(const CrContext* ctx) { return ctx->variant; }
uint32_t CrContextGetSex(const CrContext* ctx) { return ctx->sex; }
uint32_t CrContextGetProfession(const CrContext* ctx) { return ctx->profession; }
uint32_t CrContextGetChapter(const CrContext* ctx) { return ctx->chapter; }
uint32_t CrContextGetStep(const CrContext* ctx) { return ctx->step; }
bool CrContextIsPvp(const CrContext* ctx) { return (ctx->options & CR_OPTION_PVP) != 0; }
// True when at least one bit of the mask is set, not only when all of them are.
bool CrContextTestFlags(const CrContext* ctx, uint32_t mask) { return (ctx->options & mask) != 0; }
uint32_t CrContextGetSlotDye(const CrContext* ctx, uint32_t slot) {
  CrCtxCheckSlot(slot);
  return ctx->slot[slot].dye;
}
uint32_t CrContextGetSlotItem(const CrContext* ctx, uint32_t slot) {
  (void)ctx;
  const uint32_t kind = CrSlotKind(slot);
  // Slots 7 and 8 have kind 9, which has no place in the bag, so they report no item. The same
  // answer is given while there is no inventory.
  if (!ItCliHasInventory() || kind > 8) return 0;
  uint32_t visible = 0;
  // The item is read from the live inventory, not from slotItem, which only follows the added and
  // removed messages.
  return ItCliGetBagSlotItem(ItCliGetFirstBag(), kind, &visible);
}
bool CrContextIsSlotBusy(const CrContext* ctx, uint32_t slot) {
  CrCtxCheckSlot(slot);
  // Busy covers both halves of a dye's way: waiting to be sent, and sent but not yet answered by
  // an item message.
  return ((ctx->deferredMask | ctx->requestedMask) >> slot) & 1;
}
bool CrContextIsIdle(const CrContext* ctx) {
  // requestedMask is not consulted, because a request that is out is covered by busy. The other
  // two tests cover what still waits to be sent.
  return !ctx->busy && !ctx->deferredMask && ctx->pendingProfession == CR_PROFESSION_NONE;
}
// Whatever changes nameOk, busy, deferredMask or pendingProfession has to go through
// CrCtxWithReadiness, or the controls miss a change of this result.
bool CrContextIsReady(const CrContext* ctx) { return ctx->nameOk && CrContextIsIdle(ctx); }
bool CrContextHasPendingProfession(const CrContext* ctx) { return ctx->pendingProfession != CR_PROFESSION_NONE; }

// ---- Changes ----------------------------------------------------------------------------

void CrContextSetStep(CrContext* ctx, uint32_t step) {
  EDASSERTMSG(step < CR_STEP_COUNT, "CrContext.cpp: a step above 5");
  // Setting the same step again must neither repeat the event nor start the music anew.
  if (ctx->step == step) return;
  ctx->step = step;
  CrCtxBroadcast(CR_EVT_STEP);
  // Has to follow the assignment, since CrContextPlayMusic looks at ctx->step.
  CrContextPlayMusic(ctx);
}

void CrContextSetPvp(CrContext* ctx) {
  // The option is set before the step event, so handlers of that event already see the right mode.
  // No CR_EVT_OPTIONS is sent, unlike in CrContextSetFlags.
  ctx->options |= CR_OPTION_PVP;
  PrSetBool(kCrCtxPrefSetF2, 1);
  CrContextSetStep(ctx, CR_STEP_CHAPTER);
}

void CrContextClearPvp(CrContext* ctx) {
  ctx->options &= ~CR_OPTION_PVP;
  PrSetBool(kCrCtxPrefSetF2, 0);
  CrContextSetStep(ctx, CR_STEP_CHAPTER);
}

// Only selects the other sex's word. No word is rewritten and nothing is sent to the server.
void CrContextSetSex(CrContext* ctx, uint32_t sex) {
  EDASSERTMSG(sex < 2, "CrContext.cpp: a sex other than 0 or 1");
  if (ctx->sex == sex) return;
  ctx->sex = sex;
  TextSetPlayerSex(sex == 1);
  CrCtxBroadcast(CR_EVT_SEX);
}

void CrContextSetChapter(CrContext* ctx, uint32_t chapter) {
  EDASSERTMSG(chapter <= 3, "CrContext.cpp: a chapter above 3");
  ctx->chapter = chapter;
  if (chapter) {
    // The variant must change before CrCtxWord is called, because it is part of the index;
    // otherwise the new variant would be written into the old variant's word.
    ctx->variant = CrChapterToVariant(int32_t(chapter));
    uint32_t& word = CrCtxWord(ctx);
    // Matters for a word that CrContextRandomWord left at 0, which carries no variant of its own
    // yet.
    word = CrCtxSetWordField(word, CR_FIELD_VARIANT, ctx->variant);
    // A profession of the new chapter (or of every chapter) stays; any other
    // gives way to the first.
    CrContextRequestProfessionNow(ctx, CrContextProfessionAllowed(ctx, ctx->profession) ? ctx->profession : 1);
  } else {
    // Chapter 0 drops a waiting profession but leaves variant, profession and any request already
    // out as they are.
    CrCtxWithReadiness(ctx, [&] { ctx->pendingProfession = CR_PROFESSION_NONE; });
  }
  CrCtxBroadcast(CR_EVT_CHAPTER, chapter);
}

uint32_t CrAppearanceWordWith(uint32_t word, uint32_t field, uint32_t value) {
  return CrCtxSetWordField(word, field, value);
}

void CrContextSetField(CrContext* ctx, uint32_t field, uint32_t index) {
  // Profession, variant and sex choose which word is current, so they change through their own
  // functions and never as a plain field.
  EDASSERTMSG(field <= CR_FIELD_SKIN && field != CR_FIELD_PROFESSION && field != CR_FIELD_VARIANT &&
                  field != CR_FIELD_SEX,
              "CrContext.cpp: a field the steps do not set");
  uint32_t& word = CrCtxWord(ctx);
  // The index is converted under the variant the word itself records, so value and word stay
  // consistent.
  const uint32_t variant = ChCliUnpackField(CR_FIELD_VARIANT, word);
  const uint32_t next =
      CrCtxSetWordField(word, field, CrAppearanceValue(field, index, variant, ctx->sex, ctx->profession));
  // Compares whole words, so picking the current choice again sends no event.
  if (next == word) return;
  word = next;
  CrCtxBroadcast(CR_EVT_FIELD, field);
}

void CrContextSetNameOk(CrContext* ctx, uint32_t ok) {
  CrCtxWithReadiness(ctx, [&] { ctx->nameOk = ok; });
}

void CrContextSetFlags(CrContext* ctx, uint32_t mask) {
  const uint32_t before = ctx->options;
  ctx->options |= mask;
  // One event covers however many bits changed, and none is sent when the bits were already set.
  if (ctx->options != before) CrCtxBroadcast(CR_EVT_OPTIONS);
}

void CrContextClearFlags(CrContext* ctx, uint32_t mask) {
  const uint32_t before = ctx->options;
  ctx->options &= ~mask;
  if (ctx->options != before) CrCtxBroadcast(CR_EVT_OPTIONS);
}

void CrContextSetSlotDye(CrContext* ctx, uint32_t slot, uint32_t dye) {
  CrCtxCheckSlot(slot);
  // Choosing the same colour again costs no request.
  if (ctx->slot[slot].dye == dye) return;
  // Stored before queueing, because CrContextSendDye takes the colour from the slot when it
  // finally sends.
  ctx->slot[slot].dye = dye;
  ctx->slot[slot].flags |= kCrCtxSlotDyeChanged;
  CrContextQueueDye(ctx, slot);
}

// From here on the request functions only park what they are given, even when no request is out
// and the wait is over.
void CrContextMarkCreating(CrContext* ctx) { ctx->createRequested = 1; }

// ---- Requests ---------------------------------------------------------------------------

void CrContextRequestProfession(CrContext* ctx, uint32_t profession) {
  const uint32_t now = TimeGetMs();
  // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
  // it is 32.
  if (ctx->createRequested || ctx->busy || now - ctx->lastProfessionTime < CR_PROFESSION_WAIT_MS) {
    CrCtxWithReadiness(ctx, [&] {
      // There is room for one waiting profession, so the latest replaces the earlier. The time is
      // moved as well, which makes each parked request start the wait again.
      ctx->pendingProfession = profession;
      ctx->lastProfessionTime = now;
    });
    return;
  }
  CrContextSendProfession(ctx, profession);
}

// Skips the wait that CrContextRequestProfession applies, but still parks the profession while a
// request is out or once creation was asked for. A change of chapter uses it.
void CrContextRequestProfessionNow(CrContext* ctx, uint32_t profession) {
  if (ctx->createRequested || ctx->busy) {
    CrCtxWithReadiness(ctx, [&] {
      ctx->pendingProfession = profession;
      ctx->lastProfessionTime = TimeGetMs();
    });
    return;
  }
  CrContextSendProfession(ctx, profession);
}

void CrContextSendProfession(CrContext* ctx, uint32_t profession) {
  // The profession being sent replaces a parked one, which would otherwise go out later and undo
  // it.
  CrCtxWithReadiness(ctx, [&] { ctx->pendingProfession = CR_PROFESSION_NONE; });
  ctx->lastProfessionTime = TimeGetMs();
  // Asserts that no request is out, so callers must have tested busy before they come here.
  CrContextBeginRequest(ctx);
  // For a PvP character chapter 0 is sent in place of the chosen one.
  ChCliSendProfession(CrContextIsPvp(ctx) ? 0 : ctx->chapter, profession);
  // The server dresses the new profession in its own colours: the chosen
  // dyes go again.
  for (uint32_t slot = 0; slot < CR_DOLL_SLOTS; ++slot)
    if (kCrCtxSlotKinds[slot] != CR_SLOT_KIND_NONE) ItCliRequestStartDye(kCrCtxSlotKinds[slot], ctx->slot[slot].dye);
}

void CrContextQueueDye(CrContext* ctx, uint32_t slot) {
  CrCtxCheckSlot(slot);
  const uint32_t bit = 1u << slot;
  // In PvP a slot without an item has nothing to dye, so its waiting bit is dropped. Other
  // characters go on and send the request even for an empty slot.
  if (!ctx->slotItem[slot] && CrContextIsPvp(ctx)) {
    CrCtxWithReadiness(ctx, [&] { ctx->deferredMask &= ~bit; });
    return;
  }
  const uint32_t now = TimeGetMs();
  // All slots share one time, and each parked change restarts it. Only the slot's bit is kept, so
  // a quick run of picks ends in one request with the last colour.
  if (ctx->createRequested || ctx->busy || now - ctx->lastDyeTime < CR_DYE_WAIT_MS) {
    CrCtxWithReadiness(ctx, [&] { ctx->deferredMask |= bit; });
    ctx->lastDyeTime = now;
    return;
  }
  CrContextSendDye(ctx, slot);
}

void CrContextSendDye(CrContext* ctx, uint32_t slot) {
  CrCtxCheckSlot(slot);
  // Stays set until an item message for this slot arrives, which keeps CrContextIsSlotBusy true
  // for it.
  ctx->requestedMask |= 1u << slot;
  ctx->lastDyeTime = TimeGetMs();
  CrContextBeginRequest(ctx);
  ItCliRequestStartDye(kCrCtxSlotKinds[slot], ctx->slot[slot].dye);
  ctx->slot[slot].flags = 0;
}

void CrContextBeginRequest(CrContext* ctx) {
  // The server's answers carry no request number here, so two requests at once could not be told
  // apart.
  EDASSERTMSG(!ctx->busy, "CrContext.cpp: a request while another is outstanding");
  CrCtxWithReadiness(ctx, [&] { ctx->busy = 1; });
}

// The item and profession handlers all end here. Calling it with no request out changes nothing
// and sends no event.
void CrContextEndRequest(CrContext* ctx) {
  CrCtxWithReadiness(ctx, [&] { ctx->busy = 0; });
}

// ---- The server's answers -------------------------------------------------------------

void CrContextOnItemAdded(CrContext* ctx, uint32_t item) {
  UiIconForgetItem(item);
  // An item that no longer exists gets the kind that matches no slot, so the loop passes over it
  // and only the request ends.
  const uint32_t kind = ItCliItemExists(item) ? ItCliGetItemSlotKind(item) : CR_SLOT_KIND_NONE;
  for (uint32_t slot = 0; slot < CR_DOLL_SLOTS; ++slot) {
    if (kCrCtxSlotKinds[slot] != kind || kind == CR_SLOT_KIND_NONE) continue;
    ctx->slotItem[slot] = item;
    // Cleared before the event, so a handler asking about this slot no longer finds its dye
    // request outstanding.
    ctx->requestedMask &= ~(1u << slot);
    CrCtxBroadcast(CR_EVT_SLOT_ITEM, slot);
    break;
  }
  // Stands outside the loop because an item that fits no doll slot must still release the request.
  CrContextEndRequest(ctx);
}

void CrContextOnItemRemoved(CrContext* ctx, uint32_t item) {
  UiIconForgetItem(item);
  for (uint32_t slot = 0; slot < CR_DOLL_SLOTS; ++slot) {
    // The slot is found by the remembered id. Item 0 is refused because empty slots hold 0 and
    // would match it.
    if (!item || ctx->slotItem[slot] != item) continue;
    ctx->slotItem[slot] = 0;
    ctx->requestedMask &= ~(1u << slot);
    CrCtxBroadcast(CR_EVT_SLOT_ITEM, slot);
    break;
  }
  CrContextEndRequest(ctx);
}

void CrContextOnProfession(CrContext* ctx, uint32_t profession) {
  // The server's word: a profession outside 1 to 10 keeps the current one
  // (the request still ends).
  if (profession >= 1 && profession < CR_PROFESSIONS) ctx->profession = profession;
  // Sent after the profession is stored, so handlers that read the word get the new profession's
  // look. The field event follows for controls that watch single fields.
  CrCtxBroadcast(CR_EVT_PROFESSION);
  CrCtxBroadcast(CR_EVT_FIELD, CR_FIELD_PROFESSION);
  CrContextEndRequest(ctx);
  CrContextPlayMusic(ctx);
}

void CrContextPlayMusic(const CrContext* ctx) {
  // On other steps the music is left as it is, so this can be called after any change of step or
  // profession.
  if (ctx->step == CR_STEP_PROFESSION) SndMusicPlayVars(kCrCtxMusicVar, CrProfessionMusic(ctx->profession));
}
