#pragma once
// The DOS program loader's stand-in: starts the program a command text names
// and waits for it. The text is cut at its first blank into program file and
// parameter text; the file is looked for only where its name says, on the
// DOS drives. Then the first rule that fits starts it: a host executable; a
// built-in stand-in for a well-known DOS program (archivers, readme viewer,
// the configuration extractor); a DOS program in a DOS emulator; else 11.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dos {

class ProgramLoader {
 public:
  virtual ~ProgramLoader() = default;
  // 0 when the program was started and has ended (its own exit code is never
  // read); a DOS code when it could not be loaded (2, 3, 5, 11); a negative
  // code for a failure of the runner itself.
  virtual int16_t Run(std::string_view command_text) = 0;
};

class Console;
class DriveTable;
class HostTerminal;

// The loader of a real run on this host. The terminal (absent when the
// program's output is not a terminal) is handed to each child in its normal
// mode and taken back afterwards. self_dir is the host folder holding the
// running program, where the project's own programs (cfgsave) stand.
class HostProgramLoader : public ProgramLoader {
 public:
  HostProgramLoader(DriveTable& drives, Console& console, HostTerminal* terminal,
                    std::string self_dir);
  int16_t Run(std::string_view command_text) override;

 private:
  DriveTable& drives_;
  Console& console_;
  HostTerminal* terminal_;
  std::string self_dir_;
};

}  // namespace dos
