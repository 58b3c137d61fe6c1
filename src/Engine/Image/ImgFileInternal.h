#pragma once
// Shared by the image file readers and writers.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgInternal.h"

#include <cstring>

inline void ImgPutU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void ImgPutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Big-endian numbers, of bytes already taken and of a file being written.
inline uint32_t ImgGetBe16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t ImgGetBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void ImgPutBe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void ImgPutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// A little-endian field at `offset` of a file; false when it does not lie inside.
inline bool ImgFileU32(const void* data, uint32_t bytes, uint64_t offset, uint32_t* v) {
  if (offset > bytes) return false;
  ByteReader r(static_cast<const uint8_t*>(data) + offset, bytes - size_t(offset));
  return r.U32(v);
}
inline bool ImgFileU16(const void* data, uint32_t bytes, uint64_t offset, uint32_t* v) {
  if (offset > bytes) return false;
  ByteReader r(static_cast<const uint8_t*>(data) + offset, bytes - size_t(offset));
  return r.U16(v);
}

// Starts a writer's file: the array's count becomes `fileBytes` (contents
// unset, the writer fills every byte). False when the file cannot be held.
inline bool ImgFileBegin(Array<uint8_t>* out, uint64_t fileBytes) {
  if (fileBytes > MEM_MAX_REQUEST) return false;
  out->SetCount(0);
  out->GrowToCount(uint32_t(fileBytes));
  return true;
}

// The answers of a header check that accepts a one-level file.
inline bool ImgAnswerOneLevel(PixelFormat parsedFormat, ImgSize parsedSize, PixelFormat* format, ImgSize* size,
                              uint32_t* levels) {
  *format = parsedFormat;
  *size = parsedSize;
  *levels = 1;
  return true;
}

// What a one-level decoder asserts of its arguments: one level, data its
// header check accepts (`parsed`) with these answers, and image memory.
inline void ImgDecodeCheckArgs(uint32_t levels, bool parsed, PixelFormat parsedFormat, ImgSize parsedSize,
                               PixelFormat format, ImgSize size, const void* const* mem, const char* levelText,
                               const char* argsText) {
  EDASSERTMSG(levels == 1, levelText);
  EDASSERTMSG(parsed && parsedFormat == format && parsedSize.width == size.width && parsedSize.height == size.height &&
                  mem && mem[0],
              argsText);
}

// Bytes of one packed row of a non-block format.
inline uint64_t ImgRowBytes(uint32_t bitsPerPixel, uint32_t width) { return uint64_t(width) * bitsPerPixel / 8; }
