# zlib writes and reads the golden pictures of the window tests.
find_package(ZLIB REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)
