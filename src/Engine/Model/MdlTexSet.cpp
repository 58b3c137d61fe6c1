// Material sets of geometry definitions. None is made yet: a definition's
// list stays empty until the sets are built, so there is nothing to destroy.
#include "Engine/Model/MdlInternal.h"

void ModelMaterialSetsDestroy(ModelGeometryDef* def) {
  EDASSERT(def);
  ListRawUnlinkAll(&def->materialSets);
}
