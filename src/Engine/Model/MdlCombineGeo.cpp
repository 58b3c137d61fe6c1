// The geometry merge of a combination. Until it is built the result carries
// no geosets: no step here writes anything, so bones are kept only for the
// link points and their ancestors.
#include "Engine/Model/MdlCombineInternal.h"

void MdlCombineBuildGroups(MdlCombine::Combiner*) {}
void MdlCombineBuildCopyCmds(MdlCombine::Combiner*) {}
void MdlCombineMergeSeams(MdlCombine::Combiner*) {}
bool MdlCombineNumberGroups(MdlCombine::Combiner*) { return false; }
void MdlCombineEmitVertices(MdlCombine::Combiner*) {}
void MdlCombineEmitIndices(MdlCombine::Combiner*) {}
void MdlCombineBuildGeosets(MdlCombine::Combiner*, ModelGeometryDef*) {}
