// Fuzzes the reading of archival diskette images (ImageDisk, Teledisk,
// CopyQM, ...) as diskette media read them: the format told by content,
// the conversion to sectors (the diskette library runs in a forked copy, so
// its own faults on hostile bytes come back as a refusal), and the FAT
// reader over the sectors it gives. Checked: a conversion gives either
// sectors of whole sectors' length within the diskette bounds or a reason,
// never both; a tree that opens reads every file back at its size.
//
// Seeds (fuzz/corpus/archival_image_fuzzer): the ImageDisk, Teledisk and
// CopyQM images of the sample's third diskette (tests/fixtures/images,
// dsktrans -otype imd|tele|copyqm), and each cut short.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/drives/archival_image.h"
#include "platform/drives/fat_image.h"
#include "platform/drives/medium_format.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const dos::MediumKind kind = dos::SniffMediumBytes(bytes, size, size);
  if (kind.format != dos::MediumFormat::kArchival) return 0;
  const int fd = memfd_create("fuzzed-image", MFD_CLOEXEC);
  Check(fd >= 0);
  Check(write(fd, bytes, size) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  std::vector<uint8_t> sectors;
  std::string reason;
  const bool ok = dos::ReadArchivalImage(path, kind.library_type, &sectors, &reason);
  close(fd);
  Check(ok == reason.empty());
  Check(ok ? !sectors.empty() && sectors.size() % 128 == 0 && sectors.size() <= (size_t{8} << 20) : sectors.empty());
  if (!ok) return 0;

  dos::FatImageMemory image(sectors);
  std::unique_ptr<dos::FatImage> fat;
  if (dos::FatImage::Open(image, &fat) != dos::FatRead::kOk) return 0;
  for (const dos::FatEntry& entry : fat->entries()) {
    if (entry.is_directory) continue;
    uint64_t total = 0;
    Check(fat->ReadFile(entry, [&](const uint8_t*, size_t length) {
      total += length;
      return true;
    }));
    Check(total == entry.size);
  }
  return 0;
}
