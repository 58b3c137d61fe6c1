# The self-patch chain runs real programs: one small program built as version 1 and as version 2.
foreach(version 1 2)
  add_executable(XqPatchProgram${version} ${CMAKE_SOURCE_DIR}/tests/Platform/Os/OsPatchProgram.cc)
  target_compile_definitions(XqPatchProgram${version} PRIVATE XQ_PATCH_VERSION=${version})
  xq_link_whole(XqPatchProgram${version})
  add_dependencies(${XQ_TEST} XqPatchProgram${version})
  target_compile_definitions(${XQ_TEST} PRIVATE XQ_PATCH_PROGRAM_${version}="$<TARGET_FILE:XqPatchProgram${version}>")
endforeach()

# zlib writes and reads the golden pictures of the window tests.
find_package(ZLIB REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)
