#pragma once
// What an extraction wrote, for archives and labs: a JSON-lines record of every
// file written (its path below DEST, size, date, digests), skipped, renamed or
// failed and why (--manifest FILE), and the digests of the files written in the
// tagged form sha256sum -c reads (--hash without --manifest).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/vel_DiskImage.h"
#include "records/Digests.h"

namespace vel::cli {

class ExtractionManifest {
public:
  ExtractionManifest(std::string destination, std::vector<DigestKind> kinds, bool datesSet);
  ~ExtractionManifest();
  ExtractionManifest(const ExtractionManifest&) = delete;
  ExtractionManifest& operator=(const ExtractionManifest&) = delete;

  // Writes the records to file, created or emptied; never through a link standing
  // at its name. False with the reason when it cannot be opened.
  bool Open(const std::string& file, std::string& error);
  // Takes one event of the extraction engine.
  void Note(ExtractNotifyKind kind, const std::string& path, std::uint32_t value);
  // The last record: the counts, and whether a signal stopped the run.
  void Finish(bool stopped);
  bool WriteFailed() const { return m_writeFailed; }

private:
  std::string Relative(const std::string& target) const;
  void Line(const std::string& json);
  void Written(const std::string& target);

  std::string m_below;  // the destination with one trailing "/"
  std::vector<DigestKind> m_kinds;
  bool m_datesSet;
  std::FILE* m_file = nullptr;
  bool m_writeFailed = false;
  std::int64_t m_written = 0, m_skipped = 0, m_renamed = 0, m_failed = 0;
};

}  // namespace vel::cli
