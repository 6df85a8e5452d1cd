// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_profile.h"

// terminfo last: its capability macros (columns, lines) would clash.
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace dos {
namespace {

// Drops terminfo's padding ("$<5>", "$<2*/>"): delays for hardware
// terminals, which a terminal emulator does not need.
std::string WithoutPadding(std::string s) {
  for (size_t at = s.find("$<"); at != std::string::npos; at = s.find("$<", at)) {
    const size_t end = s.find('>', at);
    if (end == std::string::npos) break;
    s.erase(at, end - at + 1);
  }
  return s;
}

std::string Cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(s);
}

}  // namespace

std::string Tparm(const std::string& format, int a) {
  if (format.empty()) return {};
  const char* s = tiparm(format.c_str(), a);
  return s ? std::string(s) : std::string();
}

std::string Tparm(const std::string& format, int a, int b) {
  if (format.empty()) return {};
  const char* s = tiparm(format.c_str(), a, b);
  return s ? std::string(s) : std::string();
}

TerminalProfile TerminalProfile::FromTerminfo(bool utf8, bool colour, int rows, int columns) {
  TerminalProfile p;
  p.utf8 = utf8;
  p.rows = rows;
  p.columns = columns;
  if (cur_term == nullptr) return PlainLines();
  p.cup = Cap("cup");
  p.addressable = !p.cup.empty();
  if (!p.addressable) return PlainLines();
  p.sgr0 = Cap("sgr0");
  p.setaf = Cap("setaf");
  p.setab = Cap("setab");
  p.bold = Cap("bold");
  p.rev = Cap("rev");
  p.smul = Cap("smul");
  p.civis = Cap("civis");
  p.cnorm = Cap("cnorm");
  p.clear = Cap("clear");
  const int colours = tigetnum(const_cast<char*>("colors"));
  p.colours = colours > 0 ? colours : 0;
  p.colour = colour && p.colours >= 8 && !p.setaf.empty() && !p.setab.empty();
  p.auto_margin_scrolls = tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
  p.cursor_style = Cap("Ss");
  const std::string name = termname() ? termname() : "";
  if (p.cursor_style.empty() && (name.rfind("xterm", 0) == 0 || name.rfind("tmux", 0) == 0)) {
    p.cursor_style = "\x1b[%p1%d q";
  }
  p.cursor_style_reset = Tparm(p.cursor_style, 0);
  p.bel = Cap("bel");
  if (p.bel.empty()) p.bel = "\a";
  return p;
}

TerminalProfile TerminalProfile::Xterm(int rows, int columns) {
  TerminalProfile p;
  p.rows = rows;
  p.columns = columns;
  p.cup = "\x1b[%i%p1%d;%p2%dH";
  p.sgr0 = "\x1b[m";
  p.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  p.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  p.bold = "\x1b[1m";
  p.rev = "\x1b[7m";
  p.smul = "\x1b[4m";
  p.civis = "\x1b[?25l";
  p.cnorm = "\x1b[?25h";
  p.clear = "\x1b[H\x1b[2J";
  p.cursor_style = "\x1b[%p1%d q";
  p.cursor_style_reset = "\x1b[0 q";
  p.bel = "\a";
  return p;
}

TerminalProfile TerminalProfile::PlainLines() {
  TerminalProfile p;
  p.addressable = false;
  p.utf8 = true;
  p.colour = false;
  p.colours = 0;
  return p;
}

}  // namespace dos
