/*
 * Runs shell commands on byte buffers and converts between raw samples and binary PNM pictures.
 * RunTool passes input and output through two temporary files, so a command only has to read
 * standard input and write standard output. ParsePnm turns such output into a picture, MakePpm
 * builds a colour picture to feed in, and ToolsPresent tells beforehand whether the programs can
 * be found.
 */
#include "support/ExternalTool.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

std::string TempPath() {
  // A writable array, because mkstemp replaces the X's in place. The file exists afterwards and is
  // the caller's to remove.
  char name[] = "/tmp/xq-tool-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  close(fd);
  return name;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The next header number of a PNM file, skipping white space and comments.
bool PnmNumber(const std::vector<uint8_t>& b, size_t* at, uint32_t* v) {
  while (*at < b.size() && (isspace(b[*at]) || b[*at] == '#')) {
    if (b[*at] == '#') {
      while (*at < b.size() && b[*at] != '\n') ++*at;
    } else {
      ++*at;
    }
  }
  if (*at >= b.size() || !isdigit(b[*at])) return false;
  uint64_t n = 0;
  while (*at < b.size() && isdigit(b[*at]) && n < 1u << 30) n = n * 10 + (b[(*at)++] - '0');
  *v = uint32_t(n);
  return true;
}

}  // namespace

bool ToolsPresent(const std::vector<std::string>& programs) {
  for (const std::string& p : programs) {
    if (system(("command -v " + p + " >/dev/null 2>&1").c_str()) != 0) return false;
  }
  return true;
}

bool RunTool(const std::string& command, const std::vector<uint8_t>& input, std::vector<uint8_t>* output) {
  const std::string in = TempPath(), out = TempPath();
  bool ok = !in.empty() && !out.empty();
  if (ok) {
    // The stream closes at the end of this block, before the command opens the file.
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    ok = bool(f);
  }
  // The parentheses apply the redirections to the whole command, pipelines included.
  if (ok) ok = system(("(" + command + ") <" + in + " >" + out + " 2>/dev/null").c_str()) == 0;
  if (ok) ok = ReadWhole(out, output);
  // Reached after failures too, so neither file is left behind.
  if (!in.empty()) unlink(in.c_str());
  if (!out.empty()) unlink(out.c_str());
  return ok;
}

bool ParsePnm(const std::vector<uint8_t>& b, PnmPicture* out) {
  if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return false;
  size_t at = 2;
  uint32_t maxval = 0;
  // Filled locally, so a refused picture leaves *out untouched.
  PnmPicture p;
  p.channels = b[1] == '5' ? 1 : 3;
  if (!PnmNumber(b, &at, &p.width) || !PnmNumber(b, &at, &p.height) || !PnmNumber(b, &at, &maxval)) return false;
  if (maxval != 255 || at >= b.size()) return false;
  ++at;  // the one white-space byte before the samples
  const size_t n = size_t(p.width) * p.height * p.channels;
  // Bytes beyond the samples are ignored; too few refuse the picture.
  if (b.size() - at < n) return false;
  p.samples.assign(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + n));
  *out = std::move(p);
  return true;
}

std::vector<uint8_t> MakePpm(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
  const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.insert(out.end(), rgb.begin(), rgb.end());
  return out;
}
