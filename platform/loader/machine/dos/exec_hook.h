// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How the program loader runs a program that a DOS program starts (EXEC)
// itself: a host program or a built-in stand-in, before the DOS kernel
// loads it as a DOS program into the machine.

#include <functional>
#include <optional>
#include <string>

namespace dos {

// The answer of the loader when a DOS program starts another one (EXEC):
// nothing when the child is a DOS program for this machine to run, else the
// loader ran it itself (a host program or a built-in stand-in) with this
// status (0 when it was started).
using ExecHook = std::function<std::optional<int>(const std::string& dos_path, const std::string& tail)>;

}  // namespace dos
