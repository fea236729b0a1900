# Writes the launcher entry at install time, so that it names the executable under the prefix
# actually installed to (cmake --install --prefix may differ from the configured one).
set(_bin "${CMAKE_INSTALL_PREFIX}/bin/tavrin")
# A desktop entry quotes an Exec argument holding a space or a reserved character.
if(_bin MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\\\\\" _bin "${_bin}")
  string(REPLACE "\"" "\\\\\"" _bin "${_bin}")
  string(REPLACE "`" "\\\\`" _bin "${_bin}")
  string(REPLACE "$" "\\\\$" _bin "${_bin}")
  set(_bin "\"${_bin}\"")
endif()
set(TAVRIN_EXECUTABLE "${_bin}")
set(_entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/tavrin.desktop")
message(STATUS "Installing: ${_entry}")
configure_file("${TAVRIN_DESKTOP_ENTRY_TEMPLATE}" "${_entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_entry}")
