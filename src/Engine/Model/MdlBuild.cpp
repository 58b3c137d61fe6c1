// Sharing of definitions. For now a plain count: the definition is destroyed
// with its last reference. The release list and the delayed destruction
// replace this.
#include "Engine/Model/MdlApi.h"

void ModelDefAddRef(ModelDefBase* def) {
  EDASSERT(def);
  ++def->refCount;
}

void ModelDefRelease(ModelDefBase* def) {
  EDASSERT(def && def->refCount > 0);
  if (--def->refCount == 0) delete def;
}
