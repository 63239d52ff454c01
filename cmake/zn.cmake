# zn_library(<name> SOURCES ... [DEPS ...])  -- a static library with include/ as its public headers
function(zn_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_SYSTEM_DEPS})
endfunction()

# zn_test(<name> SOURCES ... DEPS ...)  -- a GoogleTest executable registered with CTest
function(zn_test name)
  if(NOT ZN_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  include(GoogleTest)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()

# zn_fuzzer(<name> SOURCE <file> DEPS ... [SECONDS n])  -- a libFuzzer target run by CTest for a fixed time
function(zn_fuzzer name)
  if(NOT ZN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "SOURCE;SECONDS;CORPUS" "DEPS;ARGS" ${ARGN})
  add_executable(${name} ${A_SOURCE})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT A_SECONDS)
    set(A_SECONDS 20)
  endif()
  set(workdir ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${workdir})
  set(seed "")
  if(A_CORPUS)
    set(seed ${CMAKE_CURRENT_SOURCE_DIR}/${A_CORPUS})
  endif()
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${A_SECONDS} -timeout=10 -rss_limit_mb=2048 ${A_ARGS} ${workdir} ${seed})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# zn_share_tests(<test program>)  -- the program run again with its temporary
# files on a FUSE share (tools/sharefs/on_share.sh): <name>_on_share, one
# workstation without a client cache and a wait per file operation, and
# <name>_on_two_mounts, its forked processes a second workstation with a
# cache of its own; <name>_on_two_mounts_unaligned, the same on a share that
# takes O_DIRECT transfers in whole blocks only. Skipped (exit 77, with a
# message) where FUSE is missing.
function(zn_share_tests name)
  if(NOT ZN_TESTS)
    return()
  endif()
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/core/testsupport/zntest/peer_mount.cpp)
  set(fs none)
  if(TARGET sharefs)
    set(fs $<TARGET_FILE:sharefs>)
    add_dependencies(${name} sharefs)
  endif()
  set(run ${PROJECT_SOURCE_DIR}/tools/sharefs/on_share.sh)
  # each variant runs in shards of the program's tests, one mount a shard,
  # so that ctest runs them side by side
  set(shards 4)
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    set(part "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    set(suffix "_${n}of${shards}")
    add_test(NAME ${name}_on_share${suffix} COMMAND ${run} one ${fs} $<TARGET_FILE:${name}>)
    add_test(NAME ${name}_on_two_mounts${suffix} COMMAND ${run} two ${fs} $<TARGET_FILE:${name}>)
    add_test(NAME ${name}_on_two_mounts_unaligned${suffix} COMMAND ${run} two ${fs} $<TARGET_FILE:${name}>)
    set_tests_properties(${name}_on_share${suffix} ${name}_on_two_mounts${suffix} PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 1200 LABELS share ENVIRONMENT "SHARE_US=20;${part}")
    set_tests_properties(${name}_on_two_mounts_unaligned${suffix} PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 1200 LABELS share ENVIRONMENT "SHARE_US=20;SHARE_ALIGN=512;${part}")
  endforeach()
endfunction()
