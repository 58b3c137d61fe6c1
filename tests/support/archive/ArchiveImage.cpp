/*
 * Builds small archive images as byte vectors and takes existing ones apart for editing. A patch
 * follows the header to the table and entry 2 of the table to the directory, hands all three to a
 * callback, then renews the checksums and writes the parts back into the image. Reading checks
 * bounds only, not checksums, so damaged images can be edited too. Entry 0 doubles as the table's
 * header: four 32-bit words holding magic, generation, zero and the entry count.
 */
#include "support/archive/ArchiveImage.h"

#include "Base/rtl/CrcApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Leaves out entry 3, which stores this very sum: a 16-entry table sums entries 0 to 2 and 4 to
// 15. The table needs at least 4 entries, or the second length wraps.
uint32_t TableCrc(const std::vector<MftEntry>& mft) {
  auto* bytes = reinterpret_cast<const uint8_t*>(mft.data());
  uint32_t crc = Crc32(0, bytes, 3 * sizeof(MftEntry));
  return Crc32(crc, bytes + 4 * sizeof(MftEntry), (mft.size() - 4) * sizeof(MftEntry));
}

void Put(std::vector<uint8_t>* image, uint64_t offset, const void* data, size_t size) {
  if (image->size() < offset + size) image->resize(offset + size);
  if (size) memcpy(image->data() + offset, data, size);
}

bool Inside(const std::vector<uint8_t>& image, uint64_t offset, uint64_t size) {
  // Subtracts rather than adds, so that a huge offset or size from a damaged header cannot wrap.
  // With 1024 bytes, offset 1000 and size 30, only 24 bytes are left and the answer is no.
  return offset <= image.size() && size <= image.size() - offset;
}

}  // namespace

uint32_t ArchiveImageCount(const std::vector<MftEntry>& mft) {
  uint32_t count;
  memcpy(&count, reinterpret_cast<const uint8_t*>(mft.data()) + 12, 4);
  return count;
}

void ArchiveImageSetCount(std::vector<MftEntry>* mft, uint32_t count) {
  memcpy(reinterpret_cast<uint8_t*>(mft->data()) + 12, &count, 4);
}

uint32_t ArchiveImageGeneration(const std::vector<MftEntry>& mft) {
  uint32_t generation;
  memcpy(&generation, reinterpret_cast<const uint8_t*>(mft.data()) + 4, 4);
  return generation;
}

std::vector<uint64_t> ArchiveImageTables(const std::vector<uint8_t>& image, uint32_t blockSize) {
  std::vector<uint64_t> found;
  for (uint64_t at = 0; at + sizeof(MftEntry) <= image.size(); at += blockSize) {
    uint32_t words[4];
    memcpy(words, image.data() + at, sizeof(words));
    if (words[0] == ARCHIVE_MFT_MAGIC && words[2] == 0 && words[3] >= ARCHIVE_RESERVED_ENTRIES) found.push_back(at);
  }
  return found;
}

void ArchiveImageKeepTables(std::vector<uint8_t>* image, uint32_t blockSize, const std::vector<uint64_t>& keep) {
  for (uint64_t at : ArchiveImageTables(*image, blockSize)) {
    // Flipping every bit is sure to change the byte. A spoiled table is no longer found, so a
    // second call does not flip it back.
    if (std::find(keep.begin(), keep.end(), at) == keep.end()) (*image)[at] ^= 0xFF;
  }
}

std::vector<uint8_t> ArchiveImageEmpty(uint32_t blockSize) {
  ArchiveHeader header{ARCHIVE_MAGIC, ARCHIVE_HEADER_SIZE, blockSize, 0, blockSize, 16 * sizeof(MftEntry), 0};
  header.headerCrc = Crc32(0, &header, 12);
  std::vector<MftEntry> mft(16);
  uint32_t words[4] = {ARCHIVE_MFT_MAGIC, 1, 0, 16};
  memcpy(mft.data(), words, sizeof(words));
  for (uint32_t i = 1; i <= 3; ++i) mft[i].flags = MFT_FLAG_USED | MFT_FLAG_HEAD;
  mft[1].size = ARCHIVE_HEADER_SIZE;
  mft[3].offset = blockSize;
  mft[3].size = 16 * sizeof(MftEntry);
  // Must follow the header words and flags, since the sum covers them; entry 3's own fields are
  // outside it.
  mft[3].crc = TableCrc(mft);
  std::vector<uint8_t> image;
  Put(&image, 0, &header, sizeof(header));
  Put(&image, blockSize, mft.data(), mft.size() * sizeof(MftEntry));
  image.resize(std::max<size_t>(image.size(), 2 * size_t(blockSize)));
  return image;
}

ArchiveImageParts ArchiveImageRead(const std::vector<uint8_t>& image) {
  ArchiveImageParts parts{};
  if (image.size() < sizeof(ArchiveHeader)) return parts;
  memcpy(&parts.header, image.data(), sizeof(ArchiveHeader));
  const ArchiveHeader& h = parts.header;
  if (Inside(image, h.tableOffset, h.tableSize)) {
    parts.mft.resize(h.tableSize / sizeof(MftEntry));
    if (!parts.mft.empty())
      memcpy(parts.mft.data(), image.data() + h.tableOffset, parts.mft.size() * sizeof(MftEntry));
  }
  if (parts.mft.size() > 2) {
    const MftEntry& dir = parts.mft[2];
    if (Inside(image, dir.offset, dir.size)) {
      parts.slots.resize(dir.size / sizeof(ArchiveDirSlot));
      if (!parts.slots.empty())
        memcpy(parts.slots.data(), image.data() + dir.offset, parts.slots.size() * sizeof(ArchiveDirSlot));
    }
  }
  return parts;
}

void ArchiveImagePatch(std::vector<uint8_t>* image, const std::function<void(ArchiveImageParts&)>& edit,
                       bool fixCrcs) {
  ArchiveImageParts parts = ArchiveImageRead(*image);
  size_t oldSlots = parts.slots.size();
  // Taken before the edit: an edit that changes the header's table offset leaves the table itself
  // where it was.
  uint64_t tableOffset = parts.header.tableOffset;
  edit(parts);
  uint32_t slotBytes = uint32_t(parts.slots.size() * sizeof(ArchiveDirSlot));
  if (fixCrcs && parts.mft.size() > 3) {
    MftEntry& dir = parts.mft[2];
    if (parts.slots.size() != oldSlots) {
      uint64_t block = parts.header.blockSize ? parts.header.blockSize : 512;
      // Rounds the file's end up to a block, so a longer directory overwrites nothing: 1300 bytes
      // with 512-byte blocks give 1536.
      dir.offset = (image->size() + block - 1) / block * block;
      dir.size = slotBytes;
    }
    dir.crc = Crc32(0, parts.slots.data(), slotBytes);
  }
  // Entry 2 is part of this sum, so its new place, size and CRC have to be set first.
  if (fixCrcs && parts.mft.size() >= 16) parts.mft[3].crc = TableCrc(parts.mft);
  if (fixCrcs) parts.header.headerCrc = Crc32(0, &parts.header, 12);
  Put(image, 0, &parts.header, sizeof(ArchiveHeader));
  Put(image, tableOffset, parts.mft.data(), parts.mft.size() * sizeof(MftEntry));
  if (parts.mft.size() > 2 && slotBytes) Put(image, parts.mft[2].offset, parts.slots.data(), slotBytes);
}
