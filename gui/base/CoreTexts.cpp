// The texts the core library writes in English (it has no Qt), in the user's
// language: the captions of the properties windows' rows, listed here so that
// the translation tools find them (PropertySection shows each through its
// context), and the core's messages and sizes, through CoreText.
#include "gui/base/CoreTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <vector>

namespace vel::ui {
namespace {

// The tables below repeat this context as a literal, because lupdate reads the source text and
// cannot follow a constant. The two must agree, since Translate looks strings up under this name.
constexpr const char* kContext = "vel::ui::CoreText";

// Fixed lines of the core, translated whole.
[[maybe_unused]] const char* const kLines[] = {
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "No errors"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "The image structure is damaged"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "The file start offset exceeds the image size"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "The file end offset exceeds the image size"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "The file data offset exceeds the image size."),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "The cluster chain is broken."),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "The folder is damaged and/or contains damaged items."),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "The stored file name was too long and has been cut."),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "The compressed file data cannot be read."),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "Sectors of its data cannot be read from the container holding the disk."),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "Normal"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "Directory"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "Hidden"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "System"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "Archive"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "Raw disk data"),
};

// Messages with numbers or names: the core's English form, and the form to
// translate with %1, %2 ... for its captured parts.
struct Pattern {
  // A regular expression, anchored at both ends so that it takes a whole line and not a phrase
  // inside a longer message. Each capturing group yields one value for Translatable; the message's
  // own parentheses are escaped and capture nothing.
  const char* English;
  // Serves as the lookup key too. %n stands for group n of English, so groups and markers must
  // agree in number: "Selected 3 files (1.5 KB)" gives %1 = 3 and %2 = 1.5 KB.
  const char* Translatable;
};
// Tried from top to bottom, and the first match ends the search, so a loose pattern such as the
// one that begins with (.*) must not stand where it would take lines meant for a later one. "1
// sector" and "8 sectors" share the form "%1 sector(s)", and the count of entries may have its
// digits grouped by blanks, as in "1 024 entries".
const Pattern kPatterns[] = {
    {"^Selected (\\d+) files \\((.*)\\)$", QT_TRANSLATE_NOOP("vel::ui::CoreText", "Selected %1 files (%2)")},
    {"^Selected (\\d+) folders \\((.*)\\)$", QT_TRANSLATE_NOOP("vel::ui::CoreText", "Selected %1 folders (%2)")},
    {"^Selected (\\d+) file\\(s\\) and (\\d+) folder\\(s\\) \\((.*)\\)$",
     QT_TRANSLATE_NOOP("vel::ui::CoreText", "Selected %1 file(s) and %2 folder(s) (%3)")},
    {"^(.*) folder \\((.*)\\)$", QT_TRANSLATE_NOOP("vel::ui::CoreText", "%1 folder (%2)")},
    {"^(-?\\d+) Files, (-?\\d+) Folders$", QT_TRANSLATE_NOOP("vel::ui::CoreText", "%1 Files, %2 Folders")},
    {"^Reading folder contents \\((\\d+)% done\\)$",
     QT_TRANSLATE_NOOP("vel::ui::CoreText", "Reading folder contents (%1% done)")},
    {"^(-?\\d+) cluster\\(s\\)$", QT_TRANSLATE_NOOP("vel::ui::CoreText", "%1 cluster(s)")},
    {"^(\\d+) sectors?$", QT_TRANSLATE_NOOP("vel::ui::CoreText", "%1 sector(s)")},
    {"^(\\d[\\d ]*) entries$", QT_TRANSLATE_NOOP("vel::ui::CoreText", "%1 entries")},
};

// These entries offer the unit names to the translation tools. Units recognises the same five
// words through its own expression, so a new unit has to be added in both places.
[[maybe_unused]] const char* const kUnits[] = {
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "byte"), QT_TRANSLATE_NOOP("vel::ui::CoreText", "bytes"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "KB"),   QT_TRANSLATE_NOOP("vel::ui::CoreText", "MB"),
    QT_TRANSLATE_NOOP("vel::ui::CoreText", "GB"),
};

