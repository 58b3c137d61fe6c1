/*
 * Simulates a file whose operations are recorded, carried out and later replayed into crash
 * images. Issuing an operation records and tags it; immediate ones are carried out on the spot,
 * queued ones wait for Step. Carrying out changes the file and appends the index to the completed
 * list, and the queue's callbacks follow. Replays start from the base bytes and go through that
 * completed list, because an immediate operation overtakes those still queued: queue operation 0,
 * issue an immediate 1, and the order is 1, 0.
 */
#include "support/archive/FakeDisk.h"

#include <cstring>

static FakeDiskOp MakeOp(FakeDiskOpKind kind) {
  FakeDiskOp op;
  op.kind = kind;
  return op;
}

bool FakeDiskIsWrite(const FakeDiskOp& op) {
  return op.kind == FakeDiskOpKind::Write || op.kind == FakeDiskOpKind::WriteNow;
}

static void WriteBytes(std::vector<uint8_t>* image, uint64_t offset, const uint8_t* data, size_t size) {
  // Growing fills with zeros, so a write beyond the end leaves a zeroed gap before it.
  if (image->size() < offset + size) image->resize(offset + size);
  if (size) memcpy(image->data() + offset, data, size);
}

void FakeDiskApply(std::vector<uint8_t>* image, const FakeDiskOp& op) {
  if (op.result) return;
  if (FakeDiskIsWrite(op)) WriteBytes(image, op.offset, op.data.data(), op.data.size());
  else if (op.kind == FakeDiskOpKind::SetEnd || (op.kind == FakeDiskOpKind::Flush && op.setsEnd)) image->resize(op.offset);
}

void FakeDiskApplySectors(std::vector<uint8_t>* image, const FakeDiskOp& op,
                          const std::function<bool(uint64_t sector)>& keep) {
  if (op.result || !FakeDiskIsWrite(op)) return;
  uint64_t end = op.offset + op.data.size();
  for (uint64_t at = op.offset; at < end;) {
    uint64_t sector = at / FAKE_DISK_SECTOR;
    // Cuts at sector borders and asks once for each sector, in rising order. A write of 600 bytes
    // at 500 ends at 1100 and splits into 12, 512 and 76 bytes.
    uint64_t stop = std::min(end, (sector + 1) * FAKE_DISK_SECTOR);
    if (keep(sector)) {
      // A sector that lands, lands whole: the bytes of this write in it.
      WriteBytes(image, at, op.data.data() + (at - op.offset), stop - at);
    }
    at = stop;
  }
}

size_t FakeDisk::Record(FakeDiskOp op) {
  op.tag = tagger ? tagger() : 0;
  ops.push_back(std::move(op));
  return ops.size() - 1;
}

// Carries out ops[index] on the file and marks it completed.
uint32_t FakeDisk::Carry(size_t index) {
  // Asked before anything is touched: a refused read leaves its buffer alone and a refused write
  // leaves the file alone.
  uint32_t result = fail ? fail(ops[index], index) : 0;
  FakeDiskOp& op = ops[index];
  op.result = result;
  if (!result) {
    switch (op.kind) {
      case FakeDiskOpKind::Read:
      case FakeDiskOpKind::ReadNow: {
        // Reading past the end copies what exists and zeroes the rest. In a 1000-byte file, 200
        // bytes at 900 give 100 bytes, 100 zeros and the short-read code.
        uint64_t have = op.offset < file.size() ? file.size() - op.offset : 0;
        size_t n = size_t(std::min<uint64_t>(have, op.size));
        if (n) memcpy(op.buffer, file.data() + op.offset, n);
        if (n < op.size) {
          memset(static_cast<uint8_t*>(op.buffer) + n, 0, op.size - n);
          op.result = result = FAKE_DISK_SHORT_READ;
        }
        break;
      }
      default:
        FakeDiskApply(&file, op);
    }
  }
  op.done = true;
  // Failed operations are listed too, so replays must look at the result of each.
  completed.push_back(index);
  return result;
}

uint32_t FakeDisk::ReadNow(uint64_t offset, void* buffer, uint32_t size) {
  FakeDiskOp op = MakeOp(FakeDiskOpKind::ReadNow);
  op.offset = offset;
  op.size = size;
  op.buffer = buffer;
  return Carry(Record(std::move(op)));
}

uint32_t FakeDisk::WriteNow(uint64_t offset, const void* data, uint32_t size) {
  FakeDiskOp op = MakeOp(FakeDiskOpKind::WriteNow);
  op.offset = offset;
  op.size = size;
  // The operation keeps its own copy of the bytes, since replays need them long after the caller
  // has reused its buffer.
  op.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  return Carry(Record(std::move(op)));
}

