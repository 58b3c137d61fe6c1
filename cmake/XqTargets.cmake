# Build rules shared by every folder. Sources are found by glob, so adding a
# file never means editing a build script. Each folder states in a deps.cmake
# beside its sources what it links: src/<Folder>/deps.cmake names the libraries
# of ours it calls (xq_library_deps) and any outside ones; tests/<Folder>/deps.cmake
# adds what its suite needs beyond the library of the same folder.

set(XQ_LIBS "" CACHE INTERNAL "")
# Files that are compiled only into the program, never into the libraries.
set(XQ_PROGRAM_ONLY ${CMAKE_SOURCE_DIR}/src/Main/ProgramMain.cpp)

# The test files run under the sanitizers but need no optimiser: most of their
# cost is code generation for expanded assertion macros, which -O0 skips. The
# program's own code (the libraries) keeps -O1 with the full sanitizers.
# UBSan's checks stay on the program's code only: in test code they check the
# tests' own arithmetic and assertion macros at a fifth or more of the file's
# compile, while the program's code the tests call stays checked.
# AddressSanitizer stays on: it guards the program's memory when a test hands
# it buffers.
function(xq_test_target_options target)
  target_compile_options(${target} PRIVATE -O0)
  if(XQ_SANITIZE MATCHES "undefined")
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# The headers nearly every test file includes, parsed once per test binary
# instead of once per file: GoogleTest alone is most of a small test file's
# compile. Only outside headers and ones named by include path (<...>), so the
# generated header reads the same in every clone; scripts/ccache-launch lets
# clones share the compiles that use it.
set(XQ_TEST_PCH <gtest/gtest.h> <support/TestAssert.h>
  <algorithm> <cstring> <functional> <memory> <string> <vector>)
# With clang every test binary takes the one header of XqTestPch: their files
# compile with the same options, and the header, never taken from ccache,
# cost each binary about 6 CPU-seconds in every build.
function(xq_test_pch target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${XQ_TEST_PCH})
    return()
  endif()
  if(NOT TARGET XqTestPch)
    set(stub ${CMAKE_BINARY_DIR}/pch/XqTestPch.cpp)
    xq_write_if_changed(${stub} "// Generated: holds the precompiled header of the test binaries.\n")
    add_library(XqTestPch OBJECT ${stub})
    xq_test_target_options(XqTestPch)
    # GoogleTest's headers and tests/ (support/TestAssert.h).
    target_link_libraries(XqTestPch PRIVATE XqTestSupport)
    target_precompile_headers(XqTestPch PRIVATE ${XQ_TEST_PCH})
    target_compile_options(XqTestPch PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  target_precompile_headers(${target} REUSE_FROM XqTestPch)
  # No build time in the header: the compiles that use it depend on its contents only.
  target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()

# The standard headers most of the program's files include, parsed once per
# library instead of once per file: in a sanitizer build the parse of
# <algorithm>, <string> or <atomic> costs as much as the code generation of a
# small file. Outside headers only, so a file reads the same with or without it.
# A library of a few files would spend more on the header than it saves. The
# sanitizer builds (clang) take it; the release build compiles each file on
# its own headers, which keeps a missing include from going unnoticed.
set(XQ_SOURCE_PCH <algorithm> <array> <atomic> <bit> <cerrno> <cmath> <cstdarg> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <limits> <memory> <mutex> <new> <string> <vector>)
function(xq_source_pch target)
  get_target_property(srcs ${target} SOURCES)
  list(LENGTH srcs count)
  if(count LESS 8 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${XQ_SOURCE_PCH})
  target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()

# Writes a generated file only when its text changed, so that what depends on
# it is not rebuilt at every configure.
function(xq_write_if_changed path text)
  set(old "")
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${path} "${text}")
  endif()
endfunction()

