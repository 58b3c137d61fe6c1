#pragma once
// A JPEG encoder for 32-bit rows: opened once, it encodes pictures whose
// pixels are bytes blue, green, red, unused (the image library's XRGB 8888)
// at a row stride, straight from the caller's rows, into an append-only sink.
// One encoder for the process; it is used from one thread at a time.
#include "Base/rtl/BaseTypesApi.h"

// Receives the file's bytes in order; it is never asked to seek. Returns
// false to stop the encode (which then fails).
struct HostJpegSink {
  void* user;
  bool (*append)(void* user, const uint8_t* bytes, size_t count);
};

// Sets the encoder up; false when it cannot be. Opening an open encoder is true.
bool HostJpegOpen();
// Releases the encoder; closing a closed one does nothing.
void HostJpegClose();
bool HostJpegIsOpen();

// Encodes width x height pixels at `quality` (1 to 100). False when the
// encoder is not open, the arguments cannot be encoded or the encode fails
// midway (the sink may then have received part of a file).
bool HostJpegEncode(const void* pixels, uint32_t width, uint32_t height, uint32_t stride, uint32_t quality,
                    const HostJpegSink& sink);

// Test seams: the step that fails from now on (HOST_JPEG_FAULT_NONE for
// none), and the number of open attempts since the last reset.
enum HostJpegFault : uint32_t {
  HOST_JPEG_FAULT_NONE = 0,
  HOST_JPEG_FAULT_OPEN,        // the encoder cannot be set up
  HOST_JPEG_FAULT_NO_ENCODER,  // set up, but it offers no JPEG encoder
  HOST_JPEG_FAULT_IMAGE,       // a picture cannot be set up: nothing is written
  HOST_JPEG_FAULT_ENCODE,      // the encode fails after its first bytes reached the sink
};
void HostJpegTestSetFault(HostJpegFault fault);
uint32_t HostJpegTestOpenAttempts();
void HostJpegTestResetCounts();
