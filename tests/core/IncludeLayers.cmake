# Keeps src/ to the floor table of HACKING.md ("The floors"), which this script reads:
#
# - a file may include its own library's headers, a header its floor's row names in backticks,
#   and headers of the folders of the floors its row names in bold; a floor that names itself
#   may include only the folders left of the including one in its own row;
# - besides, a header of another library only when its library links that library (directly or
#   through the libraries it links), and a library links only what its floor may include and
#   includes something of every library it links;
# - every folder with a library has a row, every row's folders have a library, every header a row
#   names exists;
# - the catalog's SQL layer stays private: its internal header only within src/catalog, the
#   SQLite helpers and <sqlite3.h> only there and in the Learn repository's own files.
#
# The link lines of src/**/CMakeLists.txt give the targets and their folders; nothing is listed
# here.
#
#   cmake -DSOURCE_DIR=<checkout> -P IncludeLayers.cmake        checks <checkout>/src
#   cmake -DSELF_TEST_DIR=<empty folder> -P IncludeLayers.cmake  checks a small tree with known faults
cmake_minimum_required(VERSION 3.25)

# The arguments of every call of `command` in `text`, one list entry each, with the call's
# arguments joined by "|" (CMake lists cannot nest).
function(_calls_of text command out)
  set(calls "")
  string(REGEX MATCHALL "(^|[^A-Za-z0-9_])${command}[ \t]*\\([^)]*\\)" found "${text}")
  foreach(call IN LISTS found)
    string(REGEX REPLACE "^.*${command}[ \t]*\\(([^)]*)\\)$" "\\1" arguments "${call}")
    string(STRIP "${arguments}" arguments)
    string(REGEX REPLACE "[ \t\r\n]+" "|" arguments "${arguments}")
    list(APPEND calls "${arguments}")
  endforeach()
  set(${out} "${calls}" PARENT_SCOPE)
endfunction()

