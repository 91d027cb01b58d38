/*
 * Turns the events of an extraction into JSON records, one a line, or prints just digest lines on
 * standard output when no record file is open. Note sorts the events and builds the records; a
 * finished file goes on to Written, which looks at what now stands on disk and reads it back for
 * the digests. Open has to come before the first event for its record to be kept, and Finish after
 * the last. A failed write only sets a flag, so WriteFailed gives its full answer once Finish has
 * flushed.
 */
#include "cli/Manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/Json.h"
#include "cli/Output.h"

namespace vel::cli {
namespace {

const char* FailureText(std::uint32_t code) {
  // Only the low byte tells what failed; the bits above it carry an errno value, which Note adds
  // to the text.
  switch (code & 0xFF) {
    case CannotCreateFolder: return "the folder cannot be created";
    case CannotCreateFile: return "the file cannot be created";
    case CannotWriteData: return "the file cannot be written";
    case CannotReadData: return "the data cannot be read from the image";
    default: return "the file cannot be extracted";
  }
}

std::string LocalTimeText(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

// The digests of the file as it now stands on disk; none for a link or what
// cannot be read back (the reason then goes in error).
std::vector<std::string> DigestsOfFile(const std::string& path, const std::vector<DigestKind>& kinds,
                                       std::string& error) {
  // O_NOFOLLOW keeps the digest from being that of a link's target; the ELOOP it gives for a link
  // leaves error empty, so no hash_error is recorded.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ELOOP) error = std::strerror(errno);
    return {};
  }
  velDigester digester(kinds);
  std::vector<char> buffer(1 << 20);
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = std::strerror(errno);
    if (n <= 0) break;
    digester.Update(buffer.data(), std::size_t(n));
  }
  ::close(fd);
  // A read that failed midway has fed the digester part of the file, so its digests are dropped.
  if (!error.empty()) return {};
  return digester.FinishHex();
}

}  // namespace

ExtractionManifest::ExtractionManifest(std::string destination, std::vector<DigestKind> kinds, bool datesSet)
    : m_below(std::move(destination)), m_kinds(std::move(kinds)), m_datesSet(datesSet) {
  while (m_below.size() > 1 && m_below.back() == '/') m_below.pop_back();
  // The closing "/" makes Relative match whole folder names: "/out//" becomes "/out/", which
  // "/out2/a" does not start with. The root keeps its single slash.
  if (m_below != "/") m_below += '/';
}

ExtractionManifest::~ExtractionManifest() {
  if (m_file) std::fclose(m_file);
}

bool ExtractionManifest::Open(const std::string& file, std::string& error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  struct stat st {};
  // Checked on the open descriptor, so the answer is about the very file that will be written.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    error = "not a regular file";
    return false;
  }
  if (fd < 0) {
    error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return false;
  }
  m_file = ::fdopen(fd, "w");
  if (!m_file) {
    // The reason is taken before close, which may change errno. Once fdopen succeeds, the stream
    // owns the descriptor and the destructor closes both.
    error = std::strerror(errno);
    ::close(fd);
  }
  return m_file != nullptr;
}

std::string ExtractionManifest::Relative(const std::string& target) const {
  return target.starts_with(m_below) ? target.substr(m_below.size()) : target;
}

void ExtractionManifest::Line(const std::string& json) {
  if (!m_file) return;
  // The stream is buffered, so a full disk may show only at a later line or at the flush in
  // Finish.
  if (std::fputs(json.c_str(), m_file) < 0 || std::fputc('\n', m_file) < 0) m_writeFailed = true;
}

void ExtractionManifest::Written(const std::string& target) {
  ++m_written;
  const std::string path = Relative(target);
  struct stat st {};
  // lstat describes a link itself, so a link is recorded as one and its target is not hashed.
  const bool stated = ::lstat(target.c_str(), &st) == 0;
  const bool link = stated && S_ISLNK(st.st_mode);
  std::string error;
  const std::vector<std::string> digests =
      m_kinds.empty() || link || !stated ? std::vector<std::string>{} : DigestsOfFile(target, m_kinds, error);
  if (!m_file) {
    // --hash alone: the tagged lines of sha256sum --tag, which sha256sum -c checks.
    std::string escaped;
    AppendEscaped(path, escaped);
    for (std::size_t k = 0; k < digests.size(); ++k) {
      std::string tag = DigestName(m_kinds[k]);
      for (char& c : tag) c = char(std::toupper(static_cast<unsigned char>(c)));
      std::printf("%s (%s) = %s\n", tag.c_str(), escaped.c_str(), digests[k].c_str());
    }
    return;
  }
  std::string out;
  JsonWriter w(out, false);
  w.BeginObject().String("event", "written").String("path", path).String("type", link ? "link" : "file");
  if (stated) {
    w.Int("size", std::int64_t(st.st_size)).Plain("modified", LocalTimeText(st.st_mtime));
    w.Bool("dates_set", m_datesSet);
  }
  for (std::size_t k = 0; k < digests.size(); ++k) w.Plain(DigestName(m_kinds[k]), digests[k]);
  if (!error.empty()) w.String("hash_error", error);
  w.EndObject();
  Line(out);
}

void ExtractionManifest::Note(ExtractNotifyKind kind, const std::string& path, std::uint32_t value) {
  std::string out;
  JsonWriter w(out, false);
  switch (kind) {
    // Written counts the file and writes its own record, so the shared ending below must not run.
    case ExtractNotifyKind::FileDone: Written(path); return;
    case ExtractNotifyKind::FileLeftAlone:
      ++m_skipped;
      w.BeginObject().String("event", "skipped").String("path", Relative(path)).String("reason", "it exists");
      break;
    case ExtractNotifyKind::NameReplaced:
      ++m_renamed;
      w.BeginObject()
          .String("event", "renamed")
          .String("path", Relative(path))
          .String("reason", value == NameTaken ? "the name is taken by another entry" : "the stored name is unsafe");
      break;
    case ExtractNotifyKind::ExtractError: {
      ++m_failed;
      std::string reason = FailureText(value);
      // With value 0x1C00 | CannotWriteData, the shift gives 28, ENOSPC on Linux: "the file cannot
      // be written: " and the system's text. Zero means no errno was given.
      if (value >> 8) reason += std::string(": ") + std::strerror(int(value >> 8));
      w.BeginObject().String("event", "failed").String("path", Relative(path)).String("reason", reason);
      break;
    }
    default: return;
  }
  w.EndObject();
  Line(out);
}

void ExtractionManifest::Finish(bool stopped) {
  if (!m_file) return;
  std::string out;
  JsonWriter w(out, false);
  w.BeginObject()
      .String("event", "summary")
      .Int("written", m_written)
      .Int("skipped", m_skipped)
      .Int("renamed", m_renamed)
      .Int("failed", m_failed)
      .Bool("stopped", stopped)
      .EndObject();
  Line(out);
  // fflush hands the buffered lines to the kernel and fsync waits for the disk, so errors that
  // appear only then are still caught.
  if (std::fflush(m_file) != 0 || ::fsync(fileno(m_file)) != 0) m_writeFailed = true;
}

}  // namespace vel::cli
