// Attributes, and the walk over the attributes of one profession.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

#include <algorithm>

namespace {

// The attribute records sorted by profession (stable: attribute order within one).
struct AttribIndex {
  // Pointers into kConstAttribs, so sorting reorders this view and leaves the table indexable by
  // attribute.
  const ConstAttribData* rows[CONST_ATTRIB_COUNT];
  AttribIndex() {
    for (uint32_t i = 0; i < CONST_ATTRIB_COUNT; ++i) rows[i] = &kConstAttribs[i];
    std::stable_sort(rows, rows + CONST_ATTRIB_COUNT,
                     [](const ConstAttribData* a, const ConstAttribData* b) { return a->profession < b->profession; });
  }
};

const AttribIndex& Index() {
  static const AttribIndex index;
  return index;
}
// Forces the sort during static initialization; the function-local static still covers any earlier
// caller.
const AttribIndex& s_builtAtStart = Index();

const ConstAttribData& Row(uint32_t attrib) {
  EDASSERT(attrib < CONST_ATTRIB_COUNT);
  return kConstAttribs[attrib];
}

}  // namespace

uint32_t ConstAttribGetProfession(uint32_t attrib) { return Row(attrib).profession; }
uint32_t ConstGetAttributeNameId(uint32_t attrib) { return Row(attrib).nameId; }
uint32_t ConstGetAttributeDescId(uint32_t attrib) { return Row(attrib).descId; }
bool ConstAttribIsPrimaryOnly(uint32_t attrib) { return Row(attrib).primaryOnly != 0; }

// Start with *cursor at CONST_CURSOR_START, then pass it back unchanged with the same profession
// until CONST_ATTRIB_NONE comes back.
uint32_t ConstAttribNextOfProfession(uint32_t profession, uint32_t* cursor) {
  const AttribIndex& index = Index();
  if (*cursor == CONST_CURSOR_START) {
    // Finds the first row not below the profession. With sorted professions 1, 1, 3, asking for 2
    // gives position 2, whose row holds 3, so the check below ends the walk.
    const ConstAttribData* const* at = std::lower_bound(
        index.rows, index.rows + CONST_ATTRIB_COUNT, profession,
        [](const ConstAttribData* row, uint32_t value) { return row->profession < value; });
    *cursor = uint32_t(at - index.rows);
  }
  // The bound is tested before the row is read. The cursor stays put here, so repeated calls keep
  // returning CONST_ATTRIB_NONE.
  if (*cursor >= CONST_ATTRIB_COUNT || index.rows[*cursor]->profession != profession) return CONST_ATTRIB_NONE;
  return index.rows[(*cursor)++]->attribute;
}
