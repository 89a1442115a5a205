# Compiler flags shared by every target, sanitizers included.
function(quenbry_setup_flags)
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -Wno-missing-field-initializers)
  if(QUENBRY_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endfunction()

# Adds every immediate subdirectory of `dir` that has a CMakeLists.txt, in
# name order, skipping directories already added by a parent.
function(quenbry_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    set(path ${CMAKE_SOURCE_DIR}/${dir}/${child})
    get_property(done GLOBAL PROPERTY QUENBRY_ADDED_${dir}/${child})
    if(IS_DIRECTORY ${path} AND EXISTS ${path}/CMakeLists.txt AND NOT done)
      set_property(GLOBAL PROPERTY QUENBRY_ADDED_${dir}/${child} TRUE)
      add_subdirectory(${path} ${CMAKE_BINARY_DIR}/${dir}/${child})
    endif()
  endforeach()
endfunction()

# quenbry_test(name SOURCES ... LIBS ...): a GoogleTest executable registered
# with CTest, one CTest entry per test case. Each runs with the leak checker's
# suppressions of tests/lsan.supp (libraries' process-lifetime caches).
function(quenbry_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  quenbry_test_precompiled_headers(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
endfunction()

# Speech samples spoken by flite for the speech tests and benchmarks (either
# may be built without the other): one library, defined by whichever comes first.
function(quenbry_spoken_audio_library)
  if(NOT TARGET quenbry_spoken_audio)
    add_library(quenbry_spoken_audio STATIC ${CMAKE_SOURCE_DIR}/tests/speech/SpokenAudio.cpp)
    target_include_directories(quenbry_spoken_audio PUBLIC ${CMAKE_SOURCE_DIR}/tests/speech)
  endif()
endfunction()

# GoogleTest, GoogleMock and nlohmann/json are parsed by every test file: one
# precompiled header, built once and shared by every test executable, takes
# about a fifth off each test file's compile time in the sanitizer build.
function(quenbry_test_precompiled_headers name)
  if(NOT TARGET quenbry_test_pch)
    # An executable, so that it is compiled exactly like the tests that reuse it.
    file(WRITE ${CMAKE_BINARY_DIR}/quenbry_test_pch.cpp "int main() { return 0; }\n")
    add_executable(quenbry_test_pch ${CMAKE_BINARY_DIR}/quenbry_test_pch.cpp)
    target_link_libraries(quenbry_test_pch PRIVATE GTest::gmock nlohmann_json::nlohmann_json)
    target_precompile_headers(quenbry_test_pch PRIVATE
      <gmock/gmock.h> <gtest/gtest.h> <nlohmann/json.hpp>
      <algorithm> <chrono> <functional> <map> <memory> <optional> <string> <vector>)
  endif()
  target_precompile_headers(${name} REUSE_FROM quenbry_test_pch)
  # A test whose libraries add definitions (pkg-config's -D_REENTRANT) cannot
  # use it: the compiler says so and reads the headers as usual.
endfunction()

# The key recorder (a small X client that reports each character it is
# typed) for the X11 keyboard tests and the typing benchmark: defined by
# whichever comes first, built into bin/.
function(quenbry_x11_key_recorder)
  if(NOT TARGET x11_key_recorder)
    pkg_check_modules(QUENBRY_KEY_RECORDER_X11 REQUIRED IMPORTED_TARGET x11)
    add_executable(x11_key_recorder ${CMAKE_SOURCE_DIR}/tests/linux/KeyRecorder.cpp)
    target_link_libraries(x11_key_recorder PRIVATE PkgConfig::QUENBRY_KEY_RECORDER_X11)
  endif()
endfunction()
