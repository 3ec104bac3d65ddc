# Shared build helpers of the Lumavo tree.

# lumavo_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# A GoogleTest executable whose cases are registered with CTest one by one.
# Labels: unit, loopback (real sockets on 127.0.0.1), slow, threaded (run under the tsan preset too).
function(lumavo_test name)
  if(NOT LUMAVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "LUMAVO_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp")
  # Discovery flattens list-valued properties, so the labels are set by a script that CTest reads
  # after the discovered tests (their names are in <name>_TESTS).
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
       "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${T_LABELS}\")\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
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
endfunction()
