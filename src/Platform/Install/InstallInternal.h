#pragma once
// Shared by the installation and the install-folder check.
#include "Base/rtl/BaseTypesApi.h"

// The length of the longest leading part of the folder path that exists.
size_t InExistingFolderPrefix(const wchar* folder);
// Removes the folder and its parents, each only when empty, down to (not
// including) the leading `existing` characters.
void InRemoveMadeFolders(const wchar* folder, size_t existing);
