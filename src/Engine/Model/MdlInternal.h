#pragma once
// Between the files of the model module.
#include "Engine/Model/MdlApi.h"

// Destroys the material sets a geometry definition carries; called when its
// content is released.
void ModelMaterialSetsDestroy(ModelGeometryDef* def);