// Qt hands back the source text when it finds no translation, so callers take a result that
// differs from the input as the sign that there was one. A translation spelled exactly like the
// English counts as none.
QString Translate(const char* text) { return QCoreApplication::translate(kContext, text); }

// The size units in a text ("1.5 KB (1 536 bytes)"), each after a number.
QString Units(QString text) {
  // A unit counts only after a digit and one blank, and only as a whole word, so "KB" without a
  // number and "5 KBytes" are left alone. Group 2 is the unit itself.
  static const QRegularExpression unit(QStringLiteral("(\\d) (bytes|byte|KB|MB|GB)\\b"));
  QString out;
  qsizetype last = 0;
  // The matches hold offsets into text, which stays untouched while the result grows in out;
  // replacing in place would shift the offsets of later matches.
  for (auto it = unit.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Copies what lies between the previous unit and this one, then adds the translated unit. In
    // "1.5 KB (1 536 bytes)" the first unit spans offsets 4 to 6, so "1.5 " is copied; the second
    // starts at 14, so " (1 536 " is copied from offset 6. That leaves last at 19 and the closing
    // parenthesis for the return.
    out += text.mid(last, m.capturedStart(2) - last) + Translate(m.captured(2).toUtf8().constData());
    last = m.capturedEnd(2);
  }
  // With no match last is still 0, and the whole text comes back unchanged.
  return out + text.mid(last);
}

// Matches the whole line against kPatterns and rebuilds it from the translated form and the
// captured values. When the matching pattern has no translation the result equals the input, and
// Line relies on that to go on to its next attempt.
QString Patterns(const QString& line) {
  // Compiled once: the status bar asks at every change of the selection.
  static const std::vector<QRegularExpression> compiled = [] {
    std::vector<QRegularExpression> out;
    // Keeps the order of kPatterns, because the loop below pairs the two by index; skipping one
    // here would give every later expression the wrong Translatable.
    for (const Pattern& p : kPatterns) out.emplace_back(QString::fromLatin1(p.English));
    return out;
  }();
  for (std::size_t i = 0; i < compiled.size(); ++i) {
    const Pattern& p = kPatterns[i];
    if (const QRegularExpressionMatch m = compiled[i].match(line); m.hasMatch()) {
      QString out = Translate(p.Translatable);
      // Without a translation the core's own text stands, word for word.
      if (out == QLatin1String(p.Translatable)) return line;
      // Group 0 is the whole match, so the values start at 1. Each arg call replaces the
      // lowest-numbered marker still present, which lets a translation put %2 before %1. The
      // values go through Units because one may be a size: for "Selected 3 files (1.5 KB)" the 3
      // passes unchanged and the KB is translated.
      for (int g = 1; g <= m.lastCapturedIndex(); ++g) out = out.arg(Units(m.captured(g)));
      return out;
    }
  }
  // No pattern matched, but the line may still hold a size, such as "1.5 KB (1 536 bytes)".
  return Units(line);
}

// Tries the most exact reading first and returns at the first one that changes the text: the whole
// line, the patterns, a list of attributes, and last the units alone. A line that none of them can
// translate comes back as it was.
QString Line(const QString& line) {
  const QByteArray utf8 = line.toUtf8();
  const QString whole = Translate(utf8.constData());
  if (whole != line) return whole;
  // Patterns ends in Units when nothing matches, so a line with a translatable size returns here
  // and is not tried as a list.
  if (const QString patterned = Patterns(line); patterned != line) return patterned;
  // A list of attributes ("Directory, Archive").
  if (line.contains(QStringLiteral(", "))) {
    QStringList parts = line.split(QStringLiteral(", "));
    // All or nothing, so that a list is not shown half translated. "Directory, Archive" is looked
    // up as two entries of kLines; if either comes back unchanged, the joined result is dropped.
    // The loop overwrites only the split copy, so line still holds the English for the return at
    // the end.
    bool all = true;
    for (QString& part : parts) {
      const QString t = Translate(part.toUtf8().constData());
      all = all && t != part;
      part = t;
    }
    if (all) return parts.join(QStringLiteral(", "));
  }
  // When no pattern matched, Patterns has already run Units without effect. The call matters for a
  // line whose pattern matched but has no translation: its sentence stays English while its units
  // are still translated.
  return Units(line);
}

