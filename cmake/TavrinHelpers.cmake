# tavrin_add_library(<target> [MODE_VIEWS] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per subsystem; its folder is the include root for "<subsystem>/Header.h".
# MODE_VIEWS marks one mode's views, which the include-layer test keeps from linking another's.
function(tavrin_add_library target)
  cmake_parse_arguments(ARG "MODE_VIEWS" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A subsystem with no code yet: an interface target, so that its dependants already link.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# tavrin_add_test(<target> LABEL <label> SOURCES ... [LIBS ...] [GUI])
# One GoogleTest executable per subsystem, registered test by test with CTest and labelled.
# GUI tests get a QApplication on the offscreen platform; the others a QCoreApplication.
function(tavrin_add_test target)
  cmake_parse_arguments(ARG "GUI" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  if(ARG_GUI)
    set(_main tavrin_test_main_gui)
  else()
    set(_main tavrin_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${_main} GTest::gtest GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# tavrin_add_bench(<target> SOURCES ... [LIBS ...])
function(tavrin_add_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tavrin_bench_common)
endfunction()

# tavrin_glob_sources(<var> [dir]): the .cpp and .h files of a subsystem folder and its
# subfolders. New files are picked up at the next build without editing the list; listing the
# headers lets AUTOMOC see a new QObject header at once.
function(tavrin_glob_sources var)
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARGC GREATER 1)
    set(dir "${ARGV1}")
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(SORT _sources)
  set(${var} ${_sources} PARENT_SCOPE)
endfunction()
