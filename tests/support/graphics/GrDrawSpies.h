#pragma once
// Two small spies of renderer state for the tests of the code above it:
//   GrFlushSpy    while it lives, runs `onFlush` at every device flush (each
//                 end of a scene), the texture module's own step still run;
//   GrFontAgeSpy  a font of one glyph range, loaded by a measure and then
//                 left unused past the purge age, to see who purges it.
#include "Base/rtl/HandleApi.h"

#include <cstdint>
#include <functional>
#include <string>

class GrFlushSpy {
 public:
  explicit GrFlushSpy(std::function<void()> onFlush);
  ~GrFlushSpy();
  GrFlushSpy(const GrFlushSpy&) = delete;
  GrFlushSpy& operator=(const GrFlushSpy&) = delete;

 private:
  static void Hook(uint32_t deviceId);
  std::function<void()> m_onFlush;
  void (*m_previous)(uint32_t) = nullptr;
};

class GrFontAgeSpy {
 public:
  GrFontAgeSpy();  // the font made and its range loaded
  ~GrFontAgeSpy();
  GrFontAgeSpy(const GrFontAgeSpy&) = delete;
  GrFontAgeSpy& operator=(const GrFontAgeSpy&) = delete;
  // The clock and the fonts' frame time moved past the purge age.
  void Age();
  bool Loaded() const;

 private:
  HandleRec* m_font = nullptr;
  std::string m_path;
};
