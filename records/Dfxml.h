#pragma once
// A listing in DFXML (Digital Forensics XML, version 1.2), as forensic labs and
// archives read it: the source, the volume, and one fileobject per entry with its
// name, size, times, byte runs and digests. Written as the tree is walked: nothing
// but the current entry is held.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/ByteRuns.h"
#include "records/Digests.h"

namespace vel {

class velDiskImage;
class velDiskImageFile;

class velDfxmlWriter {
public:
  using Sink = std::function<void(std::string_view text)>;
  explicit velDfxmlWriter(Sink sink) : m_sink(std::move(sink)) {}

  // The document's head, the source and the opening of the volume. commandLine is
  // recorded as given; program is "vellicor-cli".
  void Begin(const velDiskImage& image, const std::string& imagePath, const std::string& commandLine);
  // One entry: path is its "/"-separated path below the root, as listed; runs null
  // when the reader lists no areas; hex the digests in the order of kinds.
  void FileObject(const velDiskImageFile& entry, std::string_view path, const std::vector<TByteRun>* runs,
                  const std::vector<DigestKind>& kinds, const std::vector<std::string>& hex);
  // Closes the volume and the document.
  void End();

private:
  void Put(std::string_view text) { m_text += text; }
  void Element(std::string_view indent, std::string_view name, std::string_view value);
  void Flush(bool always);

  Sink m_sink;
  std::string m_text;
  std::int64_t m_id = 0;
};

// Text with &, <, >, ' and " written as XML references, and every character XML 1.0
// cannot hold (C0 controls but tab, newline and carriage return) and every other
// control character (DEL, C1) written as "\xNN" text, so that a name never breaks
// the document or reaches a terminal raw.
void AppendXmlText(std::string_view text, std::string& out);

}  // namespace vel
