# Sourced by the scripts that run the program or a test on a virtual X server of its own.
# start_xvfb WORK starts Xvfb without a window manager, exports DISPLAY and sets xvfb_pid; the
# caller's EXIT trap kills "$xvfb_pid". Returns non-zero (with the server's log on stderr) when
# no server could be started.
#
# The server picks a free display itself and names it once it accepts clients (-displayfd), so
# runs side by side never race for one display number. A display named that way was once not
# reachable on a busy machine ("could not connect to display :0"), so before it is used a client
# must reach it and find this server there (its screen has a height of its own), else another
# server is started while the first still holds its number, so that the next one takes another.
start_xvfb() {
  local work=$1 attempt height display geometry
  local unusable=()
  for attempt in 1 2 3 4 5; do
    height=$((1000 + RANDOM % 64))
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "1600x${height}x24" -nolisten tcp 3>"$work/display" \
      2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
      [ -s "$work/display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$work/display" ]; then
      display=":$(tr -d '[:space:]' <"$work/display")"
      geometry=$(DISPLAY=$display xdotool getdisplaygeometry 2>/dev/null)
      if [ "$geometry" = "1600 $height" ]; then
        export DISPLAY=$display
        [ ${#unusable[@]} -gt 0 ] && kill "${unusable[@]}" 2>/dev/null
        return 0
      fi
      echo "xvfb: display $display is not reachable as this server (attempt $attempt)" >&2
    fi
    unusable+=("$xvfb_pid")
    xvfb_pid=""
    sleep 0.5
  done
  [ ${#unusable[@]} -gt 0 ] && kill "${unusable[@]}" 2>/dev/null
  cat "$work/xvfb.log" >&2
  echo "xvfb: the virtual X server did not start" >&2
  return 1
}
