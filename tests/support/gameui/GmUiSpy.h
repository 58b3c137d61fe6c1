#pragma once
// The game-UI kit's spies (no GoogleTest: fuzz targets link them too).
//   GmTextSpy(text)     an encoded string as "id{params}": numbers as
//                       "n:value", literal text as n:"text", nested strings
//                       as n:id{...}; joined strings with "+", literal
//                       segments as "text"; no string file is read.
//   GmPosIn, GmSizeOf   a frame's position in its parent and its size.
//   GmFrameSpy          a frame's child tree as stable text, one line a
//                       frame: child id, name, procedures, style, layer,
//                       shown, opacity, root rectangle, models per layer.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <map>
#include <string>

std::string GmTextSpy(const wchar* text);

// A frame's outer position in its parent's client area, and its size.
inline Vec2 GmPosIn(FrId frame) {
  Vec2 pos{0, 0};
  FrGetGeometry(frame, &pos, nullptr, nullptr, nullptr);
  return pos;
}
inline Vec2 GmSizeOf(FrId frame) {
  Vec2 size{0, 0};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  return size;
}

class GmFrameSpy {
 public:
  // Every name of the windows seam is known from the start.
  GmFrameSpy();
  // Names the spy prints for a procedure and a frame name.
  void NameProc(FrProc proc, const std::string& name) { procs_[proc] = name; }
  void NameFrame(const std::u16string& name);
  // The frame and everything under it, children in creation order, each
  // line indented two spaces a level. Values a test cannot steer (frame ids,
  // model handles) are left out: the same tree prints the same text.
  std::string Tree(FrId frame) const;
  // One frame's line, without indentation and children.
  std::string Line(FrId frame) const;

 private:
  void Walk(FrId frame, int depth, std::string* out) const;
  std::map<FrProc, std::string> procs_;
  std::map<uint32_t, std::string> names_;  // by the framework's name hash
};
