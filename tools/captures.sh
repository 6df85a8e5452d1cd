#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the README's captures of real runs: each block between a line
# "<!-- capture NAME -->" and the next "<!-- end capture -->" is made anew
# by running its commands with the built programs (through tools/diskinst,
# as a user types them) in a scratch folder holding a copy of sample/ and an
# empty out/drive_c, with a home folder of its own, PATH, locale, time zone
# and terminal pinned. The commands name the scratch folder's files relative
# to it, and the programs show paths below the current folder so: nothing in
# what they write is replaced. The terminal-* blocks and "recorded" come from
# one install typed into a tmux pane of 80x25 (tools/captures_terminal.sh) in
# a scratch folder of its own, and from a replay of the keys it recorded.
#
#   tools/captures.sh           rewrite README.md
#   tools/captures.sh --check   exit 1 (and show the difference) when README.md
#                               is not what the programs write now (ctest runs
#                               this as readme_captures)
#
# DISKINST_BUILD names the build folder (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export DISKINST_BUILD=${DISKINST_BUILD:-$root/build}
check=0
[ "${1:-}" = --check ] && check=1
[ -x "$DISKINST_BUILD/install/install" ] || { echo "captures.sh: build first (cmake --build build)" >&2; exit 2; }
# 77: ctest's mark of a test that cannot run here.
tmux_program=$(command -v tmux) || { echo "captures.sh: tmux is missing (run tools/setup.sh)" >&2; exit 77; }

source "$root/tools/private_home.sh"
source "$root/tools/captures_terminal.sh"
private_home_begin
work=$(mktemp -d)
out=$(mktemp)
trap 'terminal_end; rm -rf "$work" "$out"; private_home_end' EXIT
cp -r "$root/sample" "$work/sample"
# The check's space line shows the free space of drive C, which DOS counts
# up to 2 GB: below that it is this machine's own figure.
avail=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "${avail:-0}" -lt 2097152 ]; then
  echo "captures.sh: less than 2 GB free where ${TMPDIR:-/tmp} lies: the check's space line differs from the README's" >&2
fi
mkdir -p "$work/out/drive_c" "$work/bin"
ln -s "$root/tools/diskinst" "$work/bin/diskinst"
export PATH="$work/bin:/usr/local/bin:/usr/bin:/bin"
unset DOS_DRIVES INSTALL_RECORD NO_COLOR COLUMNS LESS DOS_RUNNER DISKINST_HOST_PROGRAMS
export TERM=dumb LC_ALL=C.UTF-8 TZ=UTC

# capture COMMAND...: the prompt line and what the commands write, as a
# README block (indented four blanks). They run in capture_dir (the scratch
# folder unless set).
capture() {
  local line dir=${capture_dir:-$work}
  for line in "$@"; do
    echo "    \$ $line"
    (cd "$dir" && bash -c "$line" 2>&1) | sed -e 's/^/    /' -e 's/ *$//'
  done
  echo "    \$"
}

# The install typed into the terminal, as the README's "Screen captures"
# show it: the form before the first key, ENTER in its five fields, q in
# the readme's pager, ENTER at the two "Please load" prompts and at the two
# "Please press ENTER" ones. Its screens go into files of $tty; it runs once,
# for the first block that needs it.
tty=$work/terminal
tty_drives='export DOS_DRIVES="mount A sample/images/disk1.img sample/images/disk2.img sample/images/disk3.img -t floppy; mount C out/drive_c; drive A"'
tty_start='INSTALL_RECORD=ledger.keys diskinst install'
terminal_install() {
  [ ! -e "$tty/log.txt" ] || return 0
  mkdir -p "$tty/out/drive_c"
  cp -r "$root/sample" "$tty/sample"
  terminal_begin "$tty"
  terminal_type "$tty_drives" "$tty_start"
  terminal_wait 1 "Unpack Sample ledgers? (Y/N)"
  terminal_wait 1 "╘═"
  terminal_screen >"$tty/form.txt"
  terminal_key Enter Enter Enter Enter Enter
  terminal_wait 1 "(END)"
  terminal_key q
  terminal_wait 1 "Please load Source disk #2"
  terminal_title "Ctrl-F4" >"$tty/title.txt"
  terminal_key Enter
  terminal_wait 1 "Please load Source disk #3"
  terminal_key Enter
  terminal_wait 1 "Please press ENTER to continue"
  terminal_key Enter
  terminal_wait 2 "Please press ENTER to continue"
  terminal_key Enter
  terminal_wait 1 "Be sure to include directory"
  terminal_prompt
  # The log: from the run's first line to the shell's prompt after it.
  terminal_all | awk '/^\*\*\*  Installing / { n = 0; keep = 1 } keep { line[n++] = $0 }
    END { while (n > 0 && line[n - 1] != "$") n--; for (i = 0; i < n; i++) print line[i] }' >"$tty/log.txt"
  terminal_end
  grep -q '^Be sure to include directory' "$tty/log.txt" || { echo "captures.sh: the terminal's log is cut short" >&2; exit 1; }
}

