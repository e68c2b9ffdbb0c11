# Precompiled headers. Parsing Qt and GoogleTest headers was most of the cost of every source
# file, so each kind of target reuses one header precompiled by a small host target:
#   core    - libraries and programs (the standard library, Qt Core)
#   widgets - libraries that link Qt Widgets
#   tests   - test programs (GoogleTest, Qt Widgets and Network)
# The compiler takes a header only if the code-generation flags agree (Qt makes everything
# -fPIC) and every macro on the host's command line is defined alike where it is used. So each
# host links the fewest Qt modules its users all share, as each module defines a QT_<MODULE>_LIB
# macro. -Winvalid-pch turns a refused header into a warning; the test build makes it an error.
option(SORVEX_PCH "Use precompiled headers" ON)
set(SORVEX_PCH_DIR ${PROJECT_SOURCE_DIR}/cmake/pch)

# Test code is compiled without optimisation: at -O2 most of a test file's compile time went into
# optimising GoogleTest's expansions, which buys nothing. The code under test keeps its flags.
set(SORVEX_TEST_COMPILE_OPTIONS -O0)

# Qt modules of every test program, so that all of them can take the tests header.
set(SORVEX_TEST_QT_LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Test)

function(sorvex_add_pch_hosts)
  if(NOT SORVEX_PCH)
    return()
  endif()
  set(kinds core widgets)
  if(SORVEX_TESTS)
    list(APPEND kinds tests)
  endif()
  foreach(kind IN LISTS kinds)
    add_library(sorvex_pch_${kind} OBJECT ${SORVEX_PCH_DIR}/host.cpp)
    set_target_properties(sorvex_pch_${kind} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_precompile_headers(sorvex_pch_${kind} PRIVATE ${SORVEX_PCH_DIR}/${kind}.h)
  endforeach()
  target_link_libraries(sorvex_pch_core PRIVATE Qt6::Core)
  target_link_libraries(sorvex_pch_widgets PRIVATE Qt6::Widgets)
  if(SORVEX_TESTS)
    # Without Qt6::Test: it defines QT_TESTCASE_BUILDDIR, which differs from program to program.
    target_link_libraries(sorvex_pch_tests PRIVATE Qt6::Widgets Qt6::Network GTest::gtest)
    target_compile_options(sorvex_pch_tests PRIVATE ${SORVEX_TEST_COMPILE_OPTIONS})
  endif()
endfunction()

# sorvex_use_pch(TARGET KIND): TARGET compiles with the precompiled header of KIND.
function(sorvex_use_pch target kind)
  if(SORVEX_PCH)
    target_precompile_headers(${target} REUSE_FROM sorvex_pch_${kind})
  endif()
endfunction()

# sorvex_moc_if_needed(TARGET SOURCES...): Qt's moc runs for TARGET only if one of its headers
# declares a QObject class; for the others it compiled an empty file. The headers are read when
# CMake configures, which scripts/build.sh does every time; after adding the first Q_OBJECT to a
# library, configure again if you build with ninja directly.
function(sorvex_moc_if_needed target)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "\\.h$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE header)
      file(STRINGS ${header} declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
      if(declarations)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
        return()
      endif()
    endif()
  endforeach()
endfunction()

# sorvex_library(NAME [NO_PCH] SOURCES ... [LIBS ...]): one static library per source folder.
# NO_PCH: for a library whose own flags (a C library's macros) no shared header can match.
function(sorvex_library name)
  cmake_parse_arguments(ARG "NO_PCH" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  sorvex_moc_if_needed(${name} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(Qt6::Widgets IN_LIST ARG_LIBS)
    set(pch widgets)
  else()
    set(pch core)
  endif()
  if(NOT ARG_NO_PCH)
    sorvex_use_pch(${name} ${pch})
  endif()
endfunction()

# sorvex_test(NAME [SECONDS S] SOURCES ... [LIBS ...]): a GoogleTest program registered with
# ctest. SECONDS, about how long the program runs, lets ctest start the long ones first.
function(sorvex_test name)
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main ${SORVEX_TEST_QT_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE SORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${SORVEX_TEST_COMPILE_OPTIONS})
  # The files of a test program compile together (eight at a time): they share most of what they
  # include, and the libraries under test still compile file by file, so a missing include shows.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  sorvex_use_pch(${name} tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  if(ARG_SECONDS)
    set_tests_properties(${name} PROPERTIES COST ${ARG_SECONDS})
  endif()
endfunction()

# sorvex_add_help_pages(TARGET NAME): the help pages of help/NAME, with the style sheet
# help/help.css both programs share beside them, built into TARGET under :/help/NAME. The
# program copies them into its data folder at start (ui::installHelpPages), so it finds them
# wherever it was installed.
function(sorvex_add_help_pages target name)
  file(GLOB pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/help/${name}/*)
  set(style ${PROJECT_SOURCE_DIR}/help/help.css)
  set_source_files_properties(${style} PROPERTIES QT_RESOURCE_ALIAS help.css)
  qt_add_resources(${target} ${name}_help
    PREFIX /help/${name}
    BASE ${PROJECT_SOURCE_DIR}/help/${name}
    FILES ${pages} ${style})
endfunction()
