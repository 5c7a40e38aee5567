include(GenerateExportHeader)

# lumbra_library(<target> <EXPORT_MACRO_BASE> SOURCES ... LIBS ...)
# A shared library with hidden visibility and an export header "<target>_export.h" whose macro is
# <BASE>_EXPORT (e.g. PLATFORM_CORE_EXPORT), so the exported surface is explicit.
function(lumbra_library target base)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  generate_export_header(${target} BASE_NAME ${base}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/export/${target}_export.h)
  # Includes are written from the repository root: #include "platform/core/Date.h".
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR}
    ${CMAKE_CURRENT_BINARY_DIR}/export)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# lumbra_test(<target> SOURCES ... LIBS ... [GUI])
# A GoogleTest executable registered with CTest test by test. Every test runs offscreen in its own
# temporary HOME/XDG tree (see platform/testsupport).
function(lumbra_test target)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE platform_testsupport_gui ${ARG_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${target} PRIVATE platform_testsupport ${ARG_LIBS} GTest::gtest GTest::gmock)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1"
               TIMEOUT 120)
endfunction()
