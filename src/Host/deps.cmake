# The host layer's services use the base library.
xq_library_deps(XqBase)
# The crash report names functions through the dynamic symbol table, so every
# program that links the host layer exports its symbols.
target_link_options(${XQ_LIB} INTERFACE -rdynamic)
# Windows and their input on a display (Host/Win).
find_package(PkgConfig REQUIRED)
pkg_check_modules(XQ_SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(${XQ_LIB} PRIVATE PkgConfig::XQ_SDL2)
# A broken X connection is reported to the program instead of ending it (Host/Win).
pkg_check_modules(XQ_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(${XQ_LIB} PRIVATE PkgConfig::XQ_X11)
# Glyphs and text metrics (Host/Font).
find_package(Freetype REQUIRED)
target_link_libraries(${XQ_LIB} PRIVATE Freetype::Freetype)
# The screenshot JPEG encoder (Host/Jpeg), the only user of libjpeg-turbo.
find_package(JPEG REQUIRED)
target_link_libraries(${XQ_LIB} PRIVATE JPEG::JPEG)
# The drawing executor (Host/Gfx): OpenGL through libepoxy, contexts through EGL.
pkg_check_modules(XQ_EPOXY REQUIRED IMPORTED_TARGET epoxy)
target_link_libraries(${XQ_LIB} PRIVATE PkgConfig::XQ_EPOXY)
# The files that include the outside libraries' headers compile alone: those
# headers' names (Window, Status, None, ...) would meet the other files' own
# in a unity batch.
xq_source_alone(Host/Audio/HostAudioOutput.cpp Host/Font/HostFont.cpp Host/Gfx/HostGfxGl.cpp
  Host/Gfx/HostGfxGlDraw.cpp Host/Gfx/HostGfxGlPlain.cpp Host/Gfx/HostGfxGlRepeat.cpp Host/Gfx/HostGfxGlProgram.cpp
  Host/Jpeg/HostJpeg.cpp Host/Win/HostWinDisplay.cpp)
