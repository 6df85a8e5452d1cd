// SPDX-License-Identifier: GPL-2.0-or-later
// The journal a run keeps of its record: a journal whose run still holds
// it is left alone; one whose run has ended is saved as an incomplete
// record, up to the first line that was not written under the records'
// key, and a file named in it whose contents were never known is hashed as
// it stands, in the destination or outside it.

#include "install/record_journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "install/install_record.h"
#include "install/record_seal.h"
#include "platform/sha256.h"
#include "tests/support/test_support.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

Manifest OnlyRecord(const std::string& state) {
  Manifest out;
  std::string problem, body;
  std::optional<SealKey> key = LoadSealKey(state, false, &problem);
  for (const auto& entry : fs::directory_iterator(state)) {
    if (entry.path().extension() != ".manifest") continue;
    EXPECT_TRUE(key && OpenSealedRecord(dos::test::ReadFile(entry.path()), *key, &body, &problem)) << problem;
    auto parsed = ParseManifest(body);
    if (auto* m = std::get_if<Manifest>(&parsed)) out = *m;
  }
  return out;
}

TEST(RecordJournal, TakenOnlyOnceItsRunHasEndedAndOnlyAsFarAsItIsSealed) {
  dos::test::TempFolder temp;
  const std::string state = temp.MakeFolder("state"), dest = temp.MakeFolder("dest");
  temp.WriteFile("dest/A.TXT", "a");
  temp.WriteFile("dest/DOSFILE.DAT", "written by a DOS program");
  // A DOS program's folder outside the destination, on the drive whose
  // root is c.
  const std::string c = temp.MakeFolder("c");
  temp.MakeFolder("c/OUT");
  temp.WriteFile("c/OUT/MADE.TXT", "made outside");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    RecordJournal journal;
    std::string error;
    if (!journal.Open(state, "Journal Test", dest, &error)) _exit(1);
    journal.Add('f', 1, dos::Sha256Hex("a"), "PKUNZIP X", "A.TXT");
    journal.Add('f', 0, "", "PROG.EXE", "DOSFILE.DAT");  // contents not known yet
    journal.Add('f', 1, dos::Sha256Hex("b"), "PKUNZIP X", "B.TXT");
    journal.Remove("B.TXT");
    journal.Add('d', 0, "-", "SETUP.COM", "OUT", c);
    journal.Add('f', 0, "", "SETUP.COM", "OUT/MADE.TXT", c);
    journal.Add('f', 1, dos::Sha256Hex("b"), "SETUP.COM", "B.TXT", c);
    journal.Remove("B.TXT", c);
    char go = 1;
    if (write(ready[1], &go, 1) != 1 || read(done[0], &go, 1) < 0) _exit(2);
    _exit(0);  // ends without saving, as a run ended by a signal
  }
  char go = 0;
  ASSERT_EQ(read(ready[0], &go, 1), 1);
  // Its run holds it: nothing is taken.
  EXPECT_TRUE(RecoverJournals(state).empty());
  ASSERT_EQ(write(done[1], &go, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(run, &status, 0), run);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A line added by anyone else does not fit the chain of tags.
  std::string journal_path;
  for (const auto& entry : fs::directory_iterator(state)) {
    if (entry.path().extension() == ".journal") journal_path = entry.path();
  }
  ASSERT_FALSE(journal_path.empty());
  std::ofstream(journal_path, std::ios::app) << "+ f 4 " << dos::Sha256Hex("mine") << " X MINE.TXT 0000\n";

  std::vector<std::string> lines = RecoverJournals(state);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("recorded as journal-test, marked incomplete"), std::string::npos) << lines[0];
  EXPECT_FALSE(fs::exists(journal_path));
  Manifest m = OnlyRecord(state);
  EXPECT_FALSE(m.complete);
  std::map<std::string, ManifestEntry> entries;
  for (const ManifestEntry& e : m.entries) entries[(e.place.empty() ? "" : e.place + ":") + e.path] = e;
  ASSERT_EQ(entries.size(), 4u) << ::testing::PrintToString(m.entries.size());
  const std::string outside = fs::canonical(c).string() + ":";
  EXPECT_EQ(entries[outside + "OUT"].type, 'd');
  EXPECT_EQ(entries[outside + "OUT/MADE.TXT"].sha256, dos::Sha256Hex("made outside"));
  EXPECT_EQ(entries["A.TXT"].sha256, dos::Sha256Hex("a"));
  EXPECT_EQ(entries["DOSFILE.DAT"].sha256, dos::Sha256Hex("written by a DOS program"));
  EXPECT_EQ(entries["DOSFILE.DAT"].size, 24u);
  EXPECT_TRUE(RecoverJournals(state).empty());
}

}  // namespace
}  // namespace installer
