# tavrin_add_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per subsystem; its folder is the include root for "<subsystem>/Header.h".
# What it may link and include is HACKING.md's floor table, which tests/core/IncludeLayers.cmake
# enforces.
function(tavrin_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavrin_add_library(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# tavrin_test_labels(<var>): the CTest labels of the tests/ folder being configured: its path
# with "_" for "/" (tests/learn/ui: learn_ui), and the names of the folders it lies in (learn), so
# that `ctest -L learn_ui` runs one folder and `ctest -L learn` all of Learn.
function(tavrin_test_labels var)
  file(RELATIVE_PATH _folder "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(_folder STREQUAL "" OR _folder MATCHES "^\\.\\.")
    message(FATAL_ERROR "tavrin_test_labels: ${CMAKE_CURRENT_SOURCE_DIR} is not a folder of tests/")
  endif()
  string(REPLACE "/" "_" _labels "${_folder}")
  get_filename_component(_parent "${_folder}" DIRECTORY)
  while(_parent)
    get_filename_component(_name "${_parent}" NAME)
    list(APPEND _labels "${_name}")
    get_filename_component(_parent "${_parent}" DIRECTORY)
  endwhile()
  set(${var} ${_labels} PARENT_SCOPE)
endfunction()

# tavrin_add_test(<target> SOURCES ... [LIBS ...] [GUI] [TIMEOUT <s>] [SHARDS <n>])
# One GoogleTest executable per tests/ folder, labelled after the folder (tavrin_test_labels).
# GUI tests get a QApplication on the offscreen platform; the others a QCoreApplication.
#
# Starting a process per test case costs more than most cases (Qt start-up, and far more under the
# sanitizers), so the executable is registered as SHARDS CTest entries (<target>.<i>of<n>), each
# running its share of the cases in one process (GoogleTest's GTEST_TOTAL_SHARDS and
# GTEST_SHARD_INDEX), so that `ctest -j` still spreads one executable over the cores. TIMEOUT is
# per shard. Each shard writes its results to <build>/test-results/<target>.<i>.xml, which
# scripts/test adds up into the number of test cases run.
set(TAVRIN_TEST_SHARDS 4 CACHE STRING "CTest entries (shards) per GoogleTest executable")
set(TAVRIN_TEST_RESULTS_DIR "${CMAKE_BINARY_DIR}/test-results")

function(tavrin_add_test target)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT;SHARDS" "SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavrin_add_test(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS} "
                        "(the labels come from the folder)")
  endif()
  tavrin_test_labels(_labels)
  add_executable(${target} ${ARG_SOURCES})
  if(ARG_GUI)
    set(_main tavrin_test_main_gui)
  else()
    set(_main tavrin_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${_main} GTest::gtest GTest::gmock)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A unity batch includes each test source, so GCC takes a fixture in a file's anonymous
    # namespace for one declared in a header and warns on every TEST_F deriving from it.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS ${TAVRIN_TEST_SHARDS})
  endif()
  math(EXPR _last "${ARG_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    set(_name "${target}.${_n}of${ARG_SHARDS}")
    add_test(NAME ${_name}
             COMMAND ${target} "--gtest_output=xml:${TAVRIN_TEST_RESULTS_DIR}/${target}.${_n}.xml")
    set_tests_properties(${_name} PROPERTIES
      LABELS "${_labels}"
      TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_i}")
  endforeach()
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

# ---------------------------------------------------------------------------------------------
# Precompiled headers.
#
# Every source expands to a hundred thousand lines and more of standard and Qt headers; parsing
# them once per build instead of once per file is most of what a build costs. Each C++ target that
# uses Qt reuses one shared precompiled header, chosen by what the target can include: the
# standard library and Qt Core, plus Qt Gui, plus Qt Widgets, plus GoogleTest for the test
# executables. A target never sees a Qt module it does not link, so the layering still shows in
# what compiles. GCC takes a precompiled header only if it was built with the same code
# generation flags, so libraries (-fPIC) and executables (-fPIE) have their own.
#
# tavrin_apply_precompiled_headers(), called once at the end of the top-level CMakeLists.txt, does
# this for every target of the project, so a new folder needs nothing. A target sets the property
# TAVRIN_NO_PCH to keep out; one with a heavy library of its own may list headers of its own with
# target_precompile_headers() instead.
set(TAVRIN_PCH_HEADERS_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <functional>
  <limits> <memory> <mutex> <optional> <string> <utility> <vector>)
set(TAVRIN_PCH_HEADERS_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QFuture> <QHash>
  <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QObject> <QPointer> <QPromise> <QSet>
  <QString> <QStringList> <QThread> <QTimer> <QTimeZone> <QUrl> <QUuid> <QVariant>)
set(TAVRIN_PCH_HEADERS_GUI
  <QColor> <QFontMetrics> <QImage> <QMouseEvent> <QPainter> <QPainterPath>)
set(TAVRIN_PCH_HEADERS_WIDGETS
  <QApplication> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton> <QScrollArea>
  <QToolButton> <QVBoxLayout> <QWidget>)
set(TAVRIN_PCH_HEADERS_GTEST
  <gtest/gtest.h>)

# The targets defined in `dir` and in its subfolders.
function(_tavrin_targets_under dir out)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _tavrin_targets_under("${_sub}" _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# The targets whose headers `libs` make visible to a compile: the libraries and, through them,
# their public and interface ones (link-only and generator-expression entries left out).
function(_tavrin_usage_closure libs out)
  set(_queue ${libs})
  set(_seen)
  while(_queue)
    list(POP_FRONT _queue _lib)
    if(NOT _lib OR _lib MATCHES "^\\$<" OR NOT TARGET "${_lib}")
      continue()
    endif()
    get_target_property(_aliased "${_lib}" ALIASED_TARGET)
    if(_aliased)
      set(_lib "${_aliased}")
    endif()
    if(_lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen "${_lib}")
    get_target_property(_next "${_lib}" INTERFACE_LINK_LIBRARIES)
    if(_next)
      list(APPEND _queue ${_next})
    endif()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# The compile options those targets pass on (such as -pthread, which defines _REENTRANT): a
# precompiled header is only taken with the same ones.
function(_tavrin_usage_options targets out)
  set(_options)
  foreach(_lib IN LISTS targets)
    get_target_property(_own "${_lib}" INTERFACE_COMPILE_OPTIONS)
    if(_own)
      list(APPEND _options ${_own})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _options)
  list(SORT _options)
  set(${out} ${_options} PARENT_SCOPE)
endfunction()

# The owner of the shared precompiled header for one kind of target: an object library that
# compiles an empty file with it. `options` are compile options the users have beyond what the
# owner's libraries give.
function(_tavrin_pch_owner kind level gtest options out)
  set(_owner "tavrin_pch_${kind}_${level}")
  if(gtest)
    string(APPEND _owner "_gtest")
  endif()
  if(options)
    string(MD5 _hash "${options}")
    string(SUBSTRING "${_hash}" 0 6 _hash)
    string(APPEND _owner "_${_hash}")
  endif()
  if(NOT TARGET ${_owner})
    set(_source "${CMAKE_BINARY_DIR}/pch/${_owner}.cpp")
    if(NOT EXISTS "${_source}")
      file(WRITE "${_source}" "// Compiles the shared precompiled header.\n")
    endif()
    add_library(${_owner} OBJECT "${_source}")
    set_target_properties(${_owner} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    _tavrin_pch_level(${level} ${gtest} _headers _libs)
    target_link_libraries(${_owner} PRIVATE ${_libs})
    target_compile_options(${_owner} PRIVATE ${options})
    if(gtest)
      # GoogleTest's header takes the tests' own value printers from tests/support (see
      # tests/support/CMakeLists.txt); compiled without them, the header would hide them.
      get_target_property(_support_includes tavrin_test_support INTERFACE_INCLUDE_DIRECTORIES)
      target_include_directories(${_owner} PRIVATE ${_support_includes})
    endif()
    target_precompile_headers(${_owner} PRIVATE ${_headers})
    if(kind STREQUAL "exe")
      # Compiled as the executables are.
      set_target_properties(${_owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${_owner} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
  endif()
  set(${out} ${_owner} PARENT_SCOPE)
endfunction()

# The headers and libraries of one level.
function(_tavrin_pch_level level gtest headers_out libs_out)
  set(_headers ${TAVRIN_PCH_HEADERS_STD} ${TAVRIN_PCH_HEADERS_CORE})
  set(_libs Qt6::Core)
  if(level STREQUAL "gui" OR level STREQUAL "widgets")
    list(APPEND _headers ${TAVRIN_PCH_HEADERS_GUI})
    list(APPEND _libs Qt6::Gui)
  endif()
  if(level STREQUAL "widgets")
    list(APPEND _headers ${TAVRIN_PCH_HEADERS_WIDGETS})
    list(APPEND _libs Qt6::Widgets)
  endif()
  if(gtest)
    list(APPEND _headers ${TAVRIN_PCH_HEADERS_GTEST})
    list(APPEND _libs GTest::gtest)
  endif()
  set(${headers_out} ${_headers} PARENT_SCOPE)
  set(${libs_out} ${_libs} PARENT_SCOPE)
endfunction()

function(tavrin_apply_precompiled_headers)
  if(NOT TAVRIN_PCH)
    return()
  endif()
  # First pass: the kind of header each target needs, and how many sources would use each kind.
  _tavrin_targets_under("${CMAKE_SOURCE_DIR}" _targets)
  set(_users)
  set(_keys)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(_imported ${_target} IMPORTED)
    get_target_property(_skip ${_target} TAVRIN_NO_PCH)
    get_target_property(_own ${_target} PRECOMPILE_HEADERS)
    get_target_property(_reuse ${_target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(_imported OR _skip OR _own OR _reuse)
      continue()
    endif()
    get_target_property(_sources ${_target} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH _sources _count)
    if(_count EQUAL 0)
      continue()
    endif()
    get_target_property(_links ${_target} LINK_LIBRARIES)
    _tavrin_usage_closure("${_links}" _uses)
    if("Qt6::Widgets" IN_LIST _uses)
      set(_level widgets)
    elseif("Qt6::Gui" IN_LIST _uses)
      set(_level gui)
    elseif("Qt6::Core" IN_LIST _uses)
      set(_level core)
    else()
      continue()
    endif()
    set(_kind lib)
    set(_gtest OFF)
    if(_type STREQUAL "EXECUTABLE")
      set(_kind exe)
      if("GTest::gtest" IN_LIST _uses)
        set(_gtest ON)
      endif()
    endif()
    _tavrin_pch_level(${_level} ${_gtest} _unused _base_libs)
    _tavrin_usage_closure("${_base_libs}" _base_uses)
    _tavrin_usage_options("${_uses}" _options)
    _tavrin_usage_options("${_base_uses}" _base_options)
    if(_base_options)
      list(REMOVE_ITEM _options ${_base_options})
    endif()
    # A key naming the header: kind, level, GoogleTest, extra options.
    string(REPLACE ";" "|" _options_key "${_options}")
    set(_key "${_kind};${_level};${_gtest};${_options_key}")
    string(MD5 _id "${_key}")
    if(NOT _id IN_LIST _keys)
      list(APPEND _keys ${_id})
      set(_key_${_id} "${_key}")
      set(_sources_${_id} 0)
    endif()
    math(EXPR _sources_${_id} "${_sources_${_id}} + ${_count}")
    list(APPEND _users "${_target}=${_id}")
  endforeach()

  # Second pass: a header is only worth building for a handful of sources.
  foreach(_user IN LISTS _users)
    string(REPLACE "=" ";" _user "${_user}")
    list(GET _user 0 _target)
    list(GET _user 1 _id)
    if(_sources_${_id} LESS 6)
      continue()
    endif()
    list(GET _key_${_id} 0 _kind)
    list(GET _key_${_id} 1 _level)
    list(GET _key_${_id} 2 _gtest)
    list(GET _key_${_id} 3 _options)
    string(REPLACE "|" ";" _options "${_options}")
    _tavrin_pch_owner(${_kind} ${_level} ${_gtest} "${_options}" _owner)
    target_precompile_headers(${_target} REUSE_FROM ${_owner})
    # A source compiled with options of its own (such as the kernels' -fno-math-errno) could
    # not take the shared header.
    get_target_property(_sources ${_target} SOURCES)
    get_target_property(_dir ${_target} SOURCE_DIR)
    foreach(_source IN LISTS _sources)
      if(NOT IS_ABSOLUTE "${_source}")
        set(_source "${_dir}/${_source}")
      endif()
      get_source_file_property(_source_options "${_source}" TARGET_DIRECTORY ${_target} COMPILE_OPTIONS)
      get_source_file_property(_source_definitions "${_source}" TARGET_DIRECTORY ${_target} COMPILE_DEFINITIONS)
      if(_source_options OR _source_definitions)
        set_source_files_properties("${_source}" TARGET_DIRECTORY ${_target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()
