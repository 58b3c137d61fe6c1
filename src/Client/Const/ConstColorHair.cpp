// Hair colours' flags.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Answers hair colours' flag words, and the run of five-byte colour records that a body, set and
// profession may use.
uint32_t ConstGetHairColorFlag(uint32_t colour) {
  EDASSERT(colour <= 242);
  return kConstHairColorFlags[colour];
}

const uint8_t* ConstGetHairColor(uint32_t body, bool secondSet, uint32_t profession, uint32_t* count) {
  EDASSERT(body < 4 && profession < CONST_PROFESSION_COUNT);
  // The run holds the first colour and the count; the answer points into the shared table at that
  // first record.
  const uint16_t* run = kConstHairRuns[secondSet ? 1 : 0][body][profession];
  *count = run[1];
  return kConstHairColors[secondSet ? 1 : 0][run[0]];
}
