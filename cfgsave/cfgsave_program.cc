// SPDX-License-Identifier: GPL-2.0-or-later
#include "cfgsave/cfgsave_program.h"

#include <unistd.h>

#include <csignal>
#include <exception>
#include <optional>
#include <ostream>
#include <variant>

#include "cfgsave/cfgsave_state.h"
#include "cfgsave/console_setup.h"
#include "cfgsave/extractor_run.h"
#include "cfgsave/product_location.h"
#include "platform/console/console.h"
#include "platform/drives/drive_table.h"
#include "platform/host/process_exit.h"
#include "platform/keys/keyboard.h"

namespace cfgsave {

namespace {

constexpr char kUsage[] =
    "usage: diskinst cfgsave [directory] [/G] [/Q] [/B]\n"
    "       diskinst cfgsave --help | --version\n"
    "Copies the keyboard, screen and main installation areas of QZ.EXE in the\n"
    "product directory into QZ.CFG beside it.\n"
    "  directory  a host folder, or a DOS path resolved through DOS_DRIVES\n"
    "             (as the installer hands it over); none: the current folder\n"
    "  /G, /Q     text through the video BIOS, not video memory (on a\n"
    "             terminal it looks the same)\n"
    "  /B         the banner in bright white on black\n"
    "Switches are found anywhere inside an argument, in upper case only.\n"
    "Exit status: 0 done (QZ.CFG written or erased again), 1 QZ.EXE could not\n"
    "be opened or read, 255 Ctrl-C.\n"
    "See diskinst-cfgsave(1).\n";

std::string CurrentFolder() {
  std::string folder(4096, '\0');
  if (::getcwd(folder.data(), folder.size()) == nullptr) return ".";
  folder.resize(folder.find('\0'));
  return folder;
}

}  // namespace

int CfgsaveMain(const std::vector<std::string>& words, const dos::HostSettings& settings,
                const TerminalOpener& open_terminal, std::ostream& out, std::ostream& err) {
  if (words.size() > 1 && words[1] == "--help") {
    out << kUsage;
    return 0;
  }
  if (words.size() > 1 && words[1] == "--version") {
    // The first line is the installer's own; the second names the program
    // version the banner shows.
    out << "diskinst " DISKINST_VERSION "\n";
    out << "Installation Program Version " << kVersionText << "\n";
    return 0;
  }

  std::optional<dos::DriveTable> drives;
  if (words.size() > 1 && !NamesHostFolder(words[1])) {
    auto table = dos::DriveTable::FromSettings(settings, CurrentFolder());
    if (auto* message = std::get_if<std::string>(&table)) {
      err << "diskinst: " << *message << "\n";
      return 1;
    }
    drives = std::move(std::get<dos::DriveTable>(table));
  }

  // A file-size limit reads as a full disk, not as the end of the program.
  std::signal(SIGXFSZ, SIG_IGN);

  // "/G" and "/Q" send the text through the video BIOS instead of video
  // memory; the grid is drawn on the terminal the same way either way.
  std::string error;
  std::unique_ptr<dos::HostTerminal> terminal = open_terminal(&error);
  if (!terminal) {
    err << "diskinst: " << error << "\n";
    return 1;
  }
  dos::Keyboard keyboard(terminal->Keys());
  dos::Console console(terminal->Screen(), keyboard);
  console.SetBreakCheck(dos::BreakCheck::kAfterWrite);
  console.SetFlusher([&terminal] { terminal->Flush(); });

  CfgsaveRun run(console);
  ExtractorSetup setup;
  setup.words = words;
  setup.video_mode = terminal->VideoMode();
  setup.startup_attr = terminal->StartAttribute();
  setup.drives = drives ? &*drives : nullptr;

  int code = 1;
  try {
    RunExtractor(run, setup);
  } catch (const dos::ProcessExit& exit) {
    code = exit.code;
  } catch (const std::exception& failure) {
    terminal->Shutdown();
    err << "diskinst: " << failure.what() << "\n";
    return 1;
  }
  terminal->Shutdown();
  return code;
}

}  // namespace cfgsave
