# The loopback servers (tests/support/loopback) as their own library, and the
# program that runs them (tools/loopback). Tests, benchmarks and fuzz targets
# link the library; the game program never does.
if(NOT TARGET XqLoopback)
  file(GLOB xq_loopback_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/loopback/*.cpp)
  # The ThreadSanitizer build's concurrency tests run the file server and the
  # listener only (see content.cmake); a concurrency test that needs more
  # adds its file here.
  if(XQ_TEST_SET STREQUAL "concurrency")
    set(xq_loopback_srcs "")
    foreach(file LoopbackFileServer LoopbackListener LoopbackMsgServer LoopbackProbe)
      list(APPEND xq_loopback_srcs ${CMAKE_SOURCE_DIR}/tests/support/loopback/${file}.cpp)
    endforeach()
  endif()
  add_library(XqLoopback STATIC ${xq_loopback_srcs})
  target_include_directories(XqLoopback PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  # Our libraries come whole with whoever links this one (tests, benchmarks,
  # the tool): linking them here too would define their symbols twice.
  # The file server serves content folders made by the content builder.
  target_link_libraries(XqLoopback PUBLIC XqContent Threads::Threads)
  # Test support: UBSan stays on the program's code (see content.cmake).
  if(XQ_SANITIZE MATCHES "undefined")
    target_compile_options(XqLoopback PRIVATE -fno-sanitize=undefined)
  endif()
  # The common standard headers parsed once for the library, not per file.
  xq_source_pch(XqLoopback)
  # The authentication server packs with the side-1 view of the client's
  # table, generated with the connection layer's library.
  target_include_directories(XqLoopback PUBLIC ${CMAKE_BINARY_DIR}/gen/proto)
  add_dependencies(XqLoopback XqNet)
  # The servers decrypt the client's enciphered credentials with the private key.
  find_package(OpenSSL REQUIRED)
  target_link_libraries(XqLoopback PUBLIC OpenSSL::Crypto)

  if(NOT XQ_TEST_SET STREQUAL "concurrency")
    file(GLOB xq_loopback_tool_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/loopback/*.cpp)
    add_executable(XqLoopbackServer ${xq_loopback_tool_srcs})
    target_link_libraries(XqLoopbackServer PRIVATE XqLoopback)
    xq_link_whole(XqLoopbackServer)
  endif()
endif()

# The file server from outside: a Python client fetches a content folder's
# files from the program and checks them with zlib's CRC-32 and the
# compressed stream model.
if(XQ_TESTS AND XQ_TEST_SET STREQUAL "all")
  add_test(NAME loopback-file-server WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} COMMAND sh -c
    "set -e; d=$(mktemp -d); trap 'rm -rf \"$d\"' EXIT; \
     $<TARGET_FILE:XqContentTool> folder \"$d/srv\" 12 379775; \
     ${Python3_EXECUTABLE} tests/support/file_server_client.py $<TARGET_FILE:XqLoopbackServer> \"$d/srv\"")
  set_tests_properties(loopback-file-server PROPERTIES LABELS tools TIMEOUT 300)

  # The session of entering a map by hand: the program takes the three
  # scripts, one per server, and listens until it is stopped.
  add_test(NAME loopback-session-scripts WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} COMMAND sh -c
    "set -e; d=$(mktemp -d); trap 'rm -rf \"$d\"' EXIT; s=tests/support/loopback/scripts; \
     $<TARGET_FILE:XqLoopbackServer> --auth-script=$s/auth.txt auth=127.0.0.2:0 \
       --game-script=$s/game1.txt game=127.0.0.3:0 --game-script=$s/game2.txt game=127.0.0.4:0 \
       > \"$d/out\" & pid=$!; \
     for i in $(seq 300); do grep -q '^ready$' \"$d/out\" && break; sleep 0.1; done; \
     kill $pid; wait $pid; grep -q '^ready$' \"$d/out\"; test $(grep -c '^game 127.0.0.[34]:' \"$d/out\") = 2")
  set_tests_properties(loopback-session-scripts PROPERTIES LABELS tools TIMEOUT 60)

  # scripts/run-loopback with a fake program in place of Xq, on this build's
  # servers and content tool: the servers up while it runs and gone after it,
  # the demo map and both UI sets in the run's content folder.
  add_test(NAME run-loopback-script WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} COMMAND bash
    tests/support/loopback/run_loopback_test.sh $<TARGET_FILE_DIR:XqLoopbackServer>)
  set_tests_properties(run-loopback-script PROPERTIES LABELS tools TIMEOUT 300)

  # The program itself on make run's road, without a display: signed in from
  # the command line, its character plays, the demo map loads, W walks, back to
  # the select screen with the level kept, Enter plays again, the window's
  # close ends it with status 0 (driven through XQ_INPUT).
  add_test(NAME program-road WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} COMMAND bash
    tests/support/loopback/program_road_test.sh $<TARGET_FILE_DIR:XqLoopbackServer>)
  set_tests_properties(program-road PROPERTIES LABELS tools TIMEOUT 600)
endif()
