// The reader order and the writer table, and the raw writer.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgFileInternal.h"

namespace {

// The layout kind does not matter here: a cube map or volume reads as one
// chain of levels from the start of its data.
bool DdsReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels) {
  uint32_t kind;
  return ImgDdsRead(data, bytes, format, size, levels, &kind);
}

// Earlier readers win: a file that passes two checks is read by the first.
constexpr ImgFileReader kReaders[] = {
    {"atex", ImgAtexReadHeader, ImgAtexDecodeStream},
    {"dds", DdsReadHeader, ImgDdsDecodeSurface},
    {"bmp", ImgBmpReadHeader, ImgBmpDecode},
    {"dcx", ImgDcxReadHeader, ImgDcxDecode},
    {"pcx", ImgPcxReadHeader, ImgPcxDecode},
    {"psd", ImgPsdReadHeader, ImgPsdDecode},
    {"tga", ImgTgaReadHeader, ImgTgaDecode},
};

// Extensions must be in lower case, since SameExtension folds only the caller's text. They are all
// different, so the order has no effect.
constexpr ImgFileWriter kWriters[] = {
    {"atex", ImgAtex}, {"attx", ImgAttx}, {"bmp", ImgBmp}, {"dcx", ImgDcx}, {"dds", ImgDds}, {"jpg", ImgJpeg},
    {"pcx", ImgPcx},   {"psd", ImgPsd},   {"raw", ImgRaw}, {"rle", ImgBmpRle}, {"tga", ImgTga},
};

template <typename Char>
const Char* Extension(const Char* name) {
  EDASSERTMSG(name, "ImgFile: no file name");
  const Char* dot = nullptr;  // the last "." of the file name
  for (const Char* c = name; *c; ++c) {
    // A separator cancels dots seen so far, so a dot in a folder name is not taken for an
    // extension: "dir.v2/file" has none.
    if (*c == '/' || *c == '\\' || *c == ':') {
      dot = nullptr;
    } else if (*c == '.') {
      dot = c;
    }
  }
  // Points into the caller's string, so it lives only as long as that does. A name without a dot
  // comes back whole, which lets a bare "tga" serve as an extension; a name ending in a dot gives
  // an empty string.
  return dot ? dot + 1 : name;
}

// Equal, ignoring the case of A to Z only.
template <typename Char>
bool SameExtension(const Char* a, const char* lower) {
  for (;; ++a, ++lower) {
    Char c = *a;
    if (c >= 'A' && c <= 'Z') c = Char(c - 'A' + 'a');
    // This test also stops at the shorter string, because its zero differs from the other's
    // letter, so neither is read past its end.
    if (c != Char(uint8_t(*lower))) return false;
    if (!c) return true;
  }
}

template <typename Char>
const ImgFileWriter* FindWriter(const Char* name) {
  const Char* extension = Extension(name);
  for (const ImgFileWriter& w : kWriters) {
    if (SameExtension(extension, w.extension)) return &w;
  }
  return nullptr;
}

}  // namespace

const ImgFileReader* ImgFileFindReader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size,
                                       uint32_t* levels) {
  EDASSERTMSG(format && size && levels, "ImgFile: no place for the answers");
  // Null or empty data skips the readers and gets the same cleared answers as an unknown file.
  if (data && bytes) {
    for (const ImgFileReader& r : kReaders) {
      // A match returns at once with the answers its reader set. After a full miss they are reset
      // below, so nothing from a refused header reaches the caller.
      if (r.readHeader(data, bytes, format, size, levels)) return &r;
    }
  }
  *format = PIXEL_NONE;
  *size = ImgSize{0, 0};
  *levels = 0;
  return nullptr;
}

const char* ImgFileExtension(const char* name) { return Extension(name); }
const wchar* ImgFileExtension(const wchar* name) { return Extension(name); }
const ImgFileWriter* ImgFileFindWriter(const char* nameOrExtension) { return FindWriter(nameOrExtension); }
const ImgFileWriter* ImgFileFindWriter(const wchar* nameOrExtension) { return FindWriter(nameOrExtension); }

// The name only selects the format: no file is opened here, and the bytes go to `out`. An unknown
// extension returns 0 and leaves `out` untouched.
uint32_t ImgFileWrite(const char* nameOrExtension, const void* const* mem, const uint32_t* palette,
                      PixelFormat format, ImgSize size, uint32_t levels, Array<uint8_t>* out) {
  const ImgFileWriter* writer = FindWriter(nameOrExtension);
  return writer ? writer->write(mem, palette, format, size, levels, out) : 0;
}

uint32_t ImgFileWrite(const wchar* nameOrExtension, const void* const* mem, const uint32_t* palette,
                      PixelFormat format, ImgSize size, uint32_t levels, Array<uint8_t>* out) {
  const ImgFileWriter* writer = FindWriter(nameOrExtension);
  return writer ? writer->write(mem, palette, format, size, levels, out) : 0;
}

uint32_t ImgRaw(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out) {
  (void)palette;
  EDASSERTMSG(mem && out, "ImgFile: no image or output array");
  // The output is bare pixels with no header, so there is nowhere to record a palette or further
  // levels, and such images are refused.
  if (levels != 1 || (ImgPixelFormatInfo(format) & IMG_FMT_PALETTE)) return 0;
  EDASSERTMSG(mem[0], "ImgFile: no image");
  // Widened before multiplying, so large sizes do not wrap at 32 bits. Rows are taken as packed:
  // 10 x 10 pixels of 16 bits make 200 bytes.
  const uint64_t bytes = uint64_t(size.width) * size.height * ImgFormatBitsPerPixel(format) / 8;
  if (!ImgFileBegin(out, bytes)) return 0;
  // An empty image succeeds with an empty array and skips the copy.
  if (bytes) memcpy(out->Data(), mem[0], size_t(bytes));
  return 1;
}