# Files compiled a few at a time as one translation unit (a unity build):
# most of a file's compile is the headers every file repeats (GoogleTest, the
# standard library, our own), so a batch of files costs little more than one.
# Each batch is a generated file that includes its members by a path relative
# to the build folder (build/<preset>), so it reads the same in every clone
# and ccache shares it. A file with compile definitions or options of its own,
# or with the source property XQ_NO_UNITY, compiles alone; so does every file
# when the batch size is below 2 (for a debugger, or to find which file of a
# batch a problem comes from).
#   xq_unity(<target> <root folder> <batch size> <grouping>)
# batches the target's files under the root folder (src/ or tests/): files of
# one folder together with grouping "folders" (a new file moves only its
# folder's batches), with "target" all of the target's files in path order.
# Run once the target's sources are final (deps.cmake may set properties).
function(xq_unity target root size grouping)
  if(NOT size GREATER 1)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(alone "")
  set(groups "")
  foreach(src ${srcs})
    get_filename_component(path ${src} ABSOLUTE)
    get_source_file_property(defs ${path} COMPILE_DEFINITIONS)
    get_source_file_property(opts ${path} COMPILE_OPTIONS)
    get_source_file_property(skip ${path} XQ_NO_UNITY)
    if(NOT path MATCHES "^${root}/.*\\.cpp$" OR defs OR opts OR skip)
      list(APPEND alone ${src})
      continue()
    endif()
    if(grouping STREQUAL "folders")
      get_filename_component(dir ${path} DIRECTORY)
      file(RELATIVE_PATH reldir ${root} ${dir})
      string(MAKE_C_IDENTIFIER "${reldir}" key)
    else()
      set(key ${target})
    endif()
    if(NOT key IN_LIST groups)
      list(APPEND groups ${key})
      set(members_${key} "")
    endif()
    list(APPEND members_${key} ${path})
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/unity/${target})
  file(RELATIVE_PATH up ${out} ${CMAKE_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" up "${up}")
  file(RELATIVE_PATH rootName ${CMAKE_SOURCE_DIR} ${root})
  if(rootName STREQUAL "tests")
    set(rootKind test)
    set(sizeVar XQ_TEST_UNITY_BATCH)
  else()
    set(rootKind source)
    set(sizeVar XQ_UNITY_BATCH)
  endif()
  set(head "// Generated by xq_unity (cmake/XqTargets.cmake): files of ${rootName}/ compiled as one unit.
// A redefinition or an ambiguous call in this unit means that two of these
// files define the same file-local name (a static function or constant, a name
// in an anonymous namespace, a macro): give the newer file's a name of its own
// (prefixed by its module), or list the file in xq_${rootKind}_alone(...) in its
// folder's deps.cmake. Configuring with -D${sizeVar}=0 compiles every file alone.
")
  set(batches "")
  foreach(key ${groups})
    list(LENGTH members_${key} count)
    if(count LESS 2)
      list(APPEND alone ${members_${key}})
      continue()
    endif()
    list(SORT members_${key})
    set(n 0)
    set(text "")
    foreach(path ${members_${key}})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
      string(APPEND text "#include \"${up}/${rel}\"\n")
      # A file's own macros end with it, as they would alone.
      file(STRINGS ${path} defines REGEX "^[ \t]*#[ \t]*define[ \t]+[A-Za-z_]")
      foreach(define ${defines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_0-9]+).*" "\\1" macro "${define}")
        string(APPEND text "#undef ${macro}\n")
      endforeach()
      math(EXPR n "${n} + 1")
      math(EXPR full "${n} % ${size}")
      if(full EQUAL 0 OR n EQUAL count)
        math(EXPR index "(${n} - 1) / ${size}")
        set(batch ${out}/${key}_${index}.cpp)
        xq_write_if_changed(${batch} "${head}${text}")
        list(APPEND batches ${batch})
        set(text "")
      endif()
    endforeach()
  endforeach()
  # Batches of an earlier layout would only mislead a reader of the folder.
  file(GLOB stale ${out}/*.cpp)
  if(batches)
    list(REMOVE_ITEM stale ${batches})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${batches})
  # gcc warns of a type with a member from an anonymous namespace unless the
  # type is defined in the main file, which a batch's members are not.
  if(batches AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# In tests/<Folder>/deps.cmake (xq_test_alone, files relative to tests/) or
# src/<Folder>/deps.cmake (xq_source_alone, relative to src/): files that
# compile alone, for file-local names that clash with those of files beside
# them, or code that needs a unit of its own. Rather give a new file's names
# of their own.
function(xq_unity_alone root)
  foreach(file ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${root}/${file})
      message(FATAL_ERROR "${root}/${file}, to compile alone, does not exist")
    endif()
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${root}/${file} PROPERTIES XQ_NO_UNITY ON)
  endforeach()
endfunction()
function(xq_test_alone)
  xq_unity_alone(tests ${ARGN})
endfunction()
function(xq_source_alone)
  xq_unity_alone(src ${ARGN})
endfunction()

# Test files: batches of XQ_TEST_UNITY_BATCH files of one folder of tests/
# (about 40% of compiling them one by one).
set(XQ_TEST_UNITY_BATCH 8 CACHE STRING "Test files per unity batch (0: every file alone)")
function(xq_test_unity target)
  xq_unity(${target} ${CMAKE_SOURCE_DIR}/tests ${XQ_TEST_UNITY_BATCH} folders)
endfunction()

# The program's libraries: batches of XQ_UNITY_BATCH files of one library of
# src/, in every build.
set(XQ_UNITY_BATCH 8 CACHE STRING "Source files of a library of src/ per unity batch (0: every file alone)")

# Links libraries of ours whole: modules register themselves from static
# initialisers that nothing else references. The libraries they depend on
# (xq_library_deps) come along, each once: an archive given whole twice
# defines its symbols twice.
function(xq_link_libraries target scope)
  set(todo ${ARGN})
  set(all "")
  while(todo)
    list(POP_FRONT todo lib)
    get_property(parts GLOBAL PROPERTY XQ_PARTS_${lib})
    if(parts)
      # A folder built in parts stands for all of them.
      list(APPEND todo ${parts})
    elseif(NOT lib IN_LIST all)
      list(APPEND all ${lib})
      get_property(deps GLOBAL PROPERTY XQ_DEPS_${lib})
      # A part calls what its whole folder calls outside it.
      get_property(group GLOBAL PROPERTY XQ_PART_OF_${lib})
      if(group)
        get_property(groupDeps GLOBAL PROPERTY XQ_DEPS_${group})
        list(APPEND deps ${groupDeps})
      endif()
      list(APPEND todo ${deps})
    endif()
  endwhile()
  # The recording agent view defines the names of the real one: never beside it.
  if("XqAvRecorder" IN_LIST all AND "XqAgentView" IN_LIST all)
    message(FATAL_ERROR "${target} links XqAgentView and XqAvRecorder: one agent view, one definition of each name")
  endif()
  if(all)
    string(REPLACE ";" "," joined "${all}")
    target_link_libraries(${target} ${scope} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${joined}>")
  endif()
endfunction()

# In src/<Folder>/deps.cmake: the libraries of ours that this folder calls.
# Whoever links the folder's library gets these too.
macro(xq_library_deps)
  set_property(GLOBAL PROPERTY XQ_DEPS_${XQ_LIB} ${ARGN})
endmacro()

# Top-level folders of src/ built as one library per subfolder (src/Engine/Map
# is XqEngineMap): a binary that needs a few of them, the ThreadSanitizer
# suite above all, compiles those alone. The folder's name (XqEngine) stands
# for every part. In the folder's deps.cmake, xq_library_deps names what every
# part calls outside the folder, and xq_part_deps what one part calls inside
# it (a link of the part without the others fails on a missing one).
set(XQ_PART_FOLDERS Engine Game)
set(XQ_PART_FAMILIES "Windows=Win")
macro(xq_part_deps part)
  set(partDeps "")
  foreach(dep ${ARGN})
    list(APPEND partDeps ${XQ_LIB}${dep})
  endforeach()
  set_property(GLOBAL PROPERTY XQ_DEPS_${XQ_LIB}${part} ${partDeps})
  unset(partDeps)
endmacro()

# Files of src/ that form a library of their own instead of joining their
# top-level folder's, as name=glob (relative to src/); none today.
set(XQ_OWN_LIBRARIES "")

function(xq_source_target lib)
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${lib} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# The parts of a folder in XQ_PART_FOLDERS, which share one precompiled header
# (built by a target of its own, so no part waits for another).
function(xq_add_part_libraries group dir srcs)
  set(parts "")
  set(pch "")
  list(LENGTH srcs count)
  if(count GREATER_EQUAL 8 AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(pch ${group}Pch)
    set(stub ${CMAKE_BINARY_DIR}/pch/${pch}.cpp)
    xq_write_if_changed(${stub} "// Generated: holds the precompiled header of the parts of ${group}.\n")
    add_library(${pch} OBJECT ${stub})
    xq_source_target(${pch})
    target_precompile_headers(${pch} PRIVATE ${XQ_SOURCE_PCH})
    target_compile_options(${pch} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  file(GLOB subs LIST_DIRECTORIES true ${dir}/*)
  # A folder of families (XQ_PART_FAMILIES, folder=prefix) is built one part
  # per family subfolder: src/Game/Windows/Common is XqGameWinCommon.
  set(named "")
  foreach(family ${XQ_PART_FAMILIES})
    string(REPLACE "=" ";" family "${family}")
    list(GET family 0 familyDir)
    list(GET family 1 familyPrefix)
    if(IS_DIRECTORY ${dir}/${familyDir})
      list(REMOVE_ITEM subs ${dir}/${familyDir})
      file(GLOB familySubs LIST_DIRECTORIES true ${dir}/${familyDir}/*)
      foreach(familySub ${familySubs})
        if(IS_DIRECTORY ${familySub})
          get_filename_component(familyName ${familySub} NAME)
          list(APPEND subs ${familySub})
          set(xq_part_name_${familyName} ${familyPrefix}${familyName})
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(sub ${subs})
    if(NOT IS_DIRECTORY ${sub})
      continue()
    endif()
    get_filename_component(subName ${sub} NAME)
    if(DEFINED xq_part_name_${subName} AND NOT sub STREQUAL "${dir}/${subName}")
      set(subName ${xq_part_name_${subName}})
    endif()
    set(partSrcs ${srcs})
    list(FILTER partSrcs INCLUDE REGEX "^${sub}/")
    if(NOT partSrcs)
      continue()
    endif()
    set(part ${group}${subName})
    add_library(${part} STATIC ${partSrcs})
    xq_source_target(${part})
    if(pch)
      target_precompile_headers(${part} REUSE_FROM ${pch})
      target_compile_options(${part} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
    set_property(GLOBAL PROPERTY XQ_PART_OF_${part} ${group})
    list(APPEND parts ${part})
    list(REMOVE_ITEM srcs ${partSrcs})
  endforeach()
  if(srcs)
    message(FATAL_ERROR "${dir} is built in parts, one per subfolder: move ${srcs} into one")
  endif()
  set_property(GLOBAL PROPERTY XQ_PARTS_${group} ${parts})
endfunction()

function(xq_add_source_libraries)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/src/*)
  set(libs "")
  set(own "")
  foreach(entry ${XQ_OWN_LIBRARIES})
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 ownName)
    list(GET parts 1 ownGlob)
    file(GLOB ownSrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${ownGlob})
    if(ownSrcs)
      add_library(${ownName} STATIC ${ownSrcs})
      target_include_directories(${ownName} PUBLIC ${CMAKE_SOURCE_DIR}/src)
      list(APPEND own ${ownSrcs})
      list(APPEND libs ${ownName})
    endif()
  endforeach()
  foreach(dir ${dirs})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(name ${dir} NAME)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(REMOVE_ITEM srcs ${XQ_PROGRAM_ONLY} ${own})
    if(NOT srcs)
      continue()
    endif()
    set(lib Xq${name})
    if(name IN_LIST XQ_PART_FOLDERS)
      xq_add_part_libraries(${lib} ${dir} "${srcs}")
      get_property(parts GLOBAL PROPERTY XQ_PARTS_${lib})
      list(APPEND libs ${parts})
    else()
      add_library(${lib} STATIC ${srcs})
      xq_source_pch(${lib})
      xq_source_target(${lib})
      list(APPEND libs ${lib})
    endif()
    if(EXISTS ${dir}/deps.cmake)
      set(XQ_LIB ${lib})
      include(${dir}/deps.cmake)
    endif()
  endforeach()
  foreach(lib ${libs})
    xq_unity(${lib} ${CMAKE_SOURCE_DIR}/src ${XQ_UNITY_BATCH} target)
  endforeach()
  set(XQ_LIBS ${libs} CACHE INTERNAL "")
endfunction()

find_package(Threads REQUIRED)

# The program and the tools built from all of it take every library.
function(xq_link_whole target)
  xq_link_libraries(${target} PRIVATE ${XQ_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()

# How a suite binary runs under CTest: whole, in one process, shuffled. Every
# test runs once, after any other, so a test that leaks process-wide state
# into the next, or needs a process of its own, fails where it is added; each
# run takes a new order (GoogleTest prints its seed; GTEST_RANDOM_SEED=n
# repeats it), and the sanitizers start once per suite.
function(xq_add_suite_tests exe label)
  # The larger suites start first.
  get_target_property(srcs ${exe} SOURCES)
  list(LENGTH srcs cost)
  add_test(NAME ${label} COMMAND ${exe} --gtest_shuffle WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  # A whole suite under the sanitizers on a busy machine takes many minutes;
  # the limit is there to end a hang.
  set_tests_properties(${label} PROPERTIES LABELS ${label} TIMEOUT 2400 COST ${cost})
endfunction()

# The parts of a folder built in parts that the test files of tests/<folder>
# among srcs test, by subfolder; the whole folder when one lies outside them.
function(xq_tested_parts out folder srcs)
  set(parts "")
  get_property(all GLOBAL PROPERTY XQ_PARTS_Xq${folder})
  foreach(src ${srcs})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests/${folder} ${src})
    if(rel MATCHES "^\\.\\./")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+/" sub "${rel}")
    string(REPLACE "/" "" sub "${sub}")
    if(sub AND "Xq${folder}${sub}" IN_LIST all)
      list(APPEND parts Xq${folder}${sub})
    else()
      set(parts Xq${folder})
      break()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES parts)
  set(${out} ${parts} PARENT_SCOPE)
endfunction()

# One test binary: its sources, the shared support, the library of each test
# folder it draws from, and what those folders' deps.cmake add. With
# TESTED_PARTS, a folder built in parts (XQ_PART_FOLDERS) brings only the
# parts its test files test.
function(xq_add_test_binary exe label)
  cmake_parse_arguments(arg "TESTED_PARTS" "" "FOLDERS;SOURCES" ${ARGN})
  add_executable(${exe} ${arg_SOURCES})
  xq_test_target_options(${exe})
  xq_test_pch(${exe})
  target_link_libraries(${exe} PRIVATE XqTestSupport)
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  # A tests/<Folder>/deps.cmake may append libraries of ours to XQ_TEST_LIBS
  # and link outside ones to XQ_TEST.
  set(XQ_TEST ${exe})
  set(XQ_TEST_LIBS "")
  foreach(folder ${arg_FOLDERS})
    get_property(parts GLOBAL PROPERTY XQ_PARTS_Xq${folder})
    if(parts AND arg_TESTED_PARTS)
      xq_tested_parts(tested ${folder} "${arg_SOURCES}")
      list(APPEND XQ_TEST_LIBS ${tested})
    elseif(TARGET Xq${folder} OR parts)
      list(APPEND XQ_TEST_LIBS Xq${folder})
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${folder}/deps.cmake)
      include(${CMAKE_SOURCE_DIR}/tests/${folder}/deps.cmake)
    endif()
  endforeach()
  xq_link_libraries(${exe} PRIVATE ${XQ_TEST_LIBS})
  xq_test_unity(${exe})
  xq_add_suite_tests(${exe} ${label})
endfunction()

# XQ_TEST_SET "all": one binary per top-level folder of tests/. "concurrency":
# one binary of the *ConcurrencyTest.cpp files of every folder, for the
# ThreadSanitizer pass, which compiles only the parts of the engine they test.
function(xq_add_test_suites)
  find_package(GTest REQUIRED)
  include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)

  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
  set(concurrency "")
  set(concurrencyFolders "")
  foreach(dir ${dirs})
    get_filename_component(name ${dir} NAME)
    if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "support")
      continue()
    endif()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    file(GLOB_RECURSE concurrent CONFIGURE_DEPENDS ${dir}/*ConcurrencyTest.cpp)
    if(concurrent)
      list(APPEND concurrency ${concurrent})
      list(APPEND concurrencyFolders ${name})
    endif()
    if(srcs AND XQ_TEST_SET STREQUAL "all")
      xq_add_test_binary(XqTest${name} ${name} FOLDERS ${name} SOURCES ${srcs})
    endif()
  endforeach()
  if(concurrency AND XQ_TEST_SET STREQUAL "concurrency")
    xq_add_test_binary(XqTestConcurrency Concurrency TESTED_PARTS FOLDERS ${concurrencyFolders} SOURCES ${concurrency})
  endif()
endfunction()

# Compiled into every fuzzer: the assertion that ends with abort(), so that
# libFuzzer saves the input that reached it.
set(XQ_FUZZ_SUPPORT ${CMAKE_SOURCE_DIR}/fuzz/support/FuzzAssert.cpp)

# Fuzz targets that run the world-state clients over the recording agent view
# (tests/support/worldstate): their binaries link it in place of the real view.
set(XQ_FUZZ_WORLD_TARGETS GameSession CiScript VendorSession)

# The libraries of a fuzz target's binary: every library of ours, the world
# targets' with the recording agent view in place of the real one.
function(xq_fuzz_libraries out world)
  set(libs ${XQ_LIBS})
  if(world)
    list(REMOVE_ITEM libs XqAgentView)
    list(APPEND libs XqAvRecorder XqWorldStateKit)
  endif()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# One replay binary for `targets` (files of fuzz/): each target's entry point
# is renamed after the target and picked by name on the command line.
function(xq_fuzz_replay_binary exe world)
  set(targets ${ARGN})
  set(decls "")
  set(rows "")
  foreach(src ${targets})
    get_filename_component(name ${src} NAME_WE)
    set_property(SOURCE ${src} APPEND PROPERTY COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=XqFuzz${name})
    string(APPEND decls "extern \"C\" int XqFuzz${name}(const uint8_t* data, size_t size);\n")
    string(APPEND rows "    {\"${name}\", XqFuzz${name}},\n")
  endforeach()
  set(table ${CMAKE_BINARY_DIR}/${exe}Targets.cpp)
  set(text "// Generated from the files of fuzz/.\n#include \"support/ReplayTargets.h\"\n\n${decls}\nconst XqFuzzTarget kXqFuzzTargets[] = {\n${rows}    {nullptr, nullptr},\n};\n")
  xq_write_if_changed(${table} "${text}")
  add_executable(${exe} ${targets} ${table} ${CMAKE_SOURCE_DIR}/fuzz/support/ReplayMain.cpp)
  # Targets link the fakes of the tests' support rather than compile them in.
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${exe} PRIVATE XqTestFakes)
  xq_test_target_options(${exe})
  # The standard headers, parsed once for all the targets instead of once each
  # (a target's entry point is renamed on its own command line, which the
  # precompiled header allows). A binary of a few targets would spend more on
  # the header than it saves.
  list(LENGTH targets count)
  if(count GREATER_EQUAL 8 AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${exe} PRIVATE ${XQ_SOURCE_PCH})
    target_compile_options(${exe} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  xq_fuzz_libraries(libs ${world})
  xq_link_libraries(${exe} PRIVATE ${libs})
  foreach(src ${targets})
    get_filename_component(name ${src} NAME_WE)
    add_test(NAME fuzz-replay.${name}
      COMMAND ${exe} ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz-replay.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endforeach()
endfunction()

# The seed corpus of every fuzz target runs as a plain regression test: the
# targets over the agent view in one binary, the world targets in another.
function(xq_add_fuzz_replays)
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  include(${CMAKE_SOURCE_DIR}/tests/support/fakes/fakes.cmake)
  include(${CMAKE_SOURCE_DIR}/tests/support/worldstate/worldstate.cmake)
  set(plain "")
  set(world "")
  foreach(src ${targets})
    get_filename_component(name ${src} NAME_WE)
    if(name IN_LIST XQ_FUZZ_WORLD_TARGETS)
      list(APPEND world ${src})
    else()
      list(APPEND plain ${src})
    endif()
  endforeach()
  xq_fuzz_replay_binary(XqFuzzReplay OFF ${plain})
  if(world)
    xq_fuzz_replay_binary(XqFuzzReplayWorld ON ${world})
  endif()

  # The fuzzers' assertion ends with abort(): a probe fuzzer built with it
  # must leave the input that failed its assertion as a crash file.
  set(probe XqFuzzAssertProbe)
  add_executable(${probe} ${CMAKE_SOURCE_DIR}/fuzz/support/FuzzAssertProbe.cpp ${XQ_FUZZ_SUPPORT})
  target_compile_options(${probe} PRIVATE -fsanitize=fuzzer)
  target_link_options(${probe} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${probe} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  xq_link_libraries(${probe} PRIVATE XqMain)
  add_test(NAME fuzz-support.assertion-saves-the-input
    COMMAND ${CMAKE_COMMAND} -DPROBE=$<TARGET_FILE:${probe}> -DWORK=${CMAKE_BINARY_DIR}/fuzz-assert-probe
            -DRUNNER=${CMAKE_SOURCE_DIR}/scripts/run-fuzzers -P ${CMAKE_SOURCE_DIR}/fuzz/support/CheckCrashFile.cmake)
  set_tests_properties(fuzz-support.assertion-saves-the-input PROPERTIES LABELS fuzz TIMEOUT 60)
endfunction()

function(xq_add_fuzzers)
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  include(${CMAKE_SOURCE_DIR}/tests/support/fakes/fakes.cmake)
  include(${CMAKE_SOURCE_DIR}/tests/support/worldstate/worldstate.cmake)
  foreach(src ${targets})
    get_filename_component(name ${src} NAME_WE)
    set(exe fuzz-${name})
    add_executable(${exe} ${src} ${XQ_FUZZ_SUPPORT})
    target_compile_options(${exe} PRIVATE -fsanitize=fuzzer)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    set(world OFF)
    if(name IN_LIST XQ_FUZZ_WORLD_TARGETS)
      set(world ON)
    endif()
    xq_fuzz_libraries(libs ${world})
    xq_link_libraries(${exe} PRIVATE ${libs})
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE XqTestFakes)
  endforeach()
endfunction()
