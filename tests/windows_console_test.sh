#!/usr/bin/env bash
# The Windows program at a console: under Wine, with a pseudo-terminal as its console, so
# that standard input is read with ReadConsoleW and Ctrl+C arrives as a console event.
# Mostly, keys are typed only once the prompt they answer is in standard output, which goes
# to a file, so that the bytes written are compared exactly. Once, the program writes to
# the console itself, in a terminal (tmux) whose screen is then read back: Wine draws a
# console on a terminal with escape sequences of its own, so only the screen can be compared.
#
# Usage: windows_console_test.sh <emulator> <greatest.exe> <expected_texts.hpp>
set -euo pipefail

emulator=$1
program=$2
expected_texts=$3
work=$(mktemp -d)
tmux_server=greatest-console-test-$$  # a tmux server of this test's own
trap 'exec 3>&- 2>/dev/null; tmux -L "$tmux_server" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0

# Runs the program at a console and types: each step is a text to wait for in standard
# output, then the keys to type (printf escapes). With `input_command` set, standard input
# is a pipe from that command instead, and the console is there only for Ctrl+C.
input_command=
error_target=  # standard error's file, when not $work/err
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
  command+=" $(printf '%q %q' "$emulator" "$program") >$(printf '%q' "$work/out") 2>$(printf '%q' "${error_target:-$work/err}");"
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

# Expected texts are written with LF line ends; at a console the program ends its lines
# with CR LF.
expect() {
  local name=$1 expected_status=$2 expected_out=${3//$'\n'/$'\r\n'} expected_err=${4//$'\n'/$'\r\n'}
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

# The texts and statuses the C++ tests expect, read from their header, where each stands on
# a line of its own with no escape but \n. Each goes into the variable of its name.
read_text() {
  local line
  line=$(grep -E "^inline const std::string $1 = \".*\";\$" "$expected_texts") ||
    { echo "no text $1 in $expected_texts" >&2; exit 1; }
  line=${line#*= \"}
  line=${line%\";}
  printf -v "$1" '%s' "${line//\\n/$'\n'}"
}
read_status() {
  local value
  value=$(sed -n "s/^inline constexpr int $1 = \([0-9]*\);\$/\1/p" "$expected_texts")
  [ -n "$value" ] || { echo "no status $1 in $expected_texts" >&2; exit 1; }
  printf -v "status_$1" '%s' "$value"
}
for text in heading first_prompt second_prompt third_prompt separator answer_prompt closing result_start \
  result_middle result_end not_a_number_report_start end_of_input_report interrupted_report; do
  read_text "$text"
done
for status in closed not_a_number end_of_input interrupted; do read_status "$status"; done
first=$first_prompt second=$second_prompt third=$third_prompt answer=$answer_prompt

# One cycle up to and including the answer prompt, its result line naming position $1 with
# the value shown as $2.
cycle() { printf '%s' "$heading$first$second$third$separator$result_start$1$result_middle$2$result_end$answer"; }

run_at_console "$first" '3\r' "$second" '7.5\r' "$third" '-2\r' "$answer" 'n\r'
expect "a cycle typed at the console" "$status_closed" "$(cycle Second 7.5)$closing" ""

# U+1D7CE, mathematical bold digit zero, lies beyond the 16-bit range: a surrogate pair.
run_at_console "$first" '1\360\235\237\216\r' "$second" '\331\243\r' "$third" '\343\200\200-2\r' "$answer" 'N\r'
expect "digits of other scripts typed at the console" "$status_closed" "$(cycle First 10.0)$closing" ""

run_at_console "$first" '1\r' "$second" '\003'
expect "Ctrl+C at the second prompt" "$status_interrupted" "$heading$first$second" "$interrupted_report"

run_at_console "$first" '1\r' "$second" '2\r' "$third" '3\r' "$answer" '\003'
expect "Ctrl+C at the answer prompt" "$status_interrupted" "$(cycle Third 3.0)" "$interrupted_report"

# A pipe that stays open but brings nothing more: the read from it may not give way to a
# cancel, and the program must end all the same, within a few seconds, not at the pipe's end.
input_command="printf '1\\r\\n'; sleep 8; touch $(printf '%q' "$work/input_ended")"
rm -f "$work/input_ended"
run_at_console "$second" '\003'
expect "Ctrl+C while standard input is a pipe" "$status_interrupted" "$heading$first$second" "$interrupted_report"
if [ "$input_ended_first" = yes ]; then
  failures=$((failures + 1))
  echo "FAILED: Ctrl+C while standard input is a pipe: the program ended only with its input"
fi
input_command=

# And standard error a pipe that is full and that nobody reads: the report cannot be
# written, and the program must still end within a few seconds with the interrupt's status,
# not wait for a reader (nor for the input's end, which would let it go on to its own report).
mkfifo "$work/stalled"
sleep 60 <"$work/stalled" &  # holds the reading end open and never reads
stalled_reader=$!
exec 4>"$work/stalled"
timeout 2 cat /dev/zero >&4 || true  # fills the pipe
input_command="printf '1\\r\\n'; sleep 8; touch $(printf '%q' "$work/input_ended")"
error_target=$work/stalled
rm -f "$work/input_ended"
run_at_console "$second" '\003'
if [ "$(cat "$work/status" 2>/dev/null)" = "$status_interrupted" ] && [ "$input_ended_first" = no ]; then
  echo "ok: Ctrl+C with standard error a pipe nobody reads"
else
  failures=$((failures + 1))
  echo "FAILED: Ctrl+C with standard error a pipe nobody reads: status $(cat "$work/status" 2>/dev/null || echo none)," \
    "ended after its input: $input_ended_first"
fi
input_command= error_target=
exec 4>&-
kill "$stalled_reader" 2>/dev/null || true

run_at_console "$first" '1\r' "$second" 'x\r'
expect "a rejected entry" "$status_not_a_number" "$heading$first$second" "$not_a_number_report_start\"x\""$'\n'

# Ctrl+Z and Enter: at the start of a line the end of input, after characters a character.
run_at_console "$first" '1\r' "$second" '\032\r'
expect "Ctrl+Z at the start of a line" "$status_end_of_input" "$heading$first$second" "$end_of_input_report"

run_at_console "$first" '1\032\r'
expect "Ctrl+Z after a digit" "$status_not_a_number" "$heading$first" "$not_a_number_report_start\"1\\x1A\""$'\n'

# A fast typist: the whole dialog typed ahead of the prompts, each line read in turn.
run_at_console "$first" '1\r2\r3\rn\r'
expect "lines typed ahead of the prompts" "$status_closed" "$(cycle Third 3.0)$closing" ""

# A line of 30,000 characters, far longer than one console read used to ask for (about
# what a Windows console allows): it arrives whole (the report counts its bytes). ASCII:
# Wine's terminal console turns a character split between two reads of the terminal into
# two replacement characters.
long_line=$(printf '%030000d' 0)
run_at_console "$first" "${long_line}x\\r"
expect "a line of 30,001 characters typed at the console" "$status_not_a_number" "$heading$first" \
  "$not_a_number_report_start\"${long_line:0:64}\" (first 64 of 30001 bytes)"$'\n'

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
expected_screen="${heading}${first}3
${second}7.5
${third}-2
${separator}${result_start}Second${result_middle}7.5${result_end}${answer}n
${closing}status $status_closed"
if [ "$(cat "$work/screen")" = "$expected_screen" ]; then
  echo "ok: a cycle on the console's screen"
else
  failures=$((failures + 1))
  echo "FAILED: a cycle on the console's screen; the screen:"
  cat "$work/screen"
fi

((failures == 0))
