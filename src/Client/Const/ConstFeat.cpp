// Feats.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Answers the record of a feat, with ids from 0 to 12.
const ConstFeatRec* ConstGetFeat(uint32_t feat) {
  EDASSERT(feat <= 12);
  return &kConstFeats[feat];
}
