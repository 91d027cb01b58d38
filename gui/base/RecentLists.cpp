/*
 * Keeps two most-recently-used lists in the settings store, one numbered value per entry. An
 * addition or removal reads the stored list, edits that copy and writes the numbered values back.
 * ReadRecentList drops empty values, so such a rewrite also closes gaps, while RecentFileEntries
 * keeps each value's own number.
 */
#include "gui/base/RecentLists.h"

#include <QDir>
#include <QFileInfo>

#include "gui/base/Settings.h"

namespace vel::ui {
namespace {

const QString kSection = QStringLiteral("Last");

QString AsciiUpper(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 'a' + 'A');
  return out;
}

// Writes values 0 to count-1; entries past count are not stored. With deleteRest, a list of 3 and
// count 9 writes 0 to 2 and deletes 3 to 8, so a shortened list leaves no stale tail.
void WriteList(const QString& prefix, const QStringList& list, int count, bool deleteRest) {
  for (int i = 0; i < count; ++i) {
    if (i < list.size())
      WriteSettingString(kSection, prefix + QString::number(i), list[i]);
    else if (deleteRest)
      DeleteSetting(kSection, prefix + QString::number(i));
  }
}

}  // namespace

QStringList AddToRecentList(QStringList list, const QString& path, int limit) {
  // Every entry naming the path goes, so a list that holds it twice is mended.
  const QString key = AsciiUpper(path);
  const qsizetype before = list.size();
  list.removeIf([&key](const QString& entry) { return AsciiUpper(entry) == key; });
  // An unchanged size means the path is new and needs room: at limit 9, a list of 9 loses its last
  // entry before the prepend.
  if (list.size() == before)
    while (!list.isEmpty() && list.size() >= limit) list.removeLast();
  list.prepend(path);
  return list;
}

QStringList RemoveFromRecentList(QStringList list, const QString& path) {
  const QString key = path.toLower();
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].toLower() == key) {
      list.removeAt(i);
      break;
    }
  }
  return list;
}

QStringList ReadRecentList(const QString& prefix, int count) {
  QStringList list;
  for (int i = 0; i < count; ++i) {
    const QString p = ReadSettingString(kSection, prefix + QString::number(i), QString());
    if (!p.isEmpty()) list << p;
  }
  return list;
}

std::vector<std::pair<int, QString>> RecentFileEntries() {
  std::vector<std::pair<int, QString>> entries;
  for (int i = 0; i < kRecentFilesLimit; ++i) {
    const QString p = ReadSettingString(kSection, "File" + QString::number(i), QString());
    if (!p.isEmpty()) entries.emplace_back(i, p);
  }
  return entries;
}

QString RecentFileCaption(int index, const QString& path) {
  QString shown = path;
  // A single "&" marks a menu shortcut, so the path's own are doubled: index 0 with /a&b gives "&1
  // /a&&b".
  shown.replace('&', QStringLiteral("&&"));
  return '&' + QString::number(index + 1) + ' ' + shown;
}

QString RecentFilePath(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  // canonicalFilePath() is empty for a file that does not exist; the cleaned absolute path then
  // stands in.
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

void AddRecentFile(const QString& path) {
  const QStringList list =
      AddToRecentList(ReadRecentList("File", kRecentFilesLimit), RecentFilePath(path), kRecentFilesLimit);
  WriteList("File", list, kRecentFilesLimit, true);
}

void RemoveRecentFile(const QString& path) {
  const QStringList list = RemoveFromRecentList(ReadRecentList("File", kRecentFilesLimit), path);
  WriteList("File", list, kRecentFilesLimit, true);
}

void AddRecentFolder(const QString& folder) {
  const QStringList list = AddToRecentList(ReadRecentList("Folder", kRecentFoldersLimit), folder, kRecentFoldersLimit);
  WriteList("Folder", list, kRecentFoldersLimit, true);
}

QStringList LoadRecentFolders() { return ReadRecentList("Folder", kRecentFoldersLimit); }

}  // namespace vel::ui
