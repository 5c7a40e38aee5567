include(GenerateExportHeader)

# Build speed. Every library precompiles the heavy, stable standard and Qt headers once, and its test
# executable reuses that precompiled header; every target is a unity build (a few source files
# compiled as one translation unit: the headers and the template code they instantiate are compiled
# once per batch instead of once per file, which halves the compile time of a batch). Both stay on
# by default; LUMBRA_UNITY_BUILD=OFF or LUMBRA_PRECOMPILED_HEADERS=OFF in a build tree of your own
# switches them off (e.g. to chase a unity clash or an include a file forgot, which the precompiled
# header would hide).
option(LUMBRA_PRECOMPILED_HEADERS "Precompile the standard and Qt headers per library" ON)
option(LUMBRA_UNITY_BUILD "Compile libraries, programs and tests as unity builds" ON)
set(LUMBRA_UNITY_BATCH_SIZE 4 CACHE STRING "Source files per unity translation unit")
if(LUMBRA_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${LUMBRA_UNITY_BATCH_SIZE})
  # A unity batch includes its .cpp files, so GCC takes a class in one of them that holds a type of
  # the file's anonymous namespace for a header's class with a member of internal linkage and warns;
  # compiled one by one, as written, those files are correct.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

# How CTest runs a test executable. By default as one CTest test, all its tests in one process: each
# test still gets a fresh temporary HOME (platform/testsupport), and starting a sanitizer build of a
# program that loads Qt costs about a second, which one process per test paid some 1,500 times (most
# of the suites' time). LUMBRA_TEST_EACH_ALONE=ON registers every test on its own, in a process of
# its own, as before (to find a test that depends on what an earlier one left behind).
option(LUMBRA_TEST_EACH_ALONE "Run every test in a process of its own under CTest" OFF)

# What every library precompiles: the standard headers most files use and QtCore's core types.
set(LUMBRA_PCH_CORE
  <algorithm> <atomic> <chrono> <cstdint> <functional> <map> <memory> <mutex> <optional> <string>
  <string_view> <thread> <unordered_map> <utility> <vector>
  <QByteArray> <QObject> <QString>)
