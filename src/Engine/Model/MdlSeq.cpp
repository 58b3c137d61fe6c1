// Sequence events of models. Attachment events do not run yet.
#include "Engine/Model/MdlInternal.h"

void ModelRunAttachmentEvent(ModelInstance*, uint32_t, uint32_t) {}
void ModelPlaySequenceById(ModelInstance*, uint32_t, uint32_t) {}
