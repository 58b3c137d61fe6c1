#pragma once
// The fake disk behind the file slots of the platform procedure table
// (fileOpen, fileRead, fileWrite, fileFlush, fileMarker, fileClose,
// requestWait), for the layers that reach files through the platform. While
// an object lives, those slots serve the disks added by path; it puts the
// previous procedures back when destroyed. Queued requests complete when the
// test steps the disk (or when requestWait waits for one), calling the
// completion procedure given at open (the latest open of a disk receives
// its completions). Free of GoogleTest; one object at a time.
#include "Platform/Exe/ExeIoApi.h"
#include "support/archive/FakeDisk.h"

#include <memory>
#include <string>
#include <vector>

class FakeDiskPlatform {
 public:
  FakeDiskPlatform();
  ~FakeDiskPlatform();
  FakeDiskPlatform(const FakeDiskPlatform&) = delete;
  FakeDiskPlatform& operator=(const FakeDiskPlatform&) = delete;

  // Serves `path` from `disk` (which the caller keeps alive). An open of a
  // path not added fails with EXE_ERROR_NOT_FOUND when it must exist, else
  // creates an empty disk owned here.
  void Add(const std::u16string& path, FakeDisk* disk);
  FakeDisk* Find(const std::u16string& path);
  // Failure codes of the next opens of any path (0: none), in turn.
  std::vector<uint32_t> openFailures;

  struct File;  // what an HExeFile points to here

 private:
  ExeIoProcs saved_;
  std::vector<std::pair<std::u16string, FakeDisk*>> disks_;
  std::vector<std::unique_ptr<FakeDisk>> owned_;
  std::vector<std::unique_ptr<File>> files_;

  static FakeDiskPlatform* current_;
  friend struct FakeDiskPlatformProcs;
};
