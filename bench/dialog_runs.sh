# Sourced by the scripts that time whole dialogs (throughput.sh, side_by_side.sh): the
# typed input, its expected output, and the check that a program gives exactly that.
# Expects $tools (the programs built from bench/) and $work (a scratch folder).

# field NAME LINE: the value of NAME=value in a line of key=value pairs.
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }

# make_dialog_input CYCLES: $work/input, and the length and hash of its expected output.
make_dialog_input() {
  "$tools/dialog_input" "$1" >"$work/input"
  expected=$("$tools/dialog_input" "$1" --expected)
  expected_bytes=$(field bytes "$expected")
  expected_hash=$(field hash "$expected")
}

# check_output NAME PROGRAM [ARGS...]: the program's output on $work/input must be the
# expected bytes, exactly, and it must end with status 0.
check_output() {
  local name=$1
  shift
  local got
  got=$("$tools/run_measured" 1 "$work/input" digest "$@")
  if [ "$(field exit "$got")" != 0 ] || [ "$(field bytes "$got")" != "$expected_bytes" ] ||
    [ "$(field hash "$got")" != "$expected_hash" ]; then
    echo "$name: wrong output: got $got, expected $expected" >&2
    exit 1
  fi
}
