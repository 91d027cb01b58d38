/*
 * Writes the listing as text gathered in m_text and passed to the sink in pieces. Begin writes the
 * head and leaves the volume element open, FileObject adds one entry inside it, and End closes it,
 * so they must be called in that order. Values of unknown content go through Element, which
 * escapes them; what goes straight to Put lands in the document as it stands. Flush runs only once
 * a call's markup is complete, so no piece ends inside a fileobject.
 */
#include "records/Dfxml.h"

#include <ctime>

#include "common/DateTime.h"
#include "common/Text.h"
#include "image/vel_DiskImage.h"

namespace vel {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendByteEscape(unsigned value, std::string& out) {
  out += "\\x";
  out += kHexDigits[(value >> 4) & 15];
  out += kHexDigits[value & 15];
}

std::string NowUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // The text takes 20 characters and its terminating zero.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// "2024-05-01T12:00:00" from an entry's time, or "" when it records none.
std::string TimeText(TDateTime time) {
  // Zero stands for no time; the empty text makes FileObject leave the element out.
  if (time == 0) return {};
  std::string text;
  AppendIsoDateTimeText(time, text);
  // Index 10 is the place between date and time: "2024-05-01 12:00:00" becomes
  // "2024-05-01T12:00:00".
  if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
  return text;
}

}  // namespace

void AppendXmlText(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test below,
    // so UTF-8 letters beyond ASCII would be escaped.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '\'': out += "&apos;"; continue;
      case '"': out += "&quot;"; continue;
      default: break;
    }
    // Tab, newline and carriage return fall in this range too: a newline in a name becomes the
    // four characters \x0a.
    if (c < 0x20 || c == 0x7f) {
      AppendByteEscape(c, out);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080..U+009F, the C1 controls, as their code.
      AppendByteEscape(static_cast<unsigned char>(text[i + 1]), out);
      // The pair is used up together: C2 85 becomes \x85, and without this step the lone 85 would
      // follow as broken UTF-8.
      ++i;
    } else {
      out += char(c);
    }
  }
}

// Only value is escaped; indent and name must already be fit for markup.
void velDfxmlWriter::Element(std::string_view indent, std::string_view name, std::string_view value) {
  Put(indent);
  Put("<");
  Put(name);
  Put(">");
  AppendXmlText(value, m_text);
  Put("</");
  Put(name);
  Put(">\n");
}

// Hands over the text once 1 MiB has gathered, or whatever there is when always is set. The view
// the sink gets is good only during the call, as m_text is cleared right after.
void velDfxmlWriter::Flush(bool always) {
  if (always || m_text.size() >= (1 << 20)) {
    m_sink(m_text);
    m_text.clear();
  }
}

void velDfxmlWriter::Begin(const velDiskImage& image, const std::string& imagePath, const std::string& commandLine) {
  Put("<?xml version='1.0' encoding='UTF-8'?>\n"
      "<dfxml xmlns='http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML'\n"
      "  xmlns:dc='http://purl.org/dc/elements/1.1/'\n"
      "  xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'\n"
      "  version='1.2.0'>\n"
      "  <metadata>\n"
      "    <dc:type>Disk Image</dc:type>\n"
      "  </metadata>\n"
      "  <creator version='1.0'>\n");
  Element("    ", "program", "vellicor-cli");
  Element("    ", "version", VELLICOR_VERSION);
  Put("    <execution_environment>\n");
  Element("      ", "command_line", commandLine);
  Element("      ", "start_time", NowUtc());
  Put("    </execution_environment>\n"
      "  </creator>\n"
      "  <source>\n");
  Element("    ", "image_filename", imagePath);
  Element("    ", "imagesize", std::to_string(image.FileSize));
  Put("  </source>\n");
  const std::string offset = std::to_string(image.DataOffset);
  Put("  <volume offset='" + offset + "'>\n");
  Element("    ", "partition_offset", offset);
  Element("    ", "sector_size", std::to_string(image.StoredSectorBytes()));
  // Widened before multiplying, so the product is worked out in 64 bits.
  Element("    ", "block_size", std::to_string(std::int64_t(image.SectorsPerBlock) * image.StoredSectorBytes()));
  std::string_view fileSystem = image.FileSystemName;  // FAT pads its type name with blanks
  while (!fileSystem.empty() && fileSystem.back() == ' ') fileSystem.remove_suffix(1);
  Element("    ", "ftype_str", fileSystem);
  Element("    ", "block_count", std::to_string(image.SectorCount));
  Flush(false);
}

void velDfxmlWriter::FileObject(const velDiskImageFile& entry, std::string_view path, const std::vector<TByteRun>* runs,
                                const std::vector<DigestKind>& kinds, const std::vector<std::string>& hex) {
  Put("    <fileobject>\n");
  Element("      ", "filename", path);
  // Ids count from 1 over the writer's life, in the order entries are given.
  Element("      ", "id", std::to_string(++m_id));
  // Folder is tested before link, here and for meta_type, so the two elements agree for each
  // entry.
  Element("      ", "name_type", entry.IsFolder() ? "d" : entry.IsLink() ? "l" : "r");
  Element("      ", "filesize", std::to_string(entry.Size));
  Element("      ", "alloc", "1");
  Element("      ", "meta_type", entry.IsFolder() ? "2" : entry.IsLink() ? "3" : "1");
  // The mask drops the file type bits and keeps the permissions, written in decimal: octal 0100644
  // gives 420. A mode of 0 is left out.
  if (entry.Mode != 0) Element("      ", "mode", std::to_string(entry.Mode & 07777));
  for (const auto& [name, time] : {std::pair{"mtime", entry.Modified()}, std::pair{"atime", entry.Accessed()},
                                   std::pair{"crtime", entry.Created()}})
    if (const std::string text = TimeText(time); !text.empty()) Element("      ", name, text);
  if (entry.IsLink()) Element("      ", "link_target", std::string_view(entry.LinkTarget()));
  if (entry.Damaged) Element("      ", "damaged", "1");
  if (runs && !runs->empty()) {
    Put("      <byte_runs>\n");
    for (const TByteRun& run : *runs) {
      Put("        <byte_run file_offset='" + std::to_string(run.FileOffset) + "' fs_offset='" +
          std::to_string(run.FsOffset) + "' img_offset='" + std::to_string(run.ImgOffset) + "' len='" +
          std::to_string(run.Length) + "'/>\n");
    }
    Put("      </byte_runs>\n");
  }
  // Stops at the shorter list, so an entry without digests can pass an empty hex.
  for (std::size_t k = 0; k < kinds.size() && k < hex.size(); ++k)
    Put(std::string("      <hashdigest type='") + DigestName(kinds[k]) + "'>" + hex[k] + "</hashdigest>\n");
  Put("    </fileobject>\n");
  Flush(false);
}

void velDfxmlWriter::End() {
  Put("  </volume>\n</dfxml>\n");
  // Forced, since text still below the 1 MiB mark would otherwise never reach the sink.
  Flush(true);
}

}  // namespace vel
