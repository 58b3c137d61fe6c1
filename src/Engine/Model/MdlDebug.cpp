// Debug displays of models. None is built yet.
#include "Engine/Model/MdlInternal.h"

void ModelRebuildDebugDisplay(ModelInstance*) {}
void ModelInstanceSetDebugDisplay(ModelInstance*, uint32_t) {}