# The lines of `file`, one list entry each, numbered as an editor numbers them. A CMake list
# treats "[" and "]" as brackets that keep the ";" between them (and "\\;" as an escaped one), so
# a line with an unmatched "[" or a trailing backslash would join the lines after it; those
# characters are replaced first (none of them matters to an include line's match).
function(_lines_of file out)
  file(READ "${file}" text)
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Reads the targets and link lines of `src_dir`. Sets <prefix>_TARGETS (all target names),
# <prefix>_FOLDERS (folders, relative to src, that define a target), and for each target T
# <prefix>_FOLDER_<T> and <prefix>_LINKS_<T>; for each folder F <prefix>_TARGET_<F>.
function(_read_targets src_dir prefix)
  file(GLOB_RECURSE lists LIST_DIRECTORIES false "${src_dir}/CMakeLists.txt")
  list(SORT lists)
  set(targets "")
  set(folders "")
  set(link_calls "")
  foreach(list_file IN LISTS lists)
    get_filename_component(dir "${list_file}" DIRECTORY)
    file(RELATIVE_PATH folder "${src_dir}" "${dir}")
    file(READ "${list_file}" text)
    # Comments go first, so that a commented-out call counts for nothing.
    string(REGEX REPLACE "#[^\n]*" "" text "${text}")
    _calls_of("${text}" "tavrin_add_library" library_calls)
    _calls_of("${text}" "add_library" plain_calls)
    _calls_of("${text}" "target_link_libraries" tll_calls)
    foreach(call IN LISTS library_calls plain_calls)
      string(REPLACE "|" ";" arguments "${call}")
      list(GET arguments 0 target)
      list(APPEND targets "${target}")
      if(NOT folder STREQUAL "" AND NOT DEFINED _target_of_${folder})
        set(_target_of_${folder} "${target}")
        list(APPEND folders "${folder}")
      endif()
      set(_folder_of_${target} "${folder}")
    endforeach()
    foreach(call IN LISTS library_calls)
      string(REPLACE "|" ";" arguments "${call}")
      list(POP_FRONT arguments target)
      set(in_libs FALSE)
      foreach(argument IN LISTS arguments)
        if(argument MATCHES "^(PUBLIC_LIBS|PRIVATE_LIBS)$")
          set(in_libs TRUE)
        elseif(argument MATCHES "^[A-Z_]+$")
          set(in_libs FALSE)
        elseif(in_libs)
          list(APPEND _links_of_${target} "${argument}")
        endif()
      endforeach()
    endforeach()
    list(APPEND link_calls ${tll_calls})
  endforeach()
  foreach(call IN LISTS link_calls)
    string(REPLACE "|" ";" arguments "${call}")
    list(POP_FRONT arguments target)
    foreach(argument IN LISTS arguments)
      if(NOT argument MATCHES "^(PUBLIC|PRIVATE|INTERFACE|LINK_PUBLIC|LINK_PRIVATE|LINK_INTERFACE_LIBRARIES)$")
        list(APPEND _links_of_${target} "${argument}")
      endif()
    endforeach()
  endforeach()
  set(${prefix}_TARGETS "${targets}" PARENT_SCOPE)
  set(${prefix}_FOLDERS "${folders}" PARENT_SCOPE)
  foreach(target IN LISTS targets)
    set(${prefix}_FOLDER_${target} "${_folder_of_${target}}" PARENT_SCOPE)
    set(${prefix}_LINKS_${target} "${_links_of_${target}}" PARENT_SCOPE)
  endforeach()
  foreach(folder IN LISTS folders)
    set(${prefix}_TARGET_${folder} "${_target_of_${folder}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Reads the floor table of `hacking` (the rows of the table under "## The floors"). Sets
# <prefix>_FLOORS (in table order), <prefix>_TABLE_FOLDERS, <prefix>_TABLE_PROBLEMS, and for
# each floor F <prefix>_ROW_<F> (its folders, in row order), <prefix>_MAY_<F> (the floors it names
# in bold) and <prefix>_HEADERS_<F> (the headers it names); for each folder D <prefix>_FLOOR_<D>.
function(_read_floor_table hacking prefix)
  set(problems "")
  if(NOT EXISTS "${hacking}")
    set(${prefix}_TABLE_PROBLEMS "${hacking} not found" PARENT_SCOPE)
    return()
  endif()
  file(READ "${hacking}" text)
  # Line by line as a CMake list: ';' and brackets would split or join lines.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(in_section FALSE)
  set(rows "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      if(line MATCHES "^## The floors")
        set(in_section TRUE)
      else()
        set(in_section FALSE)
      endif()
    elseif(in_section AND line MATCHES "^\\|" AND NOT line MATCHES "^\\|[-| ]*\\|[ \t]*$")
      list(APPEND rows "${line}")
    endif()
  endforeach()
  list(LENGTH rows count)
  if(count LESS 2)
    set(${prefix}_TABLE_PROBLEMS "HACKING.md: no floor table under \"## The floors\"" PARENT_SCOPE)
    return()
  endif()
  list(POP_FRONT rows)  # the heading row

  set(floors "")
  set(all_folders "")
  foreach(row IN LISTS rows)
    string(REGEX MATCHALL "[^|]+" cells "${row}")
    list(LENGTH cells cell_count)
    if(cell_count LESS 3)
      list(APPEND problems "HACKING.md: the floor table's row \"${row}\" has fewer than three columns")
      continue()
    endif()
    list(GET cells 0 floor)
    list(GET cells 1 folders_cell)
    list(GET cells 2 includes_cell)
    string(STRIP "${floor}" floor)
    list(APPEND floors "${floor}")
    string(REGEX MATCHALL "`[^`]+`" folders "${folders_cell}")
    string(REPLACE "`" "" folders "${folders}")
    set(row_${floor} "${folders}")
    foreach(folder IN LISTS folders)
      set(floor_of_${folder} "${floor}")
      list(APPEND all_folders "${folder}")
    endforeach()
    string(REGEX MATCHALL "\\*\\*[^*]+\\*\\*" named_floors "${includes_cell}")
    string(REPLACE "*" "" named_floors "${named_floors}")
    set(may_${floor} "${named_floors}")
    string(REGEX MATCHALL "`[^`/]+/[^`]+\\.h`" headers "${includes_cell}")
    string(REPLACE "`" "" headers "${headers}")
    set(headers_${floor} "${headers}")
  endforeach()
  foreach(floor IN LISTS floors)
    foreach(named IN LISTS may_${floor})
      if(NOT named IN_LIST floors)
        list(APPEND problems "HACKING.md: the floor table's row ${floor} names ${named}, which is no floor")
      endif()
    endforeach()
  endforeach()

  set(${prefix}_FLOORS "${floors}" PARENT_SCOPE)
  set(${prefix}_TABLE_FOLDERS "${all_folders}" PARENT_SCOPE)
  set(${prefix}_TABLE_PROBLEMS "${problems}" PARENT_SCOPE)
  foreach(floor IN LISTS floors)
    set(${prefix}_ROW_${floor} "${row_${floor}}" PARENT_SCOPE)
    set(${prefix}_MAY_${floor} "${may_${floor}}" PARENT_SCOPE)
    set(${prefix}_HEADERS_${floor} "${headers_${floor}}" PARENT_SCOPE)
  endforeach()
  foreach(folder IN LISTS all_folders)
    set(${prefix}_FLOOR_${folder} "${floor_of_${folder}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The target of the deepest folder with a target that holds `path` (relative to src, a file's
# folder or an include's folder part); empty when none does.
function(_owner path prefix out)
  set(best "")
  set(best_length -1)
  foreach(folder IN LISTS ${prefix}_FOLDERS)
    string(LENGTH "${folder}" length)
    if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER best_length)
      set(best "${${prefix}_TARGET_${folder}}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Empty when the table lets folder `from` use folder `to` (both with a row), else why not.
function(_floor_verdict from to out)
  set(verdict "")
  set(from_floor "${F_FLOOR_${from}}")
  set(to_floor "${F_FLOOR_${to}}")
  if(NOT from STREQUAL to AND NOT from_floor STREQUAL "" AND NOT to_floor STREQUAL "")
    if(NOT to_floor IN_LIST F_MAY_${from_floor})
      if(to_floor STREQUAL from_floor)
        set(verdict "${from} may not include another folder of its floor (${to_floor}: ${to})")
      else()
        set(verdict "${from_floor} (${from}) may not include ${to_floor} (${to})")
      endif()
    elseif(to_floor STREQUAL from_floor)
      list(FIND F_ROW_${from_floor} "${from}" from_index)
      list(FIND F_ROW_${from_floor} "${to}" to_index)
      if(to_index GREATER from_index)
        set(verdict "${from} may include only the ${from_floor} left of it in the floor table, and ${to} is right of it")
      endif()
    endif()
  endif()
  set(${out} "${verdict}" PARENT_SCOPE)
endfunction()

function(check_include_layers src_dir hacking out)
  _read_targets("${src_dir}" L)
  _read_floor_table("${hacking}" F)
  set(problems ${F_TABLE_PROBLEMS})
  if(NOT DEFINED F_FLOORS)
    set(${out} "${problems}" PARENT_SCOPE)
    return()
  endif()

  # The table and the libraries name the same folders; the headers a row names exist.
  foreach(folder IN LISTS L_FOLDERS)
    if(NOT folder IN_LIST F_TABLE_FOLDERS)
      list(APPEND problems "src/${folder} has a library (${L_TARGET_${folder}}) but no row in HACKING.md's floor table")
    endif()
  endforeach()
  foreach(folder IN LISTS F_TABLE_FOLDERS)
    if(NOT folder IN_LIST L_FOLDERS)
      list(APPEND problems "HACKING.md's floor table names ${folder}, but src/${folder} has no library")
    endif()
  endforeach()
  foreach(floor IN LISTS F_FLOORS)
    foreach(header IN LISTS F_HEADERS_${floor})
      if(NOT EXISTS "${src_dir}/${header}")
        list(APPEND problems "HACKING.md's floor table lets ${floor} include ${header}, which does not exist")
      endif()
    endforeach()
  endforeach()

  # Every target's links, followed through the links of the targets it links.
  foreach(target IN LISTS L_TARGETS)
    set(reach "")
    set(queue ${L_LINKS_${target}})
    while(queue)
      list(POP_FRONT queue next)
      if(next IN_LIST L_TARGETS AND NOT next IN_LIST reach)
        list(APPEND reach "${next}")
        list(APPEND queue ${L_LINKS_${next}})
      endif()
    endwhile()
    set(reach_${target} "${reach}")
  endforeach()

  file(GLOB_RECURSE sources LIST_DIRECTORIES false "${src_dir}/*.h" "${src_dir}/*.cpp" "${src_dir}/*.c")
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative "${src_dir}" "${source}")
    get_filename_component(source_folder "${relative}" DIRECTORY)
    get_filename_component(source_name "${relative}" NAME)
    _owner("${source_folder}" L includer)
    set(includer_folder "${L_FOLDER_${includer}}")
    set(includer_floor "${F_FLOOR_${includer_folder}}")
    _lines_of("${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
        set(delimiter "${CMAKE_MATCH_1}")
        set(included "${CMAKE_MATCH_2}")
        set(where "src/${relative}:${number}")

        # The SQL layer stays with the catalog and the Learn repository.
        set(sql_allowed FALSE)
        if(source_folder MATCHES "^catalog(/|$)" OR
           (source_folder STREQUAL "learn/data" AND source_name MATCHES "^LearnRepository"))
          set(sql_allowed TRUE)
        endif()
        if(included STREQUAL "catalog/CatalogStoreInternal.h" AND NOT source_folder MATCHES "^catalog(/|$)")
          list(APPEND problems "${where}: includes \"${included}\", which only the catalog's own sources may include")
        elseif((included STREQUAL "catalog/SQLiteHelpers.h" OR included STREQUAL "sqlite3.h") AND NOT sql_allowed)
          list(APPEND problems "${where}: includes \"${included}\", but only the catalog and the Learn repository talk to SQLite")
        endif()

        if(delimiter STREQUAL "\"" AND included MATCHES "/")
          get_filename_component(included_folder "${included}" DIRECTORY)
          _owner("${included_folder}" L owner)
          if(owner STREQUAL "")
            string(REGEX REPLACE "/.*$" "" top "${included}")
            if(IS_DIRECTORY "${src_dir}/${top}")
              list(APPEND problems "${where}: includes \"${included}\", whose folder belongs to no library target")
            endif()
          elseif(includer STREQUAL "")
            list(APPEND problems "${where}: this folder belongs to no library target, so it may include nothing of \"${included_folder}\"")
          elseif(NOT owner STREQUAL includer)
            list(APPEND included_by_${includer} "${owner}")
            if(NOT includer_floor STREQUAL "" AND included IN_LIST F_HEADERS_${includer_floor})
              # Named in the table: allowed by itself, linked or not (a header of its own).
            else()
              _floor_verdict("${includer_folder}" "${L_FOLDER_${owner}}" verdict)
              if(verdict)
                list(APPEND problems "${where}: includes \"${included}\", but ${verdict}")
              elseif(NOT owner IN_LIST reach_${includer})
                list(APPEND problems "${where}: includes \"${included}\" (${owner}), which ${includer} does not link")
              endif()
            endif()
          endif()
        endif()
      endif()
    endforeach()
  endforeach()

  # The link lines themselves: only what the floor may include, and nothing unused.
  foreach(target IN LISTS L_TARGETS)
    set(folder "${L_FOLDER_${target}}")
    set(floor "${F_FLOOR_${folder}}")
    set(where "src/${folder}/CMakeLists.txt")
    foreach(link IN LISTS L_LINKS_${target})
      if(NOT link IN_LIST L_TARGETS OR link STREQUAL target)
        continue()
      endif()
      set(link_folder "${L_FOLDER_${link}}")
      # A library that holds a header the row names may be linked for it.
      set(named FALSE)
      if(NOT floor STREQUAL "")
        foreach(header IN LISTS F_HEADERS_${floor})
          get_filename_component(header_folder "${header}" DIRECTORY)
          _owner("${header_folder}" L header_owner)
          if(header_owner STREQUAL link)
            set(named TRUE)
          endif()
        endforeach()
      endif()
      if(NOT named)
        _floor_verdict("${folder}" "${link_folder}" verdict)
        if(verdict)
          list(APPEND problems "${where}: ${target} links ${link}, but ${verdict}")
        endif()
      endif()
      if(DEFINED included_by_${target} AND NOT link IN_LIST included_by_${target})
        list(APPEND problems "${where}: ${target} links ${link}, but none of its sources includes anything of src/${link_folder}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

if(DEFINED SELF_TEST_DIR)
  # A small tree with its own floor table: clean includes and links, and each kind of fault the
  # check must find, once. The layout mirrors src/ (learn/ and develop/ hold libraries below a
  # folder; develop/ui below a folder with a library of its own).
  set(root "${SELF_TEST_DIR}")
  file(REMOVE_RECURSE "${root}/src" "${root}/HACKING.md")
  file(WRITE "${root}/HACKING.md" [=[
# Floors

## The floors

| floor | folders | may include |
|---|---|---|
| core | `core` | Qt only; `Async.h` |
| services | `catalog`, `rendering`, `learn/data`, `learn/engine` | **core** and the **services** left of it |
| state | `library`, `develop` | **core**, **services**; stores only |
| kit | `widgets` | **core** and `catalog/Value.h`; never a store |
| views | `review`, `develop/ui` | **core**, **services**, **state**, **kit**; never another mode's views |
| viewer | `viewer` | **core**, **kit** |
| apart | `engine` | `core/Standalone.h` alone |

## Next section

| floor | folders | may include |
|---|---|---|
| ignored | `elsewhere` | **nothing** |
]=])
  set(src "${root}/src")
  file(WRITE "${src}/core/CMakeLists.txt" "tavrin_add_library(t_core SOURCES \${s} PUBLIC_LIBS Qt6::Core)\n")
  file(WRITE "${src}/core/Base.h" "#pragma once\n")
  file(WRITE "${src}/core/Standalone.h" "#pragma once\n")
  # Services: the catalog links and includes the rendering right of it.
  file(WRITE "${src}/catalog/CMakeLists.txt"
       "tavrin_add_library(t_catalog\n  SOURCES \${s}\n  PUBLIC_LIBS t_core t_rendering) # t_upper would be a cycle\n")
  file(WRITE "${src}/catalog/Store.h" "#include \"core/Base.h\"\n#include <sqlite3.h>\n#include \"rendering/Codec.h\"\n")
  file(WRITE "${src}/catalog/Value.h" "#include \"core/Base.h\"\n")
  file(WRITE "${src}/catalog/SQLiteHelpers.h" "#pragma once\n")
  file(WRITE "${src}/rendering/CMakeLists.txt" "tavrin_add_library(t_rendering SOURCES \${s} PUBLIC_LIBS t_catalog)\n")
  file(WRITE "${src}/rendering/Codec.h" "#include \"catalog/Value.h\"\n")
  file(WRITE "${src}/learn/CMakeLists.txt" "add_subdirectory(data)\n")
  file(WRITE "${src}/learn/data/CMakeLists.txt" "tavrin_add_library(t_learn_data SOURCES \${s})\ntarget_link_libraries(t_learn_data PUBLIC t_catalog)\n")
  file(WRITE "${src}/learn/data/LearnRepository.cpp" "#include \"catalog/SQLiteHelpers.h\"\n#include \"core/Base.h\"\n")
  file(WRITE "${src}/learn/data/Document.cpp" "// note\n#include \"learn/data/Other.h\"\n#include \"catalog/SQLiteHelpers.h\"\n")
  file(WRITE "${src}/learn/engine/CMakeLists.txt" "tavrin_add_library(t_learn_engine SOURCES \${s} PUBLIC_LIBS t_core)\n")
  file(WRITE "${src}/learn/engine/Engine.cpp" "#include \"learn/engine/Engine.h\"\n\n#include \"learn/data/Document.h\"\n#include \"core/Base.h\"\n")
  # State: develop's store includes (and links) the library's.
  file(WRITE "${src}/library/CMakeLists.txt" "tavrin_add_library(t_library SOURCES \${s} PUBLIC_LIBS t_catalog)\n")
  file(WRITE "${src}/library/Assets.h" "#include \"catalog/Store.h\"\n")
  file(WRITE "${src}/develop/CMakeLists.txt" "tavrin_add_library(t_develop SOURCES \${s} PUBLIC_LIBS t_library t_catalog)\nadd_subdirectory(ui)\n")
  file(WRITE "${src}/develop/Edit.h" "#include \"catalog/Store.h\"\n#include \"library/Assets.h\"\n")
  # The kit: a value type of the catalog (allowed), the catalog's store and a store (linked).
  file(WRITE "${src}/widgets/CMakeLists.txt" "tavrin_add_library(t_widgets SOURCES \${s} PUBLIC_LIBS t_catalog t_library)\n")
  file(WRITE "${src}/widgets/Chip.cpp" "#include \"catalog/Value.h\"\n#include \"catalog/Store.h\"\n#include \"library/Assets.h\"\n")
  # An unmatched bracket, semicolons and a continued line before a fault: it is still found, on its
  # own line.
  file(WRITE "${src}/widgets/Table.cpp"
       "#include \"catalog/Value.h\"\nint row[4] = {0}; // [\n#define NEXT(x) x \\\n  + 1\n#include \"library/Assets.h\"\n")
  # Views: review includes (and links) develop's views; it links the catalog it never includes.
  file(WRITE "${src}/review/CMakeLists.txt" "tavrin_add_library(t_review SOURCES \${s} PUBLIC_LIBS t_widgets t_library t_develop_ui t_catalog)\n")
  file(WRITE "${src}/review/Grid.cpp" "#include \"widgets/Chip.h\"\n#include \"library/Assets.h\"\n#include \"develop/ui/Canvas.h\"\n")
  file(WRITE "${src}/develop/ui/CMakeLists.txt" "tavrin_add_library(t_develop_ui SOURCES \${s} PUBLIC_LIBS t_develop t_widgets)\n")
  file(WRITE "${src}/develop/ui/Canvas.cpp" "#include \"develop/Edit.h\"\n#include \"widgets/Chip.h\"\n")
  # The engine: its named header without a link; anything else of core is a fault.
  file(WRITE "${src}/engine/CMakeLists.txt" "add_library(t_engine SHARED \${s})\n")
  file(WRITE "${src}/engine/Engine.cpp" "#include \"Engine.h\"\n#include \"core/Standalone.h\"\n#include \"core/Base.h\"\n")
  # A library without a row (the table's viewer has no library).
  file(WRITE "${src}/extra/CMakeLists.txt" "tavrin_add_library(t_extra SOURCES \${s} PUBLIC_LIBS t_core)\n")
  file(WRITE "${src}/extra/Extra.cpp" "#include \"core/Base.h\"\n")
  check_include_layers("${src}" "${root}/HACKING.md" found)
  set(expected
      "src/extra has a library (t_extra) but no row in HACKING.md's floor table"
      "HACKING.md's floor table names viewer, but src/viewer has no library"
      "src/catalog/Store.h:3: includes \"rendering/Codec.h\", but catalog may include only the services left of it in the floor table, and rendering is right of it"
      "src/develop/Edit.h:2: includes \"library/Assets.h\", but develop may not include another folder of its floor (state: library)"
      "src/engine/Engine.cpp:3: includes \"core/Base.h\", but apart (engine) may not include core (core)"
      "src/learn/data/Document.cpp:3: includes \"catalog/SQLiteHelpers.h\", but only the catalog and the Learn repository talk to SQLite"
      "src/learn/engine/Engine.cpp:3: includes \"learn/data/Document.h\" (t_learn_data), which t_learn_engine does not link"
      "src/review/Grid.cpp:3: includes \"develop/ui/Canvas.h\", but review may not include another folder of its floor (views: develop/ui)"
      "src/widgets/Chip.cpp:2: includes \"catalog/Store.h\", but kit (widgets) may not include services (catalog)"
      "src/widgets/Chip.cpp:3: includes \"library/Assets.h\", but kit (widgets) may not include state (library)"
      "src/widgets/Table.cpp:5: includes \"library/Assets.h\", but kit (widgets) may not include state (library)"
      "src/catalog/CMakeLists.txt: t_catalog links t_rendering, but catalog may include only the services left of it in the floor table, and rendering is right of it"
      "src/develop/CMakeLists.txt: t_develop links t_library, but develop may not include another folder of its floor (state: library)"
      "src/review/CMakeLists.txt: t_review links t_develop_ui, but review may not include another folder of its floor (views: develop/ui)"
      "src/review/CMakeLists.txt: t_review links t_catalog, but none of its sources includes anything of src/catalog"
      "src/widgets/CMakeLists.txt: t_widgets links t_library, but kit (widgets) may not include state (library)")
  if(NOT found STREQUAL expected)
    string(REPLACE ";" "\n  " found_text "${found}")
    message(FATAL_ERROR "The include check judged its own examples wrongly; it reported:\n  ${found_text}")
  endif()
  message(STATUS "The include check finds exactly the known faults.")
  return()
endif()

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "Run with -DSOURCE_DIR=<checkout>")
endif()
check_include_layers("${SOURCE_DIR}/src" "${SOURCE_DIR}/HACKING.md" problems)
if(problems)
  list(LENGTH problems count)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "${count} fault(s) in the library layers:\n  ${text}")
endif()
message(STATUS "Every include and link under src/ keeps to HACKING.md's floor table and to what its library links, and every link is used.")