# Added for libraries and tests that link QtWidgets.
set(LUMBRA_PCH_WIDGETS <QApplication> <QEvent> <QImage> <QPainter> <QPointer> <QWidget>)
# Added for test executables that compile their own (their libraries have none to lend).
set(LUMBRA_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# True in <out> when <target> links QtWidgets directly or through a library of ours that does.
function(_lumbra_links_widgets out)
  set(_widgets FALSE)
  foreach(_lib ${ARGN})
    if(_lib STREQUAL "Qt6::Widgets" OR _lib STREQUAL "Qt::Widgets")
      set(_widgets TRUE)
    elseif(TARGET ${_lib})
      get_target_property(_w ${_lib} LUMBRA_LINKS_WIDGETS)
      if(_w)
        set(_widgets TRUE)
      endif()
    endif()
  endforeach()
  set(${out} ${_widgets} PARENT_SCOPE)
endfunction()

# lumbra_precompile(<target> [WIDGETS] [TEST])
# Gives <target> its own precompiled header (the core set, plus the widget set and the test set when
# asked) and records it, so a test executable that links <target> reuses it instead of compiling its
# own. For libraries made outside lumbra_library (static ones); lumbra_library calls it itself.
function(lumbra_precompile target)
  cmake_parse_arguments(ARG "WIDGETS;TEST" "" "" ${ARGN})
  if(ARG_WIDGETS)
    set_target_properties(${target} PROPERTIES LUMBRA_LINKS_WIDGETS TRUE)
  endif()
  if(NOT LUMBRA_PRECOMPILED_HEADERS)
    return()
  endif()
  set(_headers ${LUMBRA_PCH_CORE})
  if(ARG_WIDGETS)
    list(APPEND _headers ${LUMBRA_PCH_WIDGETS})
  endif()
  if(ARG_TEST)
    list(APPEND _headers ${LUMBRA_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
  set_target_properties(${target} PROPERTIES LUMBRA_PCH TRUE)
endfunction()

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
  _lumbra_links_widgets(_widgets ${ARG_LIBS} ${ARG_PRIVATE_LIBS})
  if(_widgets)
    lumbra_precompile(${target} WIDGETS)
  else()
    lumbra_precompile(${target})
  endif()
endfunction()

# lumbra_test(<target> SOURCES ... LIBS ... [GUI])
# A GoogleTest executable registered with CTest (see LUMBRA_TEST_EACH_ALONE). Every test runs
# offscreen in its own temporary HOME/XDG tree (see platform/testsupport).
#
# The executable reuses the precompiled header of the first library in LIBS that has one, else it
# compiles its own; and it is a unity build, so two of its files must not define the same name at
# file scope (give a file-local helper a name of its own, or put it in a namespace named after the
# file). A file that cannot share a translation unit sets SKIP_UNITY_BUILD_INCLUSION on itself.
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

  if(LUMBRA_PRECOMPILED_HEADERS)
    # GCC takes a precompiled header only when it was built with the same code-generation options,
    # and the libraries' is built position-independent (-fPIC, not an executable's -fPIE).
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
    set(_donor "")
    foreach(_lib ${ARG_LIBS})
      if(NOT _donor AND TARGET ${_lib})
        get_target_property(_has ${_lib} LUMBRA_PCH)
        if(_has)
          set(_donor ${_lib})
        endif()
      endif()
    endforeach()
    if(_donor)
      target_precompile_headers(${target} REUSE_FROM ${_donor})
      # Every macro the header was built with must be defined here too: the library's own, those
      # its private dependencies bring (GIO's -pthread defines _REENTRANT), and the export macro's
      # switch of a shared library (with GCC it expands alike on both sides).
      target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${_donor},COMPILE_DEFINITIONS>)
      target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${_donor},COMPILE_OPTIONS>)
      get_target_property(_type ${_donor} TYPE)
      if(_type STREQUAL "SHARED_LIBRARY")
        get_target_property(_symbol ${_donor} DEFINE_SYMBOL)
        if(NOT _symbol)
          set(_symbol ${_donor}_EXPORTS)
        endif()
        target_compile_definitions(${target} PRIVATE ${_symbol})
      endif()
    else()
      _lumbra_links_widgets(_widgets ${ARG_LIBS})
      if(_widgets OR ARG_GUI)
        lumbra_precompile(${target} WIDGETS TEST)
      else()
        lumbra_precompile(${target} TEST)
      endif()
    endif()
  endif()
  # A discovered test takes one environment variable only (a list would be split into properties
  # of their own): the sanitizers' settings are compiled into the test main instead.
  if(LUMBRA_TEST_EACH_ALONE)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 TIMEOUT 120)
  else()
    # --gtest_brief prints only the failures, so the output CTest keeps of a failed run is theirs.
    add_test(NAME ${target} COMMAND $<TARGET_FILE:${target}> --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1200)
  endif()
endfunction()

# lumbra_test_shards(<target> <count>)
# Runs the suite of <target> as <count> CTest entries, each a share of its tests (GoogleTest's
# sharding: <target> keeps the first share, <target>_shard<i> run the others), so that `ctest -j`
# runs the shares side by side: for a suite that takes several times as long as the others, which
# alone would keep the last core busy long after the rest have ended.
function(lumbra_test_shards target count)
  if(NOT TARGET ${target} OR LUMBRA_TEST_EACH_ALONE)
    return()
  endif()
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=0")
  math(EXPR _last "${count} - 1")
  foreach(_i RANGE 1 ${_last})
    add_test(NAME ${target}_shard${_i} COMMAND $<TARGET_FILE:${target}> --gtest_brief=1)
    set_tests_properties(${target}_shard${_i} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${_i}"
      TIMEOUT 1200)
  endforeach()
endfunction()

# lumbra_test_again(<name> <target> FILTER <gtest filter> ENVIRONMENT <VAR=value>...)
# Runs the tests of <target> that match the filter once more, in one process, as the CTest entry
# <name>, with the extra environment (e.g. without a system service the code must do without).
function(lumbra_test_again name target)
  if(NOT TARGET ${target})
    return()
  endif()
  cmake_parse_arguments(ARG "" "FILTER" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${ARG_ENVIRONMENT}
            $<TARGET_FILE:${target}> --gtest_filter=${ARG_FILTER})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
endfunction()
