# Helpers every module's CMakeLists.txt uses.
#
#   zorvek_module(<name> [DEPS <targets...>] [LINUX_DEPS ...] [WINDOWS_DEPS ...])
#     Builds the static library zorvek_<name> from the folder's *.cpp files (tests excluded),
#     plus posix/*.cpp on Linux or win32/*.cpp on Windows, and a test program <name>_tests from
#     the folder's *_test.cpp files (and posix/*_test.cpp or win32/*_test.cpp) when there are any.
#     Headers are included as "<module>/<file>.hpp" from the repository root.
#
#   zorvek_tests(<name> SOURCES <files...> DEPS <targets...>)
#     A GoogleTest program registered with CTest (discovered case by case on Linux, run whole
#     under Wine on Windows, where discovery would start Wine at build time: see
#     zorvek_wine_test).
#
#   zorvek_wine_test(<name> <program> [ARGS ...] [ENVIRONMENT ...] TIMEOUT <seconds>)
#     A test of the Windows tree running the program target under Wine through
#     cmake/wine_test.sh, inside the Wine session of the fixture `wine_session`.
#
#   ZORVEK_TEST_CODE_OPTIONS
#     What test code is compiled with besides the defaults: -Og outside Debug builds, and line
#     tables only (-g1) where the tree carries debug information, so a failing test's backtrace
#     keeps its lines. Test bodies are most of what the compiler works on and need neither speed
#     nor every local's place; the code they test is in the modules' libraries, built once with
#     the tree's own flags for the programs and the tests alike.

set(ZORVEK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough
    # g++ 12's optimiser reports std::string members of aggregate test tables as maybe
    # uninitialised; the warning has too many false alarms at -O2/-O3 to stop a build.
    -Wno-maybe-uninitialized)
if(ZORVEK_WERROR)
  list(APPEND ZORVEK_WARNINGS -Werror)
endif()

set(ZORVEK_TEST_CODE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Og> $<$<CONFIG:RelWithDebInfo>:-g1>)

function(zorvek_target_defaults target)
  target_compile_options(${target} PRIVATE ${ZORVEK_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

function(zorvek_wine_test name program)
  cmake_parse_arguments(W "" "TIMEOUT" "ARGS;ENVIRONMENT" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine_test.sh $<TARGET_FILE:${program}> ${W_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${W_TIMEOUT} FIXTURES_REQUIRED wine_session)
  if(W_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${W_ENVIRONMENT}")
  endif()
endfunction()

function(zorvek_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  zorvek_target_defaults(${name})
  target_compile_options(${name} PRIVATE ${ZORVEK_TEST_CODE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} zorvek_gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZORVEK_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    ZORVEK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(WIN32)
    zorvek_wine_test(${name} ${name} TIMEOUT 900)
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

function(zorvek_module name)
  cmake_parse_arguments(M "" "" "DEPS;LINUX_DEPS;WINDOWS_DEPS;TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(WIN32)
    set(os_dir win32)
    set(os_deps ${M_WINDOWS_DEPS})
  else()
    set(os_dir posix)
    set(os_deps ${M_LINUX_DEPS})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/${os_dir}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/${os_dir}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  set(lib zorvek_${name})
  if(sources)
    add_library(${lib} STATIC ${sources})
    zorvek_target_defaults(${lib})
    target_link_libraries(${lib} PUBLIC ${M_DEPS} ${os_deps})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} INTERFACE ${M_DEPS} ${os_deps})
  endif()
  if(tests)
    zorvek_tests(${name}_tests SOURCES ${tests} DEPS ${lib} ${M_TEST_DEPS})
  endif()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt (one program or test
# group each), in name order.
function(zorvek_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
