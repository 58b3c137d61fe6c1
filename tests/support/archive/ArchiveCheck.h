#pragma once
// Consistency of an archive core in memory, and the model of what an archive
// should hold. Free of GoogleTest: results are texts, empty when all is well.
#include "Archive/ArchiveApi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Checks every structure of the core against the others: extents never
// overlap; used, free, list-A and list-B extents tile the space up to the end
// of used space; both free trees hold the same extents, merged; the
// directory, its index, the heads and their id lists agree; the free-index
// and free-slot stacks hold exactly the unused entries and slots.
std::string ArchiveCheckInvariants(const ArchiveCore* core);

// The generation of the core's table (raised by every commit as it begins).
uint32_t ArchiveCheckGeneration(const ArchiveCore* core);

struct ArchiveModelStream {
  std::vector<uint8_t> bytes;
  uint16_t trailerLength = 0;
};

// What an archive holds: ids naming files, files holding streams.
struct ArchiveModel {
  std::map<uint32_t, uint32_t> ids;  // file id -> file key
  std::map<uint32_t, std::map<uint8_t, ArchiveModelStream>> files;
  uint32_t nextKey = 1;

  void Write(uint32_t id, uint8_t stream, std::vector<uint8_t> bytes, uint16_t trailerLength);
  bool Delete(uint32_t id);
  bool Link(uint32_t newId, uint32_t existingId);
};

// Compares an open core with the model: ids, links, streams and their sizes,
// and (when `disk` is given) every stream's bytes read through the core's
// queued read, which `runQueued` must carry out.
std::string ArchiveCompare(ArchiveCore* core, const ArchiveModel& model,
                           void (*runQueued)(void* disk), void* disk);
