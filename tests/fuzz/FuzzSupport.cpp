#include "tests/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/Text.h"
#include "records/ByteRuns.h"
#include "records/Dfxml.h"

namespace vel::fuzz {

InputFile::InputFile(const std::uint8_t* data, std::size_t size) {
  const char* base = std::getenv("TMPDIR");
  // mkstemp replaces the XXXXXX in place, so m_path ends up as the real name that the destructor
  // removes.
  m_path = std::string(base && *base ? base : "/tmp") + "/vellicor-fuzz-XXXXXX";
  const int fd = ::mkstemp(m_path.data());
  if (fd < 0) std::abort();
  // write may take only part of the data, so it repeats until all of it is stored.
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += std::size_t(n);
  }
  ::close(fd);
}

InputFile::~InputFile() { ::unlink(m_path.c_str()); }

namespace {
// Discards the data but counts it, so a reader cannot skip work unnoticed.
class NullStream : public velOutputStream {
public:
  bool Write(const void*, std::size_t size) override {
    Total += size;
    return true;
  }
  // A hole of a sparse file is counted, not written: a claimed size of terabytes
  // costs nothing.
  bool Skip(std::uint64_t size) override {
    Total += size;
    return true;
  }
  std::uint64_t Total = 0;
};

void ReadBranch(velDiskImage& image, velDiskImageFile& folder, const std::string& path, const TByteRunMap* runs,
                velDfxmlWriter& dfxml) {
  for (int i = 0; i < folder.Count(); ++i) {
    velDiskImageFile& e = *folder.Items(i);
    if (e.IsDot() || e.IsDotDot()) continue;
    std::string here = path.empty() ? std::string() : path + "/";
    e.Name.AppendUtf8(here);
    const auto found = runs ? runs->find(&e) : TByteRunMap::const_iterator();
    dfxml.FileObject(e, here, runs && found != runs->end() ? &found->second : nullptr, {}, {});
    if (e.IsFolder()) {
      ReadBranch(image, e, here, runs, dfxml);
    } else {
      NullStream s;
      image.ExtractToStream(e, s);
    }
  }
}
}  // namespace

void ReadAllFiles(velDiskImage& image) {
  // The areas, the byte runs made from them and a DFXML listing of the tree, as
  // "list --dfxml" writes it, then every file's data.
  image.ListAreas([](const TImageArea&) {});
  TByteRunMap runs;
  const bool haveRuns = CollectByteRuns(image, runs);
  velDfxmlWriter dfxml([](std::string_view) {});
  dfxml.Begin(image, "fuzz.img", "vellicor-cli list --dfxml fuzz.img");
  ReadBranch(image, *image.GetRoot(), std::string(), haveRuns ? &runs : nullptr, dfxml);
  dfxml.End();
}

}  // namespace vel::fuzz
