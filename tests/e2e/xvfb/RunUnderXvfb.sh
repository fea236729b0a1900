#!/usr/bin/env bash
# Runs end-to-end cases on a virtual X server of their own, on Qt's X11 platform instead of the
# offscreen one, so that they can click the real window through the X server (xdotool).
# Usage: RunUnderXvfb.sh TEST_EXECUTABLE GTEST_FILTER
set -uo pipefail
executable=$1
filter=$2
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "xvfb: $tool is missing (scripts/install-deps installs it)" >&2
    exit 1
  fi
done
work=$(mktemp -d)
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
# No window manager: the program must stand on its own, as on a bare X server.
source "$(dirname "$0")/../../support/xvfb/StartXvfb.sh"
start_xvfb "$work" || exit 1
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No session bus: the credential store keeps the session in memory.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION
# The X keyboard library's bounded strndup of names that are not NUL-terminated is valid C that
# AddressSanitizer's strict string checks report: only reports through that library are left out.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  printf 'interceptor_via_lib:libxkbcommon-x11.so\n' >"$work/asan.supp"
  export ASAN_OPTIONS="$ASAN_OPTIONS:suppressions=$work/asan.supp"
fi
# The test main picks the offscreen platform; the command line's platform comes first.
"$executable" -platform xcb --gtest_filter="$filter" 2>&1 | tee "$work/output.log"
status=${PIPESTATUS[0]}
[ "$status" -ne 0 ] && exit "$status"
# A case that skipped itself (it found no X11 platform) or no case at all would pass unseen.
if grep -q '^\[  SKIPPED \]' "$work/output.log" || ! grep -q '^\[  PASSED  \] [1-9]' "$work/output.log"; then
  echo "xvfb: no case ran on the X server" >&2
  exit 1
fi
