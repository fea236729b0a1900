#!/usr/bin/env bash
# Starts the installed program under a virtual X server with a fresh data folder and a service
# address on the loopback where nothing listens, waits for its main window, imports a folder of
# two camera files through "Import Photos…" (Ctrl+O and the folder panel, accepted on the folder
# it opens in), waits until the catalog holds both with the camera read by the installed engine
# and a thumbnail written, then presses Ctrl+Q and expects the program to end with status 0
# within 20 seconds, without any sanitizer report.
# Usage: RealBinarySmoke.sh BUILD_DIR
set -uo pipefail
build_dir=$1
# Real camera files from the Debian packages scripts/install-deps installs.
samples=(/usr/share/doc/rawtran/IMG_5952.CR2 /usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/sample1.jpg)
for sample in "${samples[@]}"; do
  if [ ! -f "$sample" ]; then
    echo "smoke: $sample is missing (scripts/install-deps installs it)" >&2
    exit 1
  fi
done
for tool in Xvfb xdotool python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "smoke: $tool is missing (scripts/install-deps installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
if ! cmake --install "$build_dir" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  exit 1
fi

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Port 9 on the loopback: nothing listens, so the health check fails at once and stays local.
cat >"$XDG_DATA_HOME/Tavrin/settings.json" <<'SETTINGS'
{
  "general": {"defaultAppMode": "review", "defaultReviewMode": "grid", "useSystemTheme": false,
              "rememberLastFolder": true},
  "aiAnalysis": {"enabled": true, "analyzeAutomaticallyAfterImport": false, "maximumTagsPerImage": 10,
                 "minimumConfidence": 0.25},
  "savedFilters": [],
  "accessAPIBaseURL": "http://127.0.0.1:9/v1/"
}
SETTINGS
photos="$work/Photos"
mkdir -p "$photos"
cp "${samples[@]}" "$photos/"
# Counts the catalog's assets read with their camera and a thumbnail file on disk (read-only, so
# the program's own connection is never disturbed).
cat >"$work/imported.py" <<'IMPORTED'
import os, sqlite3, sys
try:
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=1)
    rows = db.execute("SELECT camera_make, thumbnail_path FROM assets").fetchall()
except sqlite3.Error:
    rows = []
print(sum(1 for make, thumbnail in rows if make.strip() and thumbnail and os.path.isfile(thumbnail)))
IMPORTED
# No session bus: the credential store keeps the session in memory, and nothing is auto-started.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
unset QT_QPA_PLATFORM
# Qt's own folder panel, whatever desktop the tests are started from: no desktop's platform theme.
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION
# Under AddressSanitizer with strict string checks, the X keyboard library's bounded strndup of
# names that are not NUL-terminated is reported; that is valid C in a system library, so reports
# through that library's calls are left out (and only those).
if [ -n "${ASAN_OPTIONS:-}" ]; then
  printf 'interceptor_via_lib:libxkbcommon-x11.so\n' >"$work/asan.supp"
  export ASAN_OPTIONS="$ASAN_OPTIONS:suppressions=$work/asan.supp"
fi

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -u
program=$1
log=$2
photos=$3
catalog=$4
counter=$5
expected=$6
# The folder panel opens in the working folder.
(cd "$photos" && exec "$program") >"$log" 2>&1 &
pid=$!
window=""
# Polled for up to a minute: a loaded machine (tests running side by side) starts slowly.
for _ in $(seq 1 600); do
  window=$(xdotool search --onlyvisible --name '^Tavrin$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "smoke: the main window did not appear" >&2
  kill -9 "$pid" 2>/dev/null
  wait "$pid"
  exit 1
fi
# The commands join the menus once the start has succeeded: Ctrl+O until the folder panel shows,
# then its default button takes the folder it shows.
panel=""
deadline=$((SECONDS + 30))
while [ -z "$panel" ] && kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --clearmodifiers ctrl+o 2>/dev/null
  for _ in 1 2 3 4 5; do
    panel=$(xdotool search --onlyvisible --name '^Import Photos$' 2>/dev/null | head -n 1)
    [ -n "$panel" ] && break
    sleep 0.1
  done
done
if [ -z "$panel" ]; then
  echo "smoke: the folder panel of Import Photos did not appear" >&2
  kill -9 "$pid" 2>/dev/null
  wait "$pid"
  exit 1
fi
xdotool windowfocus --sync "$panel" 2>/dev/null
xdotool key --clearmodifiers Return 2>/dev/null
imported=0
# Generous for the sanitizer build, which decodes the RAW file several times slower.
deadline=$((SECONDS + 120))
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  imported=$(python3 "$counter" "$catalog")
  [ "$imported" = "$expected" ] && break
  sleep 0.2
done
if [ "$imported" != "$expected" ]; then
  echo "smoke: the catalog holds $imported of $expected imported photos with camera and thumbnail" >&2
  kill -9 "$pid" 2>/dev/null
  wait "$pid"
  exit 1
fi
echo "smoke: imported $imported photos"
# Press Ctrl+Q until the program ends.
deadline=$((SECONDS + 20))
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --clearmodifiers ctrl+q 2>/dev/null
  for _ in 1 2 3 4 5; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
done
if kill -0 "$pid" 2>/dev/null; then
  echo "smoke: the program did not end within 20 s of Ctrl+Q" >&2
  kill -9 "$pid" 2>/dev/null
  wait "$pid"
  exit 1
fi
wait "$pid"
status=$?
echo "smoke: exit status $status"
exit $status
SESSION
chmod +x "$work/session.sh"

source "$(dirname "$0")/../../support/xvfb/StartXvfb.sh"
start_xvfb "$work" || exit 1
"$work/session.sh" "$work/prefix/bin/tavrin" "$work/program.log" \
  "$photos" "$XDG_DATA_HOME/Tavrin/tavrin.sqlite3" "$work/imported.py" "${#samples[@]}"
status=$?
cat "$work/program.log"
if [ $status -ne 0 ]; then
  echo "smoke: failed with status $status" >&2
  exit 1
fi
if grep -q 'could not be decoded' "$work/program.log"; then
  echo "smoke: the program did not take the test's settings (it could talk to a real service)" >&2
  exit 1
fi
if grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (Address|Undefined|Leak)Sanitizer' "$work/program.log"; then
  echo "smoke: the program reported a sanitizer error" >&2
  exit 1
fi
echo "smoke: passed"
