# The store's test kit (support/store), with GoogleTest, on the UI kit's
# fixture: a store host frame owning a cart and recording the store's
# broadcasts and its children's notifications (StoreKit.h).
include_guard(GLOBAL)
if(TARGET GTest::gtest)
  file(GLOB xq_store_kit CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/store/*.cpp)
  add_library(XqStoreKit STATIC ${xq_store_kit})
  target_include_directories(XqStoreKit PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  # The payment's block deciphered as the loopback server does.
  if(NOT TARGET XqLoopback)
    include(${CMAKE_SOURCE_DIR}/tests/support/loopback/loopback.cmake)
  endif()
  target_link_libraries(XqStoreKit PUBLIC GTest::gtest XqLoopback)
  xq_test_target_options(XqStoreKit)
endif()
