# Reference libraries for differential tests only; the program links none of them.

# Image: stb_image_resize, the reference resampler of the scaling tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XQ_STB REQUIRED IMPORTED_TARGET stb)
target_link_libraries(${XQ_TEST} PRIVATE PkgConfig::XQ_STB)

# The fatal assertion and the heap that every library calls are implemented in
# src/Main (and the test main swaps the assertion's hook), so the suite links
# the start-up driver and, through it, the layers below.
list(APPEND XQ_TEST_LIBS XqMain)

# Path: the stand-in outside path-finding library of the adapter's tests
# (none of them a concurrency test).
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  list(APPEND XQ_TEST_LIBS XqTestPath)
endif()

# Image: libsquish, the reference decoder of the DXT block tests.
# (found by hand: the package's pkg-config file names a wrong include folder)
find_library(XQ_SQUISH_LIB squish REQUIRED)
find_path(XQ_SQUISH_INCLUDE squish.h REQUIRED)
target_include_directories(${XQ_TEST} PRIVATE ${XQ_SQUISH_INCLUDE})
target_link_libraries(${XQ_TEST} PRIVATE ${XQ_SQUISH_LIB})

# MP3 decoder tests: libmp3lame makes the test streams, libmpg123 is the
# reference decoder. Test-only; the program links neither.
find_library(XQ_MP3LAME mp3lame REQUIRED)
find_library(XQ_MPG123 mpg123 REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE ${XQ_MP3LAME} ${XQ_MPG123})

# Graphics: the capture back end and the renderer test fixture (with the
# whole drawing chain, support/chain, for the tests that look at pixels).
# Frames: the frame test kit over that fixture. No concurrency test draws, so
# the ThreadSanitizer build does without both.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  list(APPEND XQ_TEST_LIBS XqTestGraphics XqTestFrame)
endif()

# The shader program tool's program lists and writer (tools/gfxprograms): each
# module's regeneration test compares its checked-in program file with them.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  list(APPEND XQ_TEST_LIBS XqGfxPrograms)
endif()

# Graphics: Eigen 3 (matrix products and inverses), GLM (projection matrices)
# and Boost.Geometry (the ground footprint), header-only references of the
# transform, bound and culling tests. The program links none of them.
find_path(XQ_EIGEN_INCLUDE Eigen/Dense PATH_SUFFIXES eigen3 REQUIRED)
find_path(XQ_GLM_INCLUDE glm/glm.hpp REQUIRED)
find_path(XQ_BOOST_INCLUDE boost/geometry.hpp REQUIRED)
target_include_directories(${XQ_TEST} SYSTEM PRIVATE ${XQ_EIGEN_INCLUDE} ${XQ_GLM_INCLUDE} ${XQ_BOOST_INCLUDE})
# zlib writes and reads the golden picture of the built-in glyphs.
find_package(ZLIB REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)

# Sound: the stand-in music plug-in's builds, loaded by the plug-in tests.
add_dependencies(${XQ_TEST} ${XQ_MUSIC_PLUGIN_TARGETS})
target_compile_definitions(${XQ_TEST} PRIVATE XQ_MUSIC_PLUGIN_DIR="${XQ_MUSIC_PLUGIN_DIR}")

# Sound scripts: the content builder wraps assembled scripts into chunked files.
target_link_libraries(${XQ_TEST} PRIVATE XqContent)
# Models: a downloaded model file comes through the file client from the
# loopback file servers.
target_link_libraries(${XQ_TEST} PRIVATE XqLoopback)
# Files tests keep for people to look at or listen to (the sound end-to-end mix).
target_compile_definitions(${XQ_TEST} PRIVATE XQ_TEST_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/artifacts")

# Compiled alone, outside the unity batches: file-local names that clash with
# a neighbour's.
xq_test_alone(
  Engine/Controls/CtlEditMultiTest.cpp
  Engine/Controls/CtlEditTest.cpp
  Engine/Controls/CtlFrameListTest.cpp
  Engine/Controls/CtlLayoutTest.cpp
  Engine/Controls/CtlListTest.cpp
  Engine/Controls/CtlNamesTest.cpp
  Engine/Controls/CtlScrollTest.cpp
  Engine/Controls/CtlSliderTest.cpp
  Engine/Controls/CtlTextSelectableTest.cpp
  Engine/Direct3D9/Dx9DeviceTest.cpp
  Engine/Direct3D9/Dx9DrawRendererTest.cpp
  Engine/Direct3D9/Dx9DrawTest.cpp
  Engine/Direct3D9/Dx9EnumTest.cpp
  Engine/Direct3D9/Dx9ShaderNumericTest.cpp
  Engine/Frame/FrMouseTest.cpp
  Engine/Frame/ImeInputTest.cpp
  Engine/Graphics/GrDynasetTest.cpp
  Engine/Graphics/GrIdTest.cpp
  Engine/Graphics/GrModelTest.cpp
  Engine/Graphics/GrRenderListTest.cpp
  Engine/Image/ImgBltDxtTest.cpp
  Engine/Image/ImgBltTest.cpp
  Engine/Image/ImgMipTest.cpp
  Engine/Image/ImgPalTest.cpp
  Engine/Image/ImgPsdTest.cpp
  Engine/Image/ImgTgaTest.cpp
  Engine/Map/MapCurrentTest.cpp
  Engine/Map/MapFileTest.cpp
  Engine/Model/MdlClothTest.cpp
  Engine/Model/MdlExpandConcurrencyTest.cpp
  Engine/Model/MdlExpandTest.cpp
  Engine/Model/MdlLoadConcurrencyTest.cpp
  Engine/Model/MdlLoadTest.cpp
  Engine/Path/PathLocateTest.cpp
  Engine/Sound/SndCategoryTest.cpp
  Engine/Sound/SndFModDevConcurrencyTest.cpp
  Engine/Sound/SndFModDevTest.cpp
  Engine/Sound/SndReverbTest.cpp
  Engine/Sound/SndSoundTest.cpp)
