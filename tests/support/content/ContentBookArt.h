#pragma once
// The demo content's art of the book viewer: the page sheets (parchment,
// darker toward the fold), the missing-page picture, the shading strips, the
// ornament at a page's outer edge, the contents icons, the edge arrows, the
// picture layout's parchment, the pictures of the book table's pages and the
// page-turning sounds.
#include "support/content/ContentUi.h"

#include <vector>

std::vector<ContentUiFile> ContentBookArt();
