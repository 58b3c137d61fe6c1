/*
 * Encodes and decodes pictures held as packed RGB rows and compares them pixel by pixel. Writing
 * builds the whole file in memory, with all rows deflated into one IDAT chunk. Reading joins the
 * data of however many IDAT chunks there are, inflates it in one go and undoes the filters from
 * the top row down, because a row may be predicted from the one above it.
 */
#include "support/Png.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// High byte first, as PNG stores its numbers: 258 is appended as 0, 0, 1, 2.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The length counts the data alone but the checksum also covers the type, so `start` is taken
// after the length has been written.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Picks the neighbour nearest to a + b - c, ties going to a, then b. For 10, 20 and 12 the
// estimate is 18, the distances are 8, 2 and 6, and b is returned.
uint8_t Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

}  // namespace

bool PngWrite(const std::string& path, const PngImage& image) {
  std::vector<uint8_t> raw;
  size_t row = size_t(image.width) * 3;
  if (image.rgb.size() < row * image.height) return false;  // rows past the pixels would be read
  for (uint32_t y = 0; y < image.height; ++y) {
    // Each row begins with its filter number; 0 means the bytes follow unchanged.
    raw.push_back(0);
    raw.insert(raw.end(), image.rgb.begin() + ptrdiff_t(y * row), image.rgb.begin() + ptrdiff_t((y + 1) * row));
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return false;
  packed.resize(packedSize);
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  Put32(header, image.width);
  Put32(header, image.height);
  // Depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
  // interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  file.close();  // what is still buffered can fail too
  return bool(file);
}

bool PngRead(const std::string& path, PngImage* image) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (in.size() < 8 || std::memcmp(in.data(), kSignature, 8) != 0) return false;
  std::vector<uint8_t> packed;
  uint32_t width = 0, height = 0, channels = 0;
  // A chunk takes 12 bytes besides its data: length, type and checksum. This condition also keeps
  // the subtraction below from wrapping.
  for (size_t at = 8; at + 12 <= in.size();) {
    uint32_t length = Get32(&in[at]);
    if (length > in.size() - at - 12) return false;
    const uint8_t* type = &in[at + 4];
    const uint8_t* data = &in[at + 8];
    if (std::memcmp(type, "IHDR", 4) == 0) {
      // The length is tested first, so the fields up to data[12] are known to be there.
      if (length != 13 || data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0) return false;
      width = Get32(data);
      height = Get32(data + 4);
      channels = data[9] == 2 ? 3 : 4;
      // With sides of at most 16384, the sizes computed below stay near 1 GiB and fit in 32 bits.
      if (!width || !height || width > 1 << 14 || height > 1 << 14) return false;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      packed.insert(packed.end(), data, data + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  if (!channels) return false;
  size_t stride = size_t(width) * channels;
  // One filter byte per row: 2 x 3 RGB pixels inflate to (6 + 1) * 3 = 21 bytes.
  uLongf rawSize = uLongf((stride + 1) * height);
  std::vector<uint8_t> raw(rawSize);
  if (uncompress(raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK ||
      rawSize != raw.size()) {
    return false;
  }
  std::vector<uint8_t> pixels(stride * height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* src = &raw[y * (stride + 1) + 1];
    uint8_t* cur = &pixels[y * stride];
    const uint8_t* up = y ? cur - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // Left, above and upper left, one whole pixel back; neighbours outside the picture count as
      // 0.
      int a = i >= channels ? cur[i - channels] : 0;
      int b = up ? up[i] : 0;
      int c = up && i >= channels ? up[i - channels] : 0;
      int pred = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2
               : filter == 4 ? Paeth(a, b, c) : -1;
      if (pred < 0) return false;
      // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
      cur[i] = uint8_t(src[i] + pred);
    }
  }
  image->width = width;
  image->height = height;
  image->rgb.resize(size_t(width) * height * 3);
  for (size_t p = 0; p < size_t(width) * height; ++p) {
    std::memcpy(&image->rgb[p * 3], &pixels[p * channels], 3);
  }
  return true;
}

PngImage PngFromBgr(const uint8_t* bgr, uint32_t width, uint32_t height, uint32_t stride) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // `stride` is in bytes and may exceed width * 3 when rows are padded.
      const uint8_t* s = bgr + size_t(y) * stride + size_t(x) * 3;
      uint8_t* d = &image.rgb[(size_t(y) * width + x) * 3];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return image;
}

uint32_t PngCountDifferent(const PngImage& a, const PngImage& b, uint32_t tolerance) {
  // The larger area is returned, so 2 x 3 against 4 x 4 gives 16.
  if (a.width != b.width || a.height != b.height) return std::max(a.width * a.height, b.width * b.height);
  uint32_t count = 0;
  for (size_t p = 0; p < size_t(a.width) * a.height; ++p) {
    for (int k = 0; k < 3; ++k) {
      if (uint32_t(std::abs(int(a.rgb[p * 3 + k]) - int(b.rgb[p * 3 + k]))) > tolerance) {
        ++count;
        // A pixel counts once, however many of its channels differ.
        break;
      }
    }
  }
  return count;
}

uint32_t PngCompareGolden(const std::string& path, const PngImage& got, uint32_t tolerance) {
  if (const char* update = std::getenv("XQ_UPDATE_GOLDEN"); update && *update == '1') {
    if (!PngWrite(path, got)) return 0xFFFFFFFFu;
  }
  // Read back even after an update, so the file just written is checked too.
  PngImage want;
  if (!PngRead(path, &want)) return 0xFFFFFFFFu;
  const uint32_t different = PngCountDifferent(got, want, tolerance);
  // A picture that differs is kept where XQ_GOLDEN_GOT points (a folder), so
  // that a person can look at what was drawn.
  if (const char* dir = std::getenv("XQ_GOLDEN_GOT"); dir && *dir && different) {
    // Only the file name is kept, so the folder needs no subfolders.
    const size_t slash = path.find_last_of('/');
    PngWrite(std::string(dir) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1)), got);
  }
  return different;
}
