# Reference libraries for differential tests only; the program links none of them.
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_library(XQ_GMP gmp REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE OpenSSL::Crypto ZLIB::ZLIB ${XQ_GMP})

# The fatal assertion and the heap that every library calls are implemented in
# src/Main (and the test main swaps the assertion's hook), so the suite links
# the start-up driver and, through it, the layers below.
list(APPEND XQ_TEST_LIBS XqMain)

# Compiled alone, outside the unity batches: file-local names that clash with
# a neighbour's.
xq_test_alone(
  Base/rtl/HandleTest.cpp
  Base/rtl/ListTest.cpp
  Base/rtl/ProfileTest.cpp
  Base/rtl/RiffTest.cpp)
