# Reference libraries for differential tests only; the program links none of them.

# Image: stb_image_resize, the reference resampler of the scaling tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XQ_STB REQUIRED IMPORTED_TARGET stb)
target_link_libraries(${XQ_TEST} PRIVATE PkgConfig::XQ_STB)