# A screen as a README block: a run of three or more equal rows is shown
# as its first row and a line that says how many follow.
screen_block() {
  awk 'function flush() { if (count > 2) printf "    ... %d more rows as the one above\n", count - 1
                          else if (count == 2) print "    " last }
       NR > 1 && $0 == last { count++; next }
       { flush(); print "    " $0; last = $0; count = 1 }
       END { flush() }' "$1"
}

block() {
  case "$1" in
    list) capture 'diskinst install --list --target out/drive_c sample/images/disk1.img sample/images/disk2.img sample/images/disk3.img' ;;
    check) capture 'diskinst install --check --target out/drive_c sample/images/*.img; echo "exit code $?"' ;;
    check-missing) capture 'diskinst install --target out/drive_c sample/disk1 sample/disk2; echo "exit code $?"' ;;
    unattended)
      capture 'diskinst install --target out/drive_c sample/disk1 sample/disk2 sample/disk3 < sample/answers.keys > install.log; echo "exit code $?"' \
        'tail -n 4 install.log' 'ls -C -T 0 out/drive_c/LEDGER' ;;
    terminal-form)
      terminal_install
      echo "    \$ $tty_drives"
      echo "    \$ $tty_start"
      screen_block "$tty/form.txt" ;;
    terminal-title) terminal_install; sed 's/^/    /' "$tty/title.txt" ;;
    terminal-log) terminal_install; sed -e 's/^/    /' -e 's/ *$//' "$tty/log.txt" ;;
    recorded)
      terminal_install
      (
        eval "$tty_drives"
        capture_dir=$tty capture 'od -c ledger.keys' 'rm -r out/drive_c/LEDGER' \
          'diskinst install < ledger.keys > install.log; echo "exit code $?"' \
          'head -n 6 install.log' 'tail -n 5 install.log' 'ls -C -T 0 out/drive_c/LEDGER'
      ) ;;
    *) echo "captures.sh: no capture named $1" >&2; exit 2 ;;
  esac
}

in_block=""
while IFS= read -r line || [ -n "$line" ]; do
  if [[ -z "$in_block" && "$line" =~ ^\<!--\ capture\ ([a-z-]+)\ --\>$ ]]; then
    in_block=${BASH_REMATCH[1]}
    printf '%s\n\n' "$line" >>"$out"
    block "$in_block" >>"$out"
    echo >>"$out"
  elif [[ -n "$in_block" && "$line" == "<!-- end capture -->" ]]; then
    in_block=""
    printf '%s\n' "$line" >>"$out"
  elif [ -z "$in_block" ]; then
    printf '%s\n' "$line" >>"$out"
  fi
done <"$root/README.md"
[ -z "$in_block" ] || { echo "captures.sh: capture $in_block has no end line" >&2; exit 2; }

private_home_verify || { echo "captures.sh: a run wrote into the user's own folders" >&2; exit 1; }
if [ "$check" = 1 ]; then
  if ! diff -u "$root/README.md" "$out"; then
    echo "captures.sh: the README's captures are stale: run tools/captures.sh" >&2
    exit 1
  fi
  exit 0
fi
cp "$out" "$root/README.md"
