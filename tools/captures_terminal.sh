# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by tools/captures.sh: the interactive install of the sample from
# its diskette images, typed into a real terminal (a tmux pane of 80x25, the
# PC's screen, on a private server: its own socket in a folder of its own,
# no configuration file), with the screens captured on the way. No step
# sleeps a fixed time: each waits for the text it needs, up to
# CAPTURES_TIMEOUT seconds (default 120), and on a timeout the pane is shown.
#
#   terminal_begin FOLDER   start the server; its pane runs a shell in FOLDER
#   terminal_type TEXT...   type each TEXT and ENTER at the shell
#   terminal_key KEY...     press keys (tmux names: Enter, q)
#   terminal_wait N TEXT    wait (up to terminal_timeout seconds) until TEXT
#                           stands on N lines of the pane, its scrolled-off
#                           lines included
#   terminal_prompt         wait until the shell's prompt is the last line
#   terminal_all            every line of the pane, scrolled-off ones first
#   terminal_screen         the pane's 25 rows as they stand, once two looks
#                           in a row agree (so a screen half drawn is never
#                           taken)
#   terminal_title TEXT     the window title, once it holds TEXT
#   terminal_end            the server killed (also safe when none runs)
#
# The pane's shell gets only the settings named here, whatever the caller's
# environment holds: the locale, the time zone, the terminal, the prompt,
# and the private home folders of tools/private_home.sh.

terminal_timeout=${CAPTURES_TIMEOUT:-120}
terminal_socket=captures

terminal_tmux() { TMUX_TMPDIR=$terminal_dir "${tmux_program:-tmux}" -L "$terminal_socket" -f /dev/null "$@"; }

terminal_begin() {
  terminal_dir=$(mktemp -d)
  unset TMUX
  terminal_tmux -u new-session -d -s captures -x 80 -y 25 -c "$1" \
    env -i HOME="$HOME" XDG_DATA_HOME="$XDG_DATA_HOME" XDG_STATE_HOME="$XDG_STATE_HOME" \
    XDG_CONFIG_HOME="$XDG_CONFIG_HOME" XDG_CACHE_HOME="$XDG_CACHE_HOME" PATH="$PATH" \
    DISKINST_BUILD="$DISKINST_BUILD" TERM=screen LC_ALL=C.UTF-8 TZ=UTC HISTFILE= PS1='$ ' \
    bash --norc --noprofile -i
  terminal_tmux set-option -t captures history-limit 10000 >/dev/null
  terminal_prompt
}

terminal_type() {
  local text
  for text in "$@"; do
    terminal_tmux send-keys -t captures -l -- "$text"
    terminal_tmux send-keys -t captures Enter
  done
}

terminal_key() { terminal_tmux send-keys -t captures "$@"; }

terminal_all() { terminal_tmux capture-pane -p -t captures -S -; }

terminal_wait() {
  local want=$1 text=$2 deadline=$((SECONDS + terminal_timeout))
  while [ "$(terminal_all | grep -cF -- "$text")" -lt "$want" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "captures.sh: the terminal did not show \"$text\" within $terminal_timeout s; it shows:" >&2
      terminal_all >&2
      return 1
    fi
    sleep 0.05
  done
}

terminal_prompt() {
  local deadline=$((SECONDS + terminal_timeout))
  until [ "$(terminal_all | awk 'NF { last = $0 } END { print last }')" = '$' ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "captures.sh: the shell's prompt did not come back within $terminal_timeout s; the terminal shows:" >&2
      terminal_all >&2
      return 1
    fi
    sleep 0.05
  done
}

terminal_screen() {
  local before now deadline=$((SECONDS + terminal_timeout))
  before=$(terminal_tmux capture-pane -p -t captures)
  while :; do
    sleep 0.2
    now=$(terminal_tmux capture-pane -p -t captures)
    [ "$now" = "$before" ] && break
    [ "$SECONDS" -lt "$deadline" ] || { echo "captures.sh: the terminal never stood still" >&2; return 1; }
    before=$now
  done
  printf '%s\n' "$now"
}

terminal_title() {
  local title deadline=$((SECONDS + terminal_timeout))
  while title=$(terminal_tmux display-message -p -t captures '#{pane_title}'); [[ "$title" != *"$1"* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "captures.sh: the window title never held \"$1\" (it is \"$title\")" >&2; return 1; }
    sleep 0.05
  done
  printf '%s\n' "$title"
}

terminal_end() {
  [ -n "${terminal_dir:-}" ] || return 0
  terminal_tmux kill-server 2>/dev/null || true
  rm -rf "$terminal_dir"
  terminal_dir=""
}
