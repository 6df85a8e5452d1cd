// SPDX-License-Identifier: GPL-2.0-or-later
// The installer over distributions of many items, against the same
// extractions from a shell script: 10, 100 and 1,000 ZIP items and as many
// LHA items, the installation record on. Gives each side's median time,
// the ratio, and the cost per item at each size.
//
//   install_items_bench [--runs N] [--install PATH]
//
// Each distribution is one diskette folder whose install.dta lists N
// archives of one kind, each of three small files (written by
// tests/support/archive_writer.h). The install side runs the built
// installer there unattended (keys from a file, output into a log, drive C
// a fresh folder, the record saved in this benchmark's own state folder,
// the records of earlier runs taken away outside the timed span). The shell
// side runs one /bin/sh script in a fresh product folder: for a ZIP item
// `unzip -o ARCHIVE` (what an unzip child of the installer would be given,
// in the folder it extracts into; the installer unpacks these stored
// entries in its own process), for an LHA item `lhasa xfq2w=FOLDER ARCHIVE`
// (the installer decodes LHA archives in its own process). After a first
// run of each, both folders must hold the same files. The sides alternate
// run by run; medians are compared.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using bench::FilesUnder;
using bench::Which;
using dos::test::ArchiveFile;
using dos::test::DistributionItem;

std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}


struct Case {
  bool zip;
  int items;
  std::string dist, keys, c, direct, log, script, state;  // script: the shell script's file
};

void Fresh(const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

Case MakeCase(const std::string& root, bool zip, int items, const std::string& unzip, const std::string& lhasa) {
  Case c{zip, items, {}, {}, {}, {}, {}, {}, {}};
  const std::string base = root + "/" + (zip ? "zip" : "lha") + std::to_string(items);
  c.dist = base + "/a";
  c.keys = base + "/keys";
  c.c = base + "/c";
  c.direct = base + "/direct";
  c.log = base + "/log.txt";
  c.state = std::string(std::getenv("XDG_STATE_HOME")) + "/diskinst";
  fs::create_directories(c.dist);
  std::vector<DistributionItem> list;
  std::string script = "set -e\ncd " + Quoted(c.direct) + "\n";
  for (int i = 0; i < items; ++i) {
    const std::string stem = "I" + std::to_string(i);
    std::vector<ArchiveFile> files = {{stem + "A.TXT", "the first file of item " + stem + "\r\n"},
                                      {stem + "B.DAT", std::string(2000 + i % 100, char('a' + i % 26))},
                                      {stem + "C.DOC", std::string(600, 'd') + stem}};
    const std::string name = stem + (zip ? ".ZIP" : ".LZH");
    list.push_back({name, zip ? dos::test::StoredZip(files) : dos::test::StoredLzh(files)});
    const std::string archive = Quoted(c.dist + "/" + name);
    script += zip ? Quoted(unzip) + " -o " + archive + " </dev/null\n"
                  : Quoted(lhasa) + " xfq2w=" + Quoted(c.direct) + " " + archive + " </dev/null\n";
  }
  dos::test::WriteDistribution(c.dist, "Items Bench", "PROD", list);
  c.script = base + "/steps.sh";
  std::ofstream(c.script) << script;
  std::ofstream(c.keys) << dos::test::UnattendedKeys();
  return c;
}

double InstallOnce(const bench::Options& o, const Case& c) {
  Fresh(c.c);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(c.state, ec)) {
    if (entry.path().extension() == ".manifest") fs::remove(entry.path(), ec);
  }
  std::vector<std::string> env =
      bench::Environment({"DOS_DRIVES", "TERM", "INSTALL_RECORD"}, {"DOS_DRIVES=mount A " + c.dist + " -t floppy; mount C " + c.c});
  int code = 0;
  const double ms = bench::TimedRun(o.install, {}, c.dist, env, c.keys, c.log, &code);
  if (code != 0) bench::Fail("install ended with exit code " + std::to_string(code) + "; see " + c.log);
  return ms;
}

double ShellOnce(const Case& c) {
  Fresh(c.direct);
  int code = 0;
  const double ms = bench::TimedRun("/bin/sh", {c.script}, c.direct, bench::Environment({}, {}), "/dev/null",
                                    c.log, &code);
  if (code != 0) bench::Fail("the shell script ended with exit code " + std::to_string(code) + "; see " + c.log);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Options o = bench::ParseOptions("install_items_bench", argc, argv);
  if (argc < 3) o.runs = 5;  // the default of the others is for a run of milliseconds
  const std::string unzip = Which("unzip"), lhasa = Which("lhasa");
  const std::string root = bench::private_home + "/items";
  std::vector<Case> cases;
  for (bool zip : {true, false}) {
    for (int items : {10, 100, 1000}) cases.push_back(MakeCase(root, zip, items, unzip, lhasa));
  }
  std::printf("%-4s %6s %12s %12s %8s %16s %16s\n", "kind", "items", "install ms", "shell ms", "ratio",
              "install ms/item", "shell ms/item");
  std::map<std::string, double> per_item;
  for (const Case& c : cases) {
    InstallOnce(o, c);
    ShellOnce(c);
    if (FilesUnder(c.c + "/PROD") != FilesUnder(c.direct)) {
      bench::Fail("the installation and the shell script left different files; see " + c.c + " and " + c.direct);
    }
    std::vector<double> install, shell;
    for (int i = 0; i < o.runs; ++i) {
      install.push_back(InstallOnce(o, c));
      shell.push_back(ShellOnce(c));
    }
    const double install_ms = bench::Quantile(install, 0.5), shell_ms = bench::Quantile(shell, 0.5);
    const char* kind = c.zip ? "ZIP" : "LHA";
    per_item[std::string(kind) + std::to_string(c.items)] = install_ms / c.items;
    std::printf("%-4s %6d %12.2f %12.2f %8.3f %16.4f %16.4f\n", kind, c.items, install_ms, shell_ms,
                install_ms / shell_ms, install_ms / c.items, shell_ms / c.items);
    std::fflush(stdout);
  }
  for (const char* kind : {"ZIP", "LHA"}) {
    const std::string k = kind;
    std::printf("%s: install's cost per item at 1000 items / at 100 items %.3f (target <= 1.5)\n", kind,
                per_item[k + "1000"] / per_item[k + "100"]);
  }
  return 0;
}