// The readers' and containers' facts (ext, NTFS, the CD set's tracks, the
// virtual disks) come in as "Label:" too.
[[maybe_unused]] const char* const kPropertyCaptions[] = {
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Allocated size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "ApplicationID:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Backing file:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Backup boot sector used:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Block groups:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Block size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Blocks per group:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Blocks:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Boot Backup Sector #:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Boot Region:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Boot Volume Label:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Bootable for CPU:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Browsed through:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Bytes per Sector:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Checksums:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Chunk size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Chunks:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Cluster Count:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Cluster Heap Offset:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Cluster Size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Cluster size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Clusters in Use:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Compressed size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Compression:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Container:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Copyright file:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Created at:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Creator OS:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Damage:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Damaged MFT records:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Damaged index blocks:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Data offset:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "DataPreparer:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Developer:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Dirty:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Disc format:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Effective at:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Expired at:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Extents:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "FAT Length:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "FAT Media Descriptor:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "FAT Offset:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "FAT Size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "FSInfo Sector #:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Features:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "File System Revision:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "File system:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "File:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Files and folders:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "First VBR offset:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "First part:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Free Clusters:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Free blocks:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Free inodes:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Grain size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Group descriptor size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Groups per flex group:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Image format:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Index block size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Index blocks read:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Inode size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Inodes per group:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Inodes:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Last mounted on:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Last mounted:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Last written:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Logical sector size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "MFT cluster:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "MFT mirror cluster:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "MFT mirror used:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "MFT record size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "MFT records:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Media Descriptor:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Metadata files:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Modified at:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Mount count:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "NTFS version:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Needs recovery:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Next Free Cluster #:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Number of FATs:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Number of Heads:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "OEM Name:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Parent chain:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Parent:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Partition %1:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Partition shown:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Partition table:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Partition:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Parts:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Percent in Use:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Physical Number:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Pieces decoded:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Publisher:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Root Cluster #:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Root Directory Cluster:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Root Size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Sector Size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Sector size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Sectors Hidden:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Sectors Per Track:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Sectors Reserved:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Segments:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Serial Number:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Sessions:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "State:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Stored MD5:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Subclusters:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Superblock:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Total Clusters:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Total Sectors:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Total sectors:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Track %1:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "UUID:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Unpacked size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Virtual size:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Volume Flags:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Volume GUID:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Volume Label:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Volume Serial Number:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Volume label:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Volume name:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Volume serial number:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "VolumeSet:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "Volumes count:"),
    QT_TRANSLATE_NOOP("vel::ui::PropertySection", "ext version:"),
};

}  // namespace

// Translates line by line, because the fixed lines and the patterns each describe a single line. A
// message of several lines may therefore come back partly translated, each line standing for
// itself.
QString CoreText(const std::string& english) {
  // Empty parts are kept by split, so blank lines and a final line break survive the join at the
  // end.
  QStringList lines = QString::fromStdString(english).split(QStringLiteral("\n"));
  for (QString& l : lines) {
    // Splitting "\r\n" text at "\n" leaves the "\r" on the line, where it would defeat the lookup
    // of the whole line. It is taken off first and put back afterwards, so the text keeps its kind
    // of line ends.
    const bool cr = l.endsWith('\r');
    if (cr) l.chop(1);
    l = Line(l) + (cr ? QStringLiteral("\r") : QString());
  }
  return lines.join(QStringLiteral("\n"));
}

QString CoreText(const QString& english) { return CoreText(english.toStdString()); }

// Goes straight to the patterns and units, without the lookup of fixed lines or attribute lists: a
// value that happens to read "System" or "Archive" stays as it is, while "8 sectors" or "1.5 KB"
// is translated. The text is not split either, so a pattern has to fit the value as a whole.
QString CoreValue(const std::string& english) { return Patterns(QString::fromStdString(english)); }

}  // namespace vel::ui
