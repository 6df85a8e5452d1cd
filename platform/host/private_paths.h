// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The private files and folders this process made in the temporary folder
// (a document copied for the pager, the DOS emulator's configuration, the
// copies of diskette images) or in a destination (a file being extracted),
// noted where a signal handler can reach them, so that a run ended by a
// signal removes them as a normal end does; and the user's files moved
// aside while an archiver replaces them, which such a run puts back.
//
// The owner of each path removes it as usual and then forgets it; the ending
// signals (terminal_session.h) call RemoveAllPrivatePaths on their way out.
// A fixed number of slots of fixed size: noting never allocates, and the
// handler reads only plain memory. A path that does not fit a slot is simply
// not noted (its owner still removes it on a normal end).

#include <string>

namespace dos {

// Notes a path; the slot to forget it by, or -1 when it was not noted.
int NotePrivatePath(const std::string& path);
// The path is gone (or no longer this process's to remove).
void ForgetPrivatePath(int slot);

// Notes an earlier file of the user's moved aside to aside while an
// archiver replaces the file at path: the ending signals put it back there
// (over whatever stands there then) unless it is forgotten first. The slot
// to forget it by, or -1 when it was not noted.
int NoteMovedAside(const std::string& aside, const std::string& path);
void ForgetMovedAside(int slot);

// Removes every noted path, a folder with all it holds (links are removed,
// never followed; read-only folders are made writable first), then puts
// every file noted as moved aside back. Only the process that noted the
// paths removes them. Async-signal-safe: system calls only, no allocation.
void RemoveAllPrivatePaths();

// Removes one tree the same way, from any context.
void RemovePrivateTree(const char* path);

}  // namespace dos
