// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The private folder an archiver child extracts into, and the move of what
// it made into the destination. The folder is made new and empty inside the
// destination (on its file system, so that every move is a rename); the
// child writes only there (the kernel confines it where it can,
// platform/host/write_confinement.h), and then each file, folder and link is
// renamed into its place below the destination's descriptor
// (platform/host/beneath.h; a drive letter the child kept as a folder "C:" is
// dropped), so that neither a name the child chose nor a link
// already standing in the destination can lead anything out of it. Every
// link moved in is checked at its new place and removed, with a line in the
// log, when its target leads out of its folder. Whatever could not be moved
// is removed as the move passes it, so the folder is empty again for the
// next archive: one folder serves every archive of a pass that goes to the
// same destination (ExtractionFolders). The folders that runs killed
// outright left behind go when the first folder is made there.

#include <memory>
#include <string>

#include "platform/host/beneath.h"

namespace dos {

class Console;
class KeptFiles;
class MadeEntries;

class ExtractionFolder {
 public:
  // Makes the private folder below top, the descriptor of the destination
  // at the host path dest_dir (kept open as long as the folder is);
  // Ready() is false when it cannot be made.
  ExtractionFolder(int top, const std::string& dest_dir);
  // Removes the private folder with whatever is still in it.
  ~ExtractionFolder();
  ExtractionFolder(const ExtractionFolder&) = delete;
  ExtractionFolder& operator=(const ExtractionFolder&) = delete;

  bool Ready() const { return folder_.Valid(); }
  // Why the folder could not be made, for the log.
  const std::string& Error() const { return error_; }
  // The folder's host path: the child's working folder and the one place
  // it may write.
  const std::string& HostPath() const { return host_path_; }
  // The folder's descriptor, below which the entries unpacked in this
  // process are written.
  int Descriptor() const { return folder_.Get(); }
  const std::string& DestinationDir() const { return dest_dir_; }

  // Moves everything the child made into the destination, with a line in
  // console for each entry that could not go there (it is removed). An
  // existing file is replaced only with overwrite, else kept with a
  // "Skipped" line. Each entry is told to made (when there is one) before
  // it takes its place, and taken back when it did not get there. With
  // kept, a file replaced is first moved aside there, to be put back
  // should the archive turn out to have lost data.
  void MoveInto(Console& console, bool overwrite, MadeEntries* made = nullptr, KeptFiles* kept = nullptr);
  // Empties the folder without moving anything (a child that did not run).
  void Clear();

 private:
  void MoveTree(int from, const std::string& path, int depth);
  // One entry of the folder from: true when it has left it.
  bool MoveEntry(int from, const std::string& name, const std::string& path, int depth);
  void CheckMovedTree(int folder, const std::string& path, int depth);
  void CheckMovedLink(int folder, const std::string& name, const std::string& path);
  // The host path of an entry below the destination.
  std::string HostPathOf(const std::string& path) const { return dest_dir_ + "/" + path; }

  UniqueFd top_;
  std::string dest_dir_, name_, host_path_, error_;
  UniqueFd folder_;
  int noted_ = -1;  // among the private paths, which the ending signals remove
  // While MoveInto runs.
  Console* console_ = nullptr;
  bool overwrite_ = false;
  MadeEntries* made_ = nullptr;
  KeptFiles* kept_ = nullptr;
};

// The private folder of a pass: made at the first archive, used again for
// every later one into the same destination, removed when the pass (the
// loader that holds this) ends or the destination changes.
class ExtractionFolders {
 public:
  // The folder for the destination top (at host path dest_dir); check
  // Ready() before use.
  ExtractionFolder& For(int top, const std::string& dest_dir);

 private:
  std::unique_ptr<ExtractionFolder> folder_;
};

}  // namespace dos
