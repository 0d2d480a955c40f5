#!/usr/bin/env bash
# The Windows program at a console: under Wine, with a pseudo-terminal as its console, so
# that standard input is read with ReadConsoleW and Ctrl+C arrives as a console event.
# Mostly, keys are typed only once the prompt they answer is in standard output, which goes
# to a file, so that the bytes written are compared exactly. Once, the program writes to
# the console itself, in a terminal (tmux) whose screen is then read back: Wine draws a
# console on a terminal with escape sequences of its own, so only the screen can be compared.
#
# Usage: windows_console_test.sh <emulator> <greatest.exe>
set -euo pipefail

emulator=$1
program=$2
work=$(mktemp -d)
tmux_server=greatest-console-test-$$  # a tmux server of this test's own
trap 'exec 3>&- 2>/dev/null; tmux -L "$tmux_server" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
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
  # LF. Ctrl+C still raises SIGINT, which is how Wine's console learns of it; Ctrl+Z must
  # not suspend the program but reach it.
  local command="stty -icanon -icrnl -echo susp undef;"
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

# Ctrl+Z and Enter: at the start of a line the end of input, after characters a character.
run_at_console "$first" '1\r' "$second" '\032\r'
expect "Ctrl+Z at the start of a line" 2 "$heading$first$second" \
  "greatest: end of input before the dialog was finished${crlf}"

run_at_console "$first" '1\032\r'
expect "Ctrl+Z after a digit" 1 "$heading$first" "greatest: not a number: \"1\\x1A\"${crlf}"

# A fast typist: the whole dialog typed ahead of the prompts, each line read in turn.
run_at_console "$first" '1\r2\r3\rn\r'
expect "lines typed ahead of the prompts" 0 \
  "$heading$first$second$third${separator}The Third number ('3.0') is the greatest${crlf}$answer$closing" ""

# A line of 30,000 characters, far longer than one console read used to ask for (about
# what a Windows console allows): it arrives whole (the report counts its bytes). ASCII:
# Wine's terminal console turns a character split between two reads of the terminal into
# two replacement characters.
long_line=$(printf '%030000d' 0)
run_at_console "$first" "${long_line}x\\r"
expect "a line of 30,001 characters typed at the console" 1 "$heading$first" \
  "greatest: not a number: \"${long_line:0:64}\" (first 64 of 30001 bytes)${crlf}"

# The output on the console itself: the screen a user sees, with the typed lines echoed.
screen_dialog() {
  local server=$tmux_server
  local screen=$work/screen
  tmux -L "$server" -f /dev/null new-session -d -x 100 -y 30 \
    "stty -icanon -icrnl -echo susp undef; $(printf '%q %q' "$emulator" "$program"); echo \"status \$?\"; sleep 600"
  local tries
  while (($# >= 2)); do
    tries=0
    until tmux -L "$server" capture-pane -p | grep -qF -- "${1% }"; do  # the screen has no trailing spaces
      if ((++tries > 600)); then echo "never saw on the screen: $1" >&2; break 2; fi
      sleep 0.05
    done
    tmux -L "$server" send-keys -l -- "$2"
    tmux -L "$server" send-keys Enter
    shift 2
  done
  tries=0
  until tmux -L "$server" capture-pane -p | grep -q '^status'; do
    ((++tries > 600)) && break
    sleep 0.05
  done
  tmux -L "$server" capture-pane -p | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$screen"
  tmux -L "$server" kill-server 2>/dev/null || true
}

screen_dialog "$first" 3 "$second" 7.5 "$third" -2 "$answer" n
expected_screen="Please, Enter the Numbers you want to compare
------------------------------
Enter The First Number: 3
Enter The Second Number: 7.5
Enter The Third Number: -2
------------------------------
The Second number ('7.5') is the greatest
-> do you want to perform another password? (y/n)n
program exited
status 0"
if [ "$(cat "$work/screen")" = "$expected_screen" ]; then
  echo "ok: a cycle on the console's screen"
else
  failures=$((failures + 1))
  echo "FAILED: a cycle on the console's screen; the screen:"
  cat "$work/screen"
fi

((failures == 0))
