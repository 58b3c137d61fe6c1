# The content builder (tests/support/content) as its own library, and the
# program that runs it (tools/content). Tests, benchmarks and tools link the
# library; the game program never does.
if(NOT TARGET XqContent)
  file(GLOB xq_content_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/content/*.cpp)
  # The ThreadSanitizer build's concurrency tests make archives, folders and
  # models only: there the library is those files (the whole builder cost
  # about 100 CPU-seconds of that build's compile). A concurrency test that
  # needs more adds its file here.
  if(XQ_TEST_SET STREQUAL "concurrency")
    set(xq_content_srcs "")
    foreach(file ContentArchive ContentFiles ContentFolder ContentMesh ContentModel
        ContentModelDelivered ContentModelSamples)
      list(APPEND xq_content_srcs ${CMAKE_SOURCE_DIR}/tests/support/content/${file}.cpp)
    endforeach()
  endif()
  add_library(XqContent STATIC ${xq_content_srcs})
  target_include_directories(XqContent PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  # Our libraries come whole with whoever links this one.
  target_link_libraries(XqContent PUBLIC Threads::Threads)
  # The UI's content set names its files by the UI art table (generated with
  # XqUi) and the id plan's blocks (GameDataFixtures.h, with the game data).
  target_include_directories(XqContent PUBLIC ${CMAKE_BINARY_DIR}/gen/ui)
  target_include_directories(XqContent PRIVATE ${XQ_GAMEDATA_DIR})
  add_dependencies(XqContent XqUiArtGen XqGameDataGen)
  # Test support, like the test files: UBSan checks the program's code, not
  # the builders' (it was about 40% of their compile). The optimiser stays on,
  # since tests forge large terrains and models with them.
  if(XQ_SANITIZE MATCHES "undefined")
    target_compile_options(XqContent PRIVATE -fno-sanitize=undefined)
  endif()
  # The common standard headers parsed once for the library, not per file.
  xq_source_pch(XqContent)

  # The tool takes the whole builder: not in the ThreadSanitizer build.
  if(NOT XQ_TEST_SET STREQUAL "concurrency")
    file(GLOB xq_content_tool_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/content/*.cpp)
    # The material-image builder writes the skill icon's materials (skimage).
    add_executable(XqContentTool ${xq_content_tool_srcs} ${CMAKE_SOURCE_DIR}/tests/support/graphics/AmatBuilder.cpp)
    # The in-memory archive layer expands the demo map once to stamp its path checksum.
    include(${CMAKE_SOURCE_DIR}/tests/support/fakes/fakes.cmake)
    target_link_libraries(XqContentTool PRIVATE XqContent XqTestFakes)
    xq_link_whole(XqContentTool)
  endif()
endif()

# The program end to end: a server folder, a client archive made from it
# (read back by the independent archive reader) and a disc.
if(XQ_TESTS AND XQ_TEST_SET STREQUAL "all")
  set(xq_tool $<TARGET_FILE:XqContentTool>)
  add_test(NAME content-tool WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} COMMAND sh -c
    "set -e; d=$(mktemp -d); trap 'rm -rf \"$d\"' EXIT; \
     ${xq_tool} folder \"$d/srv\" 8 379775; ${xq_tool} list \"$d/srv\" | grep -q '^file 379775 4102 current'; \
     ${xq_tool} archive \"$d/a.dat\" \"$d/srv\"; \
     ${Python3_EXECUTABLE} tests/support/archive_model.py dump \"$d/a.dat\" > \"$d/listing\"; \
     grep -q '^id 4102 4102 379775$' \"$d/listing\"; grep -q '^id 2147503649 2147503648 2147503649$' \"$d/listing\"; \
     ${xq_tool} disc \"$d/disc/data\" 2 3; test -f \"$d/disc/data/Xq2.dat\"; test -f \"$d/disc/CDROM.ini\"; \
     ${xq_tool} map \"$d/map\" 185 2; ${xq_tool} list \"$d/map\" | grep -q '^file 249856 249856 current .* deps 251904 '")
  set_tests_properties(content-tool PROPERTIES LABELS tools TIMEOUT 120)
endif()
