# Reference libraries for differential tests only; the program links none of them.
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_library(XQ_GMP gmp REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE OpenSSL::Crypto ZLIB::ZLIB ${XQ_GMP})

# Until the base library declares the fatal assertion, the heap and the OS calls
# it needs and the layers above fill them, it calls src/Main and src/Platform
# directly, so every suite that links it links them (and, through them, everything).
list(APPEND XQ_TEST_LIBS XqMain)

# One process per test: some tests still depend on running alone (a fresh
# handle pool, for one). Remove this once the suite passes run whole.
set(XQ_TEST_SHARDS 0)
