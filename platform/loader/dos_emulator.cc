// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/dos_emulator.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console/console.h"
#include "platform/console/host_text.h"
#include "platform/drives/drive_table.h"
#include "platform/host/child_process.h"
#include "platform/host/child_time_limit.h"
#include "platform/host/private_paths.h"
#include "platform/host/write_confinement.h"

namespace dos {
namespace {

// The emulator's private configuration: no sound or MIDI devices to open,
// full speed, no serial ports, nothing run at start.
constexpr char kConfiguration[] =
    "[sdl]\nfullscreen=false\n"
    "[cpu]\ncore=auto\ncycles=max\n"
    "[mixer]\nnosound=true\n"
    "[midi]\nmpu401=none\nmididevice=none\n"
    "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
    "[sblaster]\nsbtype=none\n"
    "[gus]\ngus=false\n"
    "[joystick]\njoysticktype=none\n"
    "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
    "[ipx]\nipx=false\n"
    "[autoexec]\n";

// A temporary folder holding the configuration file, removed at the end.
class PrivateFolder {
 public:
  bool Make(const HostSettings& settings) {
    const char* tmp = SettingText(settings.tmpdir);
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/diskinst-dos-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) return false;
    path_ = path;
    noted_ = NotePrivatePath(path_);
    return true;
  }
  ~PrivateFolder() {
    // Everything in it is the emulator's or ours: remove it all.
    if (!path_.empty()) {
      RemovePrivateTree(path_.c_str());
      ForgetPrivatePath(noted_);
    }
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int noted_ = -1;
};

bool WriteFile(const std::string& path, std::string_view text) {
  FILE* f = fopen(path.c_str(), "we");
  if (f == nullptr) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

bool HasDisplay(const HostSettings& settings) {
  const char* display = SettingText(settings.display);
  const char* wayland = SettingText(settings.wayland_display);
  return (display != nullptr && *display != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

bool DosEmulator::CanBeSeen(const HostSettings& settings) { return HasDisplay(settings); }

std::optional<std::string> DosEmulator::Find(const HostSettings& settings) {
  const char* named = SettingText(settings.dos_emulator);
  if (named != nullptr && *named != '\0') return FindExecutable(named, settings);
  return FindExecutable("dosbox", settings);
}

bool DosEmulator::PassesShellUnchanged(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '<' || c == '>' || c == '|' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::vector<std::string> DosEmulator::Arguments(const DriveTable& drives, const std::string& config_file,
                                                std::string_view dos_program, std::string_view tail,
                                                std::string* error) {
  std::vector<std::string> args = {"-conf", config_file};
  for (char letter : drives.List().Letters()) {
    std::string root = drives.Paths().HostTree(letter);
    if (root.empty()) continue;  // no medium: the drive is not ready there either
    if (root.find('"') != std::string::npos || !PassesShellUnchanged(root)) {
      *error = std::string("The folder of drive ") + letter + ": cannot be given to the DOS emulator";
      return {};
    }
    std::string mount = std::string("mount ") + letter + " \"" + root + "\"";
    MediaKind kind = drives.Volumes().Kind(letter);
    if (kind == MediaKind::kFloppy) mount += " -t floppy";
    if (kind == MediaKind::kCdrom) mount += " -t cdrom";
    args.insert(args.end(), {"-c", mount});
  }
  for (char letter : drives.List().Letters()) {
    if (drives.Paths().HostRoot(letter).empty()) continue;
    std::string folder = drives.Paths().CurrentDirectory(letter);
    if (folder == "\\" || !PassesShellUnchanged(folder)) continue;
    args.insert(args.end(), {"-c", std::string(1, letter) + ":", "-c", "cd " + folder});
  }
  args.insert(args.end(), {"-c", std::string(1, drives.Paths().CurrentDrive()) + ":"});
  if (!PassesShellUnchanged(dos_program) || !PassesShellUnchanged(tail)) {
    *error = "The command holds characters the DOS emulator would take as redirection";
    return {};
  }
  args.insert(args.end(), {"-c", std::string(dos_program) + std::string(tail), "-c", "exit"});
  return args;
}

int16_t DosEmulator::Run(const DriveTable& drives, std::string_view dos_program, std::string_view tail) {
  if (!PassesShellUnchanged(dos_program) || !PassesShellUnchanged(tail)) {
    return runner_status::kRedirectionRefused;
  }
  PrivateFolder folder;
  const HostSettings& settings = drives.List().Settings();
  if (!folder.Make(settings)) return runner_status::kEmulatorSetupFailed;
  std::string config = folder.Path() + "/dosbox.conf";
  if (!WriteFile(config, kConfiguration)) return runner_status::kEmulatorSetupFailed;
  std::string error;
  std::vector<std::string> args = Arguments(drives, config, dos_program, tail, &error);
  if (args.empty()) {
    console_.WriteLine(error);
    return runner_status::kEmulatorSetupFailed;
  }

  std::vector<std::string> set = {"HOME=" + folder.Path()};
  if (!HasDisplay(settings)) {
    set.push_back("SDL_VIDEODRIVER=dummy");
    set.push_back("SDL_AUDIODRIVER=dummy");
  }
  ChildSpec spec;
  spec.path = emulator_;
  spec.argv = {emulator_};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = ChildEnvironment(settings, {}, set);
  spec.working_dir = folder.Path();
  // DOSBox mounts every drive for writing (it has no read-only folder
  // mount): the kernel holds it to the drives that are not read-only and
  // its own private folder (Landlock), so that the set's diskette and every
  // other medium stay as they were.
  spec.write_beneath = folder.Path();
  spec.landlock = LandlockWanted(settings);
  for (char letter : drives.List().Letters()) {
    const ResolvedPath root = drives.Paths().Resolve(std::string(1, letter) + ":\\");
    const std::string tree = drives.Paths().HostTree(letter);
    if (root.status == 0 && !root.read_only && !tree.empty()) spec.write_beneath_also.push_back(tree);
  }
  spec.capture_output = true;
  spec.time_limit = ChildTimeLimit(settings);
  std::string messages;
  ChildResult result = RunChild(spec, [&](std::string_view piece) {
    if (messages.size() < 64 * 1024) messages.append(piece);
  });
  if (!result.Started()) return LoaderStatusOf(result);
  if (result.timed_out) {
    std::string_view name = dos_program.substr(dos_program.find_last_of("\\:") + 1);
    console_.WriteLine(ChildTimeLimitLine(std::string(name), *spec.time_limit));
    return LoaderStatusOf(result);
  }
  // The emulator's status is 0 whatever the DOS program did; anything else
  // means it could not run it, and its messages say why.
  if (result.ExitCode() != 0) {
    HostTextWriter writer(console_);
    writer.Write(messages);
    writer.Finish();
  }
  return 0;
}

}  // namespace dos
