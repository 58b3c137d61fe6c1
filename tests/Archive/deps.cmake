# The fatal assertion and the heap that every library calls are implemented in
# src/Main (and the test main swaps the assertion's hook), so the suite links
# the start-up driver and, through it, the layers below.
list(APPEND XQ_TEST_LIBS XqMain)
# The archive's fakes: a disk in memory, archive images and the invariant checker.
target_link_libraries(${XQ_TEST} PRIVATE XqTestArchiveFakes)
# The content builder: dependency tables, file kinds, content folders, archives in chosen states.
target_link_libraries(${XQ_TEST} PRIVATE XqContent)
# The loopback file server for its raw-socket tests.
target_link_libraries(${XQ_TEST} PRIVATE XqLoopback)
# zlib writes and reads the golden pictures of the download windows.
find_package(ZLIB REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)
# libsquish: the reference decoder of the dialogs' BC1 blocks (found by hand,
# as in tests/Engine: the package's pkg-config file names a wrong include folder).
find_library(XQ_SQUISH_LIB squish REQUIRED)
find_path(XQ_SQUISH_INCLUDE squish.h REQUIRED)
target_include_directories(${XQ_TEST} PRIVATE ${XQ_SQUISH_INCLUDE})
target_link_libraries(${XQ_TEST} PRIVATE ${XQ_SQUISH_LIB})
# The program's end-to-end tests run the program, the loopback servers and the
# content tool beside the suite.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  add_dependencies(${XQ_TEST} Xq XqLoopbackServer XqContentTool)
endif()

# Compiled alone, outside the unity batches: file-local names that clash with
# a neighbour's.
xq_test_alone(
  Archive/ArchiveFileTest.cpp
  Archive/ArchiveReaderModelTest.cpp
  Archive/DnDriverLoopbackTest.cpp
  Archive/DnErrorDisplayTest.cpp
  Archive/DnSplashLoopbackTest.cpp
  Archive/DnSplashTest.cpp
  Archive/FcClientConcurrencyTest.cpp
  Archive/FcClientTest.cpp
  Archive/FcSrvTest.cpp
  Archive/LoopbackFileServerConcurrencyTest.cpp
  Archive/LoopbackFileServerTest.cpp)
