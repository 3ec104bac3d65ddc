# Shared build helpers of the Lumavo tree.

# lumavo_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# GoogleTest cases whose sources are compiled as the object library <name> (so that compile definitions
# and dependencies can still be added to <name>). The tests of one folder that share a set of labels are
# linked into one executable, "<folder>-<labels>", whose cases are registered with CTest one by one.
# Labels: unit, loopback (real sockets on 127.0.0.1), slow, threaded (run under the tsan preset too).
function(lumavo_test name)
  if(NOT LUMAVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  list(REMOVE_DUPLICATES T_LABELS)
  list(SORT T_LABELS)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" folder "${folder}")
  string(REPLACE ";" "-" key "${T_LABELS}")
  set(group "${folder}-${key}")

  # A support file shared by several tests of one group is compiled into the group once.
  get_directory_property(group_sources LUMAVO_TEST_GROUP_SOURCES_${group})
  set(sources)
  foreach(source ${T_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT path IN_LIST group_sources)
      list(APPEND sources ${source})
      set_property(DIRECTORY APPEND PROPERTY LUMAVO_TEST_GROUP_SOURCES_${group} ${path})
    endif()
  endforeach()
  add_library(${name} OBJECT ${sources})
  # Test files keep their fixtures in anonymous namespaces: one unit per file.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  # g++ 12 at -O2 reports std::string concatenations of literals as overflows (GCC bug 105651).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread
                                           -Wno-array-bounds)
  endif()
  _lumavo_test_pch(${name})

  get_directory_property(groups LUMAVO_TEST_GROUPS)
  if(NOT group IN_LIST groups)
    set_property(DIRECTORY APPEND PROPERTY LUMAVO_TEST_GROUPS ${group})
    set_property(DIRECTORY PROPERTY LUMAVO_TEST_GROUP_LABELS_${group} "${T_LABELS}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY LUMAVO_TEST_GROUP_OBJECTS_${group} ${name})
  set_property(DIRECTORY APPEND PROPERTY LUMAVO_TEST_GROUP_LIBS_${group} ${T_LIBS})
  get_directory_property(deferred LUMAVO_TEST_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY LUMAVO_TEST_DEFERRED ON)
    cmake_language(DEFER CALL _lumavo_test_link_groups)
  endif()
endfunction()

# Precompiled GoogleTest and GoogleMock headers, built once and shared by every test object library.
function(_lumavo_test_pch name)
  if(NOT TARGET lumavo_test_pch)
    file(WRITE ${CMAKE_BINARY_DIR}/lumavo_test_pch.cpp "// Carries the shared test headers.\n")
    add_library(lumavo_test_pch OBJECT ${CMAKE_BINARY_DIR}/lumavo_test_pch.cpp)
    set_target_properties(lumavo_test_pch PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(lumavo_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(lumavo_test_pch PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <map> <memory> <mutex> <thread> <atomic>
      <chrono> <functional> <condition_variable> <filesystem> <algorithm>)
    add_custom_target(lumavo_threaded_tests)
    add_custom_target(lumavo_quick_tests)
  endif()
  target_precompile_headers(${name} REUSE_FROM lumavo_test_pch)
endfunction()

# Runs at the end of a folder that declared tests: one executable per label set, linking that set's
# object libraries; `lumavo_threaded_tests` builds every executable the tsan preset runs,
# `lumavo_quick_tests` every executable without the `slow` label.
function(_lumavo_test_link_groups)
  get_directory_property(groups LUMAVO_TEST_GROUPS)
  foreach(group ${groups})
    get_directory_property(labels LUMAVO_TEST_GROUP_LABELS_${group})
    get_directory_property(objects LUMAVO_TEST_GROUP_OBJECTS_${group})
    get_directory_property(libs LUMAVO_TEST_GROUP_LIBS_${group})
    add_executable(${group})
    target_link_libraries(${group} PRIVATE ${objects} ${libs} GTest::gtest GTest::gmock GTest::gtest_main)
    # Programs and libraries a test runs (add_dependencies on its object library) come with the group.
    foreach(object ${objects})
      get_target_property(needs ${object} MANUALLY_ADDED_DEPENDENCIES)
      if(needs)
        add_dependencies(${group} ${needs})
      endif()
    endforeach()
    gtest_discover_tests(${group}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 ENVIRONMENT "LUMAVO_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp")
    # Discovery flattens list-valued properties, so the labels are set by a script that CTest reads
    # after the discovered tests (their names are in <group>_TESTS).
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${group}_labels.cmake)
    file(WRITE ${labels_file}
         "foreach(t IN LISTS ${group}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\")\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
    if("threaded" IN_LIST labels)
      add_dependencies(lumavo_threaded_tests ${group})
    endif()
    if(NOT "slow" IN_LIST labels)
      add_dependencies(lumavo_quick_tests ${group})
      # Per top folder too, e.g. `lumavo_quick_tests_overlay`.
      file(RELATIVE_PATH top ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
      string(REGEX REPLACE "/.*" "" top "${top}")
      if(NOT TARGET lumavo_quick_tests_${top})
        add_custom_target(lumavo_quick_tests_${top})
      endif()
      add_dependencies(lumavo_quick_tests_${top} ${group})
    endif()
  endforeach()
endfunction()

# lumavo_exports(<shared-library-target> <list-file>)
# Exports exactly the names in <list-file> (one per line) through a version script and adds a
# test that compares the library's dynamic symbol table with the list.
function(lumavo_exports target list_file)
  file(STRINGS ${list_file} names REGEX "^[A-Za-z_]")
  set(script "{\n")
  if(names)
    string(APPEND script "  global:\n")
    foreach(n ${names})
      string(APPEND script "    ${n};\n")
    endforeach()
  endif()
  string(APPEND script "  local: *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(WRITE ${map} "${script}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}" "LINKER:--no-undefined")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  if(LUMAVO_TESTS)
    add_test(NAME ${target}.exports
             COMMAND ${CMAKE_SOURCE_DIR}/cmake/check-exports $<TARGET_FILE:${target}> ${list_file})
    set_tests_properties(${target}.exports PROPERTIES LABELS unit)
  endif()
endfunction()

# lumavo_fuzz(<name> SOURCES <files...> LIBS <targets...> [CORPUS <dir>])
# A libFuzzer target, built only when LUMAVO_FUZZ is on (clang preset `fuzz`).
function(lumavo_fuzz name)
  if(NOT LUMAVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY LUMAVO_FUZZERS "${name}|${F_CORPUS}")
  add_dependencies(fuzzers ${name})
endfunction()

# lumavo_bench(<name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark program; built in CI, never timed there.
function(lumavo_bench name)
  if(NOT LUMAVO_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  if(LUMAVO_BENCH_COMPILE_ONLY)
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()
