// The outlines props give to path building. Until the props' collision
// outlines are read from their model files, a prop gives none: the
// expansion writes empty outline chunks and leaves every record's radius 0,
// so the props' partition radii come from their model files once drawn.
#include "Engine/Props/PrInternal.h"

bool PrOutlineBuild(uint32_t, uint32_t, uint8_t*, const wchar*, MsProgress*, Array<PrOutlineVertex>*,
                    Array<uint16_t>*, Array<Vec2>*) {
  return true;
}
