#!/bin/sh
# Runs a program (with its arguments) on an Xvfb server of its own, with an
# authority file of its own, and ends the server with the program:
#   run-on-own-server.sh [-s "server arguments"] program [arguments...]
# The server picks its display number itself (-displayfd), as the first one
# it can listen on whole. A number picked from the lock files in /tmp, as
# xvfb-run -a picks it, can be taken by a server started at the same moment
# or by one whose /tmp this machine does not share (the abstract socket is
# the network namespace's): the program then reached that other server and
# was refused ("Authorization required").
# Exits 77 (skipped) without Xvfb or xauth.
server_args=
if [ "$1" = "-s" ]; then
  server_args=$2
  shift 2
fi
command -v Xvfb >/dev/null 2>&1 && command -v xauth >/dev/null 2>&1 || {
  echo "SKIPPED: Xvfb or xauth is missing (scripts/setup installs them)"
  exit 77
}
dir=$(mktemp -d "${TMPDIR:-/tmp}/own-x-server.XXXXXX") || exit 1
server=
clean_up() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap clean_up EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server reads its cookie at start, whatever display the entry names;
# the program's entry names the display once the server has said it.
cookie=$(mcookie) || exit 1
export XAUTHORITY="$dir/Xauthority"
: >"$XAUTHORITY"
xauth -q add :0 MIT-MAGIC-COOKIE-1 "$cookie" || exit 1
cp "$XAUTHORITY" "$dir/server-authority"
mkfifo "$dir/display" || exit 1
# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 -auth "$dir/server-authority" -nolisten tcp $server_args \
  3>"$dir/display" >"$dir/server.log" 2>&1 &
server=$!
number=
read -r number <"$dir/display"
case "$number" in
  '' | *[!0-9]*)
    echo "Xvfb did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
    ;;
esac
: >"$XAUTHORITY"
xauth -q add ":$number" MIT-MAGIC-COOKIE-1 "$cookie" || exit 1
export DISPLAY=":$number"
"$@"
status=$?
clean_up
trap - EXIT
exit $status
