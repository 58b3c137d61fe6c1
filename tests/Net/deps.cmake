# Reference libraries for differential tests only; the program links none of them.
find_package(OpenSSL REQUIRED)
find_library(XQ_GMP gmp REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE OpenSSL::Crypto ${XQ_GMP})
