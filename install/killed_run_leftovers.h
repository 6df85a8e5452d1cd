// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a run killed outright (SIGKILL, a crash of the machine) may have left
// anywhere below its destination, as its journal names it: the files the
// LHA stand-in was writing under a private name (".diskinst-PID-N") in the
// folders it wrote into, and the earlier files the stand-ins had moved
// aside (".diskinst-kept-PID-N") while an archiver replaced them. The run
// that takes the journal clears them: a private file holds nothing that was
// ever installed and goes; an earlier file goes back to its name, which is
// free or holds what the killed run had made there (that is then no longer
// the run's). Each is one line for the host.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "install/install_record.h"

namespace installer {

struct RunLeftovers {
  // A folder below the destination ("." the destination itself) and the
  // prefix of the private names written in it (".diskinst-PID-").
  std::vector<std::pair<std::string, std::string>> private_files;
  // A path below the destination and where its earlier file was moved.
  std::vector<std::pair<std::string, std::string>> moved_aside;
};

// Clears what left names below the destination folder open at top (its
// host path: destination); an earlier file put back over an entry of
// entries takes that entry out.
std::vector<std::string> ClearLeftovers(int top, const std::string& destination, const RunLeftovers& left,
                                        std::map<std::string, ManifestEntry>* entries);

}  // namespace installer