size_t FakeDisk::Queue(FakeDiskOp op) {
  size_t index = Record(std::move(op));
  queue_.push_back(index);
  return index;
}

void FakeDisk::SetEnd(uint64_t end) {
  FakeDiskOp op = MakeOp(FakeDiskOpKind::SetEnd);
  op.offset = end;
  Carry(Record(std::move(op)));
}

bool FakeDisk::Step() {
  if (queue_.empty()) return false;
  size_t index = queue_.front();
  // Removed before it is carried out, so callbacks may queue more operations or even step the disk
  // again.
  queue_.pop_front();
  uint32_t result = Carry(index);
  if (onCompleted) onCompleted(index);
  // Indexes ops afresh, because onCompleted may have queued operations and moved the vector's
  // storage.
  if (notify) notify(uint32_t(ops[index].kind), result);
  return true;
}

void FakeDisk::RunAll() {
  while (Step()) {
  }
}

ArchiveProcs FakeDisk::Procs() {
  ArchiveProcs procs{};
  // The procedures get back to the disk through this pointer, so the disk must outlive any core
  // that uses them.
  procs.user = this;
  procs.readNow = [](void* user, uint64_t offset, void* buffer, uint32_t size) {
    return static_cast<FakeDisk*>(user)->ReadNow(offset, buffer, size);
  };
  procs.readStream = [](void* user, uint32_t entry, uint64_t offset, uint32_t size, void* buffer) {
    FakeDiskOp op = MakeOp(FakeDiskOpKind::Read);
    op.offset = offset;
    op.size = size;
    op.buffer = buffer;
    op.entry = entry;
    static_cast<FakeDisk*>(user)->Queue(std::move(op));
  };
  // Decided when the table is made: changing readOnly later does not alter a table already handed
  // out.
  if (readOnly) return procs;
  procs.writeNow = [](void* user, uint64_t offset, const void* data, uint32_t size) {
    return static_cast<FakeDisk*>(user)->WriteNow(offset, data, size);
  };
  procs.write = [](void* user, uint64_t offset, const void* data, uint32_t size) {
    FakeDiskOp op = MakeOp(FakeDiskOpKind::Write);
    op.offset = offset;
    op.size = size;
    op.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    static_cast<FakeDisk*>(user)->Queue(std::move(op));
  };
  procs.flush = [](void* user) { static_cast<FakeDisk*>(user)->Queue(MakeOp(FakeDiskOpKind::Flush)); };
  procs.marker = [](void* user) { static_cast<FakeDisk*>(user)->Queue(MakeOp(FakeDiskOpKind::Marker)); };
  return procs;
}

std::vector<uint8_t> FakeDiskImageAfter(const FakeDisk& disk, size_t prefix) {
  std::vector<uint8_t> image = disk.Base();
  for (size_t i = 0; i < prefix && i < disk.completed.size(); ++i) FakeDiskApply(&image, disk.ops[disk.completed[i]]);
  return image;
}

std::vector<uint8_t> FakeDiskTornImage(const FakeDisk& disk, size_t prefix, std::mt19937& rng,
                                       std::vector<bool>* applied) {
  prefix = std::min(prefix, disk.completed.size());
  // Everything completed before the last successful flush is durable.
  size_t durable = 0;
  for (size_t i = 0; i < prefix; ++i) {
    const FakeDiskOp& op = disk.ops[disk.completed[i]];
    // A failed flush protects nothing. For write, write, flush, write, durable becomes 3 and only
    // the last write is at risk.
    if (op.kind == FakeDiskOpKind::Flush && !op.result) durable = i + 1;
  }
  if (applied) applied->assign(prefix, true);
  std::vector<uint8_t> image = disk.Base();
  for (size_t i = 0; i < prefix; ++i) {
    const FakeDiskOp& op = disk.ops[disk.completed[i]];
    // Immediate writes went to the file before the call returned, but they
    // are as volatile as any other until a flush.
    if (i < durable || !FakeDiskIsWrite(op)) {
      FakeDiskApply(&image, op);
      continue;
    }
    switch (rng() % 3) {
      case 0:
        FakeDiskApply(&image, op);
        break;
      case 1:
        if (applied) (*applied)[i] = false;
        break;
      default: {
        // Stays true only if every sector is kept. A write within one sector therefore lands whole
        // or not at all, and a failed write, which asks for no sector, counts as true as well.
        bool whole = true;
        FakeDiskApplySectors(&image, op, [&](uint64_t) {
          bool keep = rng() & 1;
          whole = whole && keep;
          return keep;
        });
        if (applied) (*applied)[i] = whole;
      }
    }
  }
  return image;
}
