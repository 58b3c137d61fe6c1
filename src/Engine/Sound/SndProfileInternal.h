#pragma once
// The sound system's profile files (the category file and the reverb preset
// file): archive content, so every value read from them is checked.
#include "Base/rtl/ProfileApi.h"

#include <string>

// The file name as the load failures show it: an encoded archive name as its
// id ("%#08x"), any other name as it is.
std::string SndProfileShownName(const wchar* fileName);
// The profile of the file, or null when it cannot be loaded.
HProfile SndProfileOpen(const wchar* fileName);
