// The JPEG encoder on libjpeg-turbo. One compressor made at open and reused;
// rows go in as JCS_EXT_BGRX so they are read where they lie, and a
// destination manager hands each full buffer to the sink. libjpeg reports
// errors by calling an exit routine that must not return: ours jumps back to
// Guarded(), the one function that sets the jump point.
#include "Host/Jpeg/HostJpegApi.h"

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
constexpr uint32_t kRowBatch = 16;

struct Encoder {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  jpeg_destination_mgr dest;
  std::jmp_buf jump;
  bool open;
  const HostJpegSink* sink;
  JOCTET buffer[kBufferBytes];
};

Encoder s_encoder;
HostJpegFault s_fault = HOST_JPEG_FAULT_NONE;
uint32_t s_openAttempts = 0;

struct EncodeArgs {
  const uint8_t* pixels;
  uint32_t width, height, stride, quality;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(static_cast<Encoder*>(cinfo->client_data)->jump, 1);
}
void OutputMessage(j_common_ptr) {}  // warnings stay quiet; errors fail the call

// Hands `count` bytes of the buffer to the sink; a refusal, or the injected
// fault, fails the encode after these bytes went out.
void Deliver(j_compress_ptr cinfo, size_t count) {
  auto* e = static_cast<Encoder*>(cinfo->client_data);
  if (count && !e->sink->append(e->sink->user, e->buffer, count)) ERREXIT(cinfo, JERR_FILE_WRITE);
  if (s_fault == HOST_JPEG_FAULT_ENCODE) ERREXIT(cinfo, JERR_FILE_WRITE);
}
void InitDestination(j_compress_ptr cinfo) {
  auto* e = static_cast<Encoder*>(cinfo->client_data);
  cinfo->dest->next_output_byte = e->buffer;
  cinfo->dest->free_in_buffer = kBufferBytes;
}
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  Deliver(cinfo, kBufferBytes);  // libjpeg asks for the whole buffer, whatever free_in_buffer says
  InitDestination(cinfo);
  return TRUE;
}
void TermDestination(j_compress_ptr cinfo) { Deliver(cinfo, kBufferBytes - cinfo->dest->free_in_buffer); }

void CreateStep(Encoder* e, const void*) {
  jpeg_create_compress(&e->cinfo);
  e->cinfo.dest = &e->dest;
}

void EncodeStep(Encoder* e, const void* argument) {
  const auto* a = static_cast<const EncodeArgs*>(argument);
  j_compress_ptr c = &e->cinfo;
  c->image_width = a->width;
  c->image_height = a->height;
  c->input_components = 4;
  c->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, int(a->quality), TRUE);
  jpeg_start_compress(c, TRUE);
  JSAMPROW rows[kRowBatch];
  while (c->next_scanline < c->image_height) {
    const uint32_t first = c->next_scanline;
    uint32_t n = 0;
    for (; n < kRowBatch && first + n < c->image_height; ++n) {
      // libjpeg takes rows as writable but only reads them.
      rows[n] = const_cast<JSAMPROW>(a->pixels + size_t(first + n) * a->stride);
    }
    jpeg_write_scanlines(c, rows, n);
  }
  jpeg_finish_compress(c);
}

// Runs one step under the jump point. Neither this function nor a step holds
// an object with a destructor, so the jump skips no clean-up.
bool Guarded(void (*step)(Encoder*, const void*), const void* argument) {
  if (setjmp(s_encoder.jump)) return false;
  step(&s_encoder, argument);
  return true;
}

}  // namespace

bool HostJpegOpen() {
  Encoder* e = &s_encoder;
  if (e->open) return true;
  ++s_openAttempts;
  if (s_fault == HOST_JPEG_FAULT_OPEN) return false;
  e->cinfo.err = jpeg_std_error(&e->err);
  e->err.error_exit = ErrorExit;
  e->err.output_message = OutputMessage;
  e->cinfo.client_data = e;
  e->dest.init_destination = InitDestination;
  e->dest.empty_output_buffer = EmptyOutputBuffer;
  e->dest.term_destination = TermDestination;
  if (!Guarded(CreateStep, nullptr)) {
    jpeg_destroy_compress(&e->cinfo);
    return false;
  }
  if (s_fault == HOST_JPEG_FAULT_NO_ENCODER) {
    jpeg_destroy_compress(&e->cinfo);
    return false;
  }
  e->open = true;
  return true;
}

void HostJpegClose() {
  if (!s_encoder.open) return;
  jpeg_destroy_compress(&s_encoder.cinfo);
  s_encoder.open = false;
}

bool HostJpegIsOpen() { return s_encoder.open; }

bool HostJpegEncode(const void* pixels, uint32_t width, uint32_t height, uint32_t stride, uint32_t quality,
                    const HostJpegSink& sink) {
  Encoder* e = &s_encoder;
  if (!e->open || !pixels || !sink.append || !width || !height || stride / 4 < width || quality < 1 ||
      quality > 100 || s_fault == HOST_JPEG_FAULT_IMAGE) {
    return false;
  }
  e->sink = &sink;
  const EncodeArgs args{static_cast<const uint8_t*>(pixels), width, height, stride, quality};
  const bool ok = Guarded(EncodeStep, &args);
  if (!ok) jpeg_abort_compress(&e->cinfo);  // ready for the next picture
  e->sink = nullptr;
  return ok;
}

void HostJpegTestSetFault(HostJpegFault fault) { s_fault = fault; }
uint32_t HostJpegTestOpenAttempts() { return s_openAttempts; }
void HostJpegTestResetCounts() { s_openAttempts = 0; }
