# The fatal assertion and the heap that every library calls are implemented in
# src/Main (and the test main swaps the assertion's hook), so the suite links
# the start-up driver and, through it, the layers below.
list(APPEND XQ_TEST_LIBS XqMain)

# Gfx: zlib reads and writes the golden pictures; the image library's DXT
# block decoder is the reference of the texture format tests.
find_package(ZLIB REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)
# The graphics tests draw through the engine; the concurrency tests (windows
# and the registry) need none of it.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  list(APPEND XQ_TEST_LIBS XqEngine)
endif()

# Compiled alone, outside the unity batches: file-local names that clash with
# a neighbour's.
xq_test_alone(
  Host/Gfx/HostGfxShaderTest.cpp)
