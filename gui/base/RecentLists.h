#pragma once
// The two most-recently-used lists of the settings store: image files (Last\File0
// to File8, shown in the File menu) and extraction folders (Last\Folder0 to
// Folder19). Index 0 is the newest; duplicates are compared ignoring ASCII case.
// The lists are read from the store on every change, so two running copies of the
// program do not overwrite each other's additions.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace vel::ui {

constexpr int kRecentFilesLimit = 9;
constexpr int kRecentFoldersLimit = 20;

// The list with path moved (or added) to the front. A path already there (ASCII
// case ignored; every match) is taken out first; otherwise entries are dropped
// from the end while the list holds limit or more.
QStringList AddToRecentList(QStringList list, const QString& path, int limit);
// The list without its first entry equal to path when both are lower-cased.
QStringList RemoveFromRecentList(QStringList list, const QString& path);

// The non-empty stored values prefix + 0 .. count-1, in order.
QStringList ReadRecentList(const QString& prefix, int count);
// Stored recent files with their value index (a gap in the stored list stays a
// gap in the numbering of the menu).
std::vector<std::pair<int, QString>> RecentFileEntries();
// The menu caption of a recent file: "&" + (index + 1) + " " + path, with any "&"
// of the path shown as itself.
QString RecentFileCaption(int index, const QString& path);

// How a recent file is stored: absolute and canonical (links resolved), so the
// entry holds from any working folder and one file has one entry.
QString RecentFilePath(const QString& path);
// Adds the file as RecentFilePath has it.
void AddRecentFile(const QString& path);
void RemoveRecentFile(const QString& path);
void AddRecentFolder(const QString& folder);
QStringList LoadRecentFolders();

}  // namespace vel::ui
