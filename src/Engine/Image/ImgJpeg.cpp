// The JPEG writer for screenshots: XRGB 8888 at quality 95 through the host's
// encoder, opened on the first save and closed at exit. A failed open stays
// failed for the run: every later save returns 0 without trying again.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgFileInternal.h"
#include "Host/Jpeg/HostJpegApi.h"

#include <cstdlib>

namespace {

constexpr uint32_t kQuality = 95;

enum class EncoderState { NotOpened, Open, Failed };
EncoderState s_state = EncoderState::NotOpened;
bool s_exitHandlerSet = false;

void CloseAtExit() {
  if (s_state == EncoderState::Open) HostJpegClose();
  s_state = EncoderState::NotOpened;
}

bool AppendToArray(void* user, const uint8_t* bytes, size_t count) {
  auto* out = static_cast<Array<uint8_t>*>(user);
  if (count > MEM_MAX_REQUEST - out->Count()) return false;
  out->Append(bytes, uint32_t(count));
  return true;
}

}  // namespace

uint32_t ImgJpeg(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                 uint32_t levels, Array<uint8_t>* out) {
  (void)palette;
  EDASSERTMSG(out, "ImgJpeg: no output array");
  if (format != PIXEL_XRGB8888 || levels != 1 || !size.width || !size.height) return 0;
  EDASSERTMSG(mem && mem[0], "ImgJpeg: no image");
  out->SetCount(0);  // whatever fails from here leaves no bytes behind
  if (s_state == EncoderState::NotOpened) {
    s_state = HostJpegOpen() ? EncoderState::Open : EncoderState::Failed;
    if (!s_exitHandlerSet) {
      s_exitHandlerSet = true;
      atexit(CloseAtExit);
    }
  }
  if (s_state != EncoderState::Open) return 0;
  const HostJpegSink sink{out, AppendToArray};
  const uint64_t stride = uint64_t(size.width) * 4;
  if (stride > UINT32_MAX || !HostJpegEncode(mem[0], size.width, size.height, uint32_t(stride), kQuality, sink)) {
    out->SetCount(0);  // never a partial file
    return 0;
  }
  return 1;
}

void ImgJpegTestReset() {
  if (s_state == EncoderState::Open) HostJpegClose();
  s_state = EncoderState::NotOpened;
}
