// Bit reader and writer.
#include "Base/rtl/BitIoApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"

// Moves bit fields through a 64-bit accumulator, low bits first. The reader loads whole bytes
// above the bits it holds and takes fields from the bottom; the writer stacks fields the same way
// and appends each full byte. A writer needs a closing BitWriterFlush, or up to 7 bits never reach
// the array.
void BitReaderClear(BitReader* reader) { *reader = {}; }

// Keeps pointers into the block, which must stay in place while it is read.
void BitReaderInit(BitReader* reader, const void* block, size_t length) {
  EDASSERT(block || length == 0);
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  *reader = {};
  reader->pos = reader->start = bytes;
  reader->end = bytes + length;
}

void BitReaderInitArray(BitReader* reader, const BitByteArray& array) {
  BitReaderInit(reader, array.Data(), array.Count());
}

uint32_t BitReaderRead(BitReader* reader, uint32_t n) {
  EDASSERTMSG(n <= 32, "BitReaderRead: more than 32 bits");
  if (reader->held < n) {
    while (reader->held < n && reader->pos != reader->end) {
      // At most 31 bits are held here, so a load never passes 39.
      reader->bits |= (uint64_t)*reader->pos++ << reader->held;
      reader->held += 8;
    }
    if (reader->held < n) {
      // Out of data: what is held comes back with zeros above it, and the
      // reader stays at its end.
      reader->error = true;
      uint32_t value = (uint32_t)reader->bits;
      reader->bits = 0;
      reader->held = 0;
      return value;
    }
  }
  // Shifting 1u by 32 is undefined, so a full-width field skips the mask.
  uint32_t value = n == 32 ? (uint32_t)reader->bits : (uint32_t)reader->bits & ((1u << n) - 1);
  reader->bits >>= n;
  reader->held -= n;
  return value;
}

// Padding counts as held: after reading one flushed 3-bit field, 5 bits remain and this is false.
bool BitReaderAtEnd(const BitReader* reader) { return reader->held == 0 && reader->pos == reader->end; }

// Counts loaded bytes, a partly read one included.
size_t BitReaderBytesUsed(const BitReader* reader) { return (size_t)(reader->pos - reader->start); }

void BitWriterClear(BitWriter* writer) { *writer = {}; }

void BitWriterInit(BitWriter* writer, BitByteArray* array) {
  EDASSERT(array);
  *writer = {};
  writer->out = array;
}

void BitWriterPut(BitWriter* writer, uint32_t n, uint32_t value) {
  EDASSERTMSG(writer->out, "BitWriterPut: writer is detached");
  EDASSERTMSG(BitValueFits(value, n), "BitWriterPut: value wider than its field");
  EDASSERT(writer->held + n <= 64);
  writer->bits |= (uint64_t)value << writer->held;
  writer->held += n;
  // With 5 bits held, a 6-bit field makes 11: one byte goes out, 3 bits stay.
  while (writer->held >= 8) {
    writer->out->Add((uint8_t)writer->bits);
    writer->bits >>= 8;
    writer->held -= 8;
  }
}

void BitWriterFlush(BitWriter* writer) {
  if (writer->held == 0) return;
  EDASSERTMSG(writer->out, "BitWriterFlush: writer is detached");
  writer->out->Add((uint8_t)writer->bits);
  writer->bits = 0;
  writer->held = 0;
}
