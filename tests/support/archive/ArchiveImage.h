#pragma once
// Hand-built archive files for load tests, fuzz seeds and repair tests. Free
// of GoogleTest.
#include "Archive/ArchiveApi.h"

#include <functional>
#include <vector>

// An empty archive with any block size: header in block 0, the 16-entry table
// (generation 1) in block 1, no directory.
std::vector<uint8_t> ArchiveImageEmpty(uint32_t blockSize);

// The recorded parts of an archive file, as read from an image.
struct ArchiveImageParts {
  ArchiveHeader header;
  std::vector<MftEntry> mft;
  std::vector<ArchiveDirSlot> slots;
};

// Reads the header, the table it names and the directory of entry 2 (no
// checks beyond staying inside the image: missing parts are left empty).
ArchiveImageParts ArchiveImageRead(const std::vector<uint8_t>& image);

// Reads the parts, lets `edit` change them and writes them back: the header
// and table in place, the directory in place or, when its size changed, at
// the block-aligned end of the file. With `fixCrcs` the header CRC, the
// directory CRC (and entry 2's size and place) and the table CRC are made to
// match the edited parts, so that exactly the edited rule is broken.
void ArchiveImagePatch(std::vector<uint8_t>* image, const std::function<void(ArchiveImageParts&)>& edit,
                       bool fixCrcs = true);

// The block-aligned offsets at which a table header (magic, zero, a count of
// at least 16) starts: what a repair's scan would try.
std::vector<uint64_t> ArchiveImageTables(const std::vector<uint8_t>& image, uint32_t blockSize);
// Spoils the magic of every table header but those at `keep`, so that a
// scan can only find those.
void ArchiveImageKeepTables(std::vector<uint8_t>* image, uint32_t blockSize, const std::vector<uint64_t>& keep);

// Table helpers.
uint32_t ArchiveImageCount(const std::vector<MftEntry>& mft);
void ArchiveImageSetCount(std::vector<MftEntry>* mft, uint32_t count);
uint32_t ArchiveImageGeneration(const std::vector<MftEntry>& mft);
