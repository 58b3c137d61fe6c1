#pragma once
// The adapter record, shared by the adapter's files.
#include "Engine/Path/PeApi.h"

struct PeAdapter {
  PeRoot* root = nullptr;
  PeMesh* mesh = nullptr;
  PeShape* shape = nullptr;
  PeErrorHandler* handler = nullptr;
  PeLibrary* library = nullptr;
};
