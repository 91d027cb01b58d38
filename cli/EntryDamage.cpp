/*
 * Decides whether an entry is damaged in itself or only marked for what lies below it, and puts
 * the reason into words. DamageLines builds on both: Note filters entries through DamagedItself
 * and prints the text of DamageReasonOf until its limit is reached, and Finish then reports the
 * rest as a number, so it belongs after the last Note.
 */
#include "cli/EntryDamage.h"

#include "cli/Args.h"
#include "cli/Output.h"
#include "image/ImageProperties.h"

namespace vel::cli {
namespace {

// Looks at direct children only: damage deeper down counts only when the child folder leading to
// it is marked too. Folder links are skipped.
bool HoldsDamaged(const velDiskImageFile& folder) {
  for (int i = 0; i < folder.Count(); ++i) {
    const velDiskImageFile& child = *folder.Items(i);
    if (!child.IsFolderLink() && child.Damaged) return true;
  }
  return false;
}

// "The cluster chain is broken." as a clause: "the cluster chain is broken".
std::string Clause(std::string line) {
  while (!line.empty() && line.back() == '.') line.pop_back();
  if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z') line[0] = char(line[0] - 'A' + 'a');
  return line;
}

}  // namespace

bool DamagedItself(velDiskImage& image, const velDiskImageFile& entry) {
  if (!entry.Damaged) return false;
  if (image.HasOwnDamage(entry) || (&entry == image.GetRoot() && image.RootUnreadable)) return true;
  // A folder marked with nothing damaged below it is damaged in itself.
  return !entry.IsFolder() || !HoldsDamaged(entry);
}

// The first source with an answer wins: the marked reason, the unreadable root, the entry's own
// flags, the state of a folder's contents, then the image's general reason.
std::string DamageReasonOf(velDiskImage& image, const velDiskImageFile& entry) {
  if (!entry.Damaged) return "";
  if (const std::string_view marked = image.MarkedReason(entry); !marked.empty()) return std::string(marked);
  if (&entry == image.GetRoot() && image.RootUnreadable) return "the root folder could not be read";
  // The DamageFolder bit is masked out, so a folder carrying only that flag falls through to the
  // wording about its contents.
  const std::uint32_t own = entry.DamageFlags & ~std::uint32_t(DamageFolder);
  std::string reason;
  if (own) {
    const auto loss = image.CaptureLoss.find(&entry);
    const std::string text = DamageText(own, loss == image.CaptureLoss.end() ? 0 : loss->second);
    // Joins the lines into one: "A is bad.\r\nB is lost." becomes "a is bad; b is lost". After the
    // last line, start lies past the end and the loop stops.
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      reason += (reason.empty() ? "" : "; ") + Clause(text.substr(start, end - start));
      start = end + 2;
    }
  }
  if (!reason.empty()) return reason;
  if (entry.IsFolder()) return HoldsDamaged(entry) ? "the folder holds damaged entries" : "the folder is damaged";
  const std::string_view base = image.DamageReason(entry);
  return base.empty() ? "damaged" : std::string(base);
}

void DamageLines::Note(const velDiskImageFile& entry, const std::string& path) {
  if (!DamagedItself(m_image, entry)) return;
  // An unreadable root was named when the image was opened.
  if (&entry == m_image.GetRoot() && m_image.RootUnreadable) {
    ++m_said;
    return;
  }
  // Counting goes on past the limit because Finish needs the total: with 23 entries, 20 are
  // printed and 3 are left for its line.
  if (++m_count > kMaxLines) return;
  std::string line = m_imagePath + ": ";
  AppendEscaped(path.empty() ? "/" : path, line);
  PrintError(line + ": damaged: " + DamageReasonOf(m_image, entry));
  ++m_said;
}

void DamageLines::Finish() {
  if (m_count <= kMaxLines) return;
  const std::int64_t more = m_count - kMaxLines;
  PrintError(m_imagePath + ": " + std::to_string(more) + (more == 1 ? " more damaged entry" : " more damaged entries") +
             " (ls -R --json lists them all)");
}

}  // namespace vel::cli
