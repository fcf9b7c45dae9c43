# Sourced by the scripts that run the window programs: starts a virtual X
# server on a display number it picks itself.
#
#   start_virtual_x WORK_DIR [LOG]
#
# Sets xvfb_pid and exports DISPLAY; the server's output goes to LOG
# (default /dev/null). Returns 1 when the server does not answer within
# about ten seconds. The caller stops the server (kill "$xvfb_pid").
start_virtual_x() {
  local work=$1 log=${2:-/dev/null}
  exec 5>"$work/display"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$log" 2>&1 &
  xvfb_pid=$!
  exec 5>&-
  for _ in $(seq 100); do
    if [ -s "$work/display" ]; then
      export DISPLAY=":$(head -n1 "$work/display")"
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    sleep 0.1
  done
  return 1
}
