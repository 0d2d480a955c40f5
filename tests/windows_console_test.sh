#!/usr/bin/env bash
# The Windows program at a console: under Wine, with a pseudo-terminal as its console, so
# that standard input is read with ReadConsoleW and Ctrl+C arrives as a console event.
# Keys are typed only once the prompt they answer is in standard output, which goes to a
# file (never to the terminal: Wine fills a terminal with its own escape sequences).
#
# Usage: windows_console_test.sh <emulator> <greatest.exe>
set -euo pipefail

emulator=$1
program=$2
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
failures=0

# Runs the program at a console and types: each step is a text to wait for in standard
# output, then the keys to type (printf escapes). With `input_command` set, standard input
# is a pipe from that command instead, and the console is there only for Ctrl+C.
input_command=
run_at_console() {
  rm -f "$work/keys" "$work/out" "$work/err" "$work/status"
  : >"$work/out"
  mkfifo "$work/keys"
  # The terminal passes keys on as they are from the start, as Wine's console sets it once
  # it is up: keys typed before that would meet a line discipline that turns Enter's CR into
  # LF. Ctrl+C still raises SIGINT, which is how Wine's console learns of it.
  local command="stty -icanon -icrnl -echo;"
  # The producer ignores the Ctrl+C meant for the program: dying of it, it would end the input.
  if [ -n "$input_command" ]; then command+=" (trap '' INT; $input_command) | {"; fi
  command+=" $(printf '%q %q' "$emulator" "$program") >$(printf '%q' "$work/out") 2>$(printf '%q' "$work/err");"
  command+=" echo \$? >$(printf '%q' "$work/status");"
  if [ -n "$input_command" ]; then command+=" }"; fi
  # A program that never ends is ended with its console (a hang-up) after a minute.
  # The console's shell must be bash: Ctrl+C reaches the shell too, and bash, unlike dash,
  # carries on to record the status when the program has handled the interrupt itself.
  SHELL=$BASH LANG=C.UTF-8 timeout 60 script -qec "$command" /dev/null <"$work/keys" >"$work/console" 2>&1 &
  local session=$!
  exec 3>"$work/keys"
  while (($# >= 2)); do
    wait_for "$1" || break
    printf -- "$2" >&3
    shift 2
  done
  # The console stays open until the program has ended: closing it would end the input.
  local tries=0
  until [ -s "$work/status" ] || ((++tries > 600)); do sleep 0.05; done
  input_ended_first=no
  if [ -e "$work/input_ended" ]; then input_ended_first=yes; fi
  exec 3>&-
  wait "$session" || true
}

wait_for() {
  local tries=0
  until grep -qF -- "$1" "$work/out"; do
    if ((++tries > 600)); then
      echo "never saw: $1" >&2
      return 1
    fi
    sleep 0.05
  done
}

expect() {
  local name=$1 expected_status=$2 expected_out=$3 expected_err=$4
  local status
  status=$(cat "$work/status" 2>/dev/null || echo none)
  if [ "$status" = "$expected_status" ] && [ "$(od -An -c "$work/out")" = "$(printf '%s' "$expected_out" | od -An -c)" ] &&
    [ "$(od -An -c "$work/err")" = "$(printf '%s' "$expected_err" | od -An -c)" ]; then
    echo "ok: $name"
    return
  fi
  failures=$((failures + 1))
  echo "FAILED: $name: status $status (expected $expected_status)"
  echo "standard output:"; od -c "$work/out" | head -20
  echo "standard error:"; od -c "$work/err" | head -5
}

crlf=$'\r\n'
heading="Please, Enter the Numbers you want to compare${crlf}------------------------------${crlf}"
first="Enter The First Number: "
second="Enter The Second Number: "
third="Enter The Third Number: "
separator="------------------------------${crlf}"
answer="-> do you want to perform another password? (y/n)"
closing="program exited${crlf}"

run_at_console "$first" '3\r' "$second" '7.5\r' "$third" '-2\r' "$answer" 'n\r'
expect "a cycle typed at the console" 0 \
  "$heading$first$second$third${separator}The Second number ('7.5') is the greatest${crlf}$answer$closing" ""

# U+1D7CE, mathematical bold digit zero, lies beyond the 16-bit range: a surrogate pair.
run_at_console "$first" '1\360\235\237\216\r' "$second" '\331\243\r' "$third" '\343\200\200-2\r' "$answer" 'N\r'
expect "digits of other scripts typed at the console" 0 \
  "$heading$first$second$third${separator}The First number ('10.0') is the greatest${crlf}$answer$closing" ""

run_at_console "$first" '1\r' "$second" '\003'
expect "Ctrl+C at the second prompt" 130 "$heading$first$second" "greatest: interrupted${crlf}"

run_at_console "$first" '1\r' "$second" '2\r' "$third" '3\r' "$answer" '\003'
expect "Ctrl+C at the answer prompt" 130 \
  "$heading$first$second$third${separator}The Third number ('3.0') is the greatest${crlf}$answer" \
  "greatest: interrupted${crlf}"

# A pipe that stays open but brings nothing more: the read from it may not give way to a
# cancel, and the program must end all the same, within a few seconds, not at the pipe's end.
input_command="printf '1\\r\\n'; sleep 8; touch $(printf '%q' "$work/input_ended")"
rm -f "$work/input_ended"
run_at_console "$second" '\003'
expect "Ctrl+C while standard input is a pipe" 130 "$heading$first$second" "greatest: interrupted${crlf}"
if [ "$input_ended_first" = yes ]; then
  failures=$((failures + 1))
  echo "FAILED: Ctrl+C while standard input is a pipe: the program ended only with its input"
fi
input_command=

run_at_console "$first" '1\r' "$second" 'x\r'
expect "a rejected entry" 1 "$heading$first$second" "greatest: not a number: \"x\"${crlf}"

((failures == 0))
