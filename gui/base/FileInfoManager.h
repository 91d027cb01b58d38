#pragma once
// Type names and icons for file names inside an image, by extension, from the MIME
// database and the icon theme. Each distinct upper-cased extension is looked up
// once and kept; an entry's type index is also its icon index. Indices 0 to 3 are
// fixed: folder, open folder, the descending and the ascending sort mark.
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <vector>

namespace vel::ui {

class tqFileInfoManager {
public:
  enum FixedIndex : int { FolderIndex = 0, OpenFolderIndex = 1, SortDescendingIndex = 2, SortAscendingIndex = 3 };

  tqFileInfoManager();

  // The one instance of the program, made on first use.
  static tqFileInfoManager& Instance();

  // The key of a name: ".TXT" for "readme.txt", "" without a dot, ". " for a name
  // ending in a dot.
  static QString KeyOf(const QString& fileName);

  int TypeIndex(const QString& fileName);
  // Empty for an index outside the lists.
  QString TypeName(int index) const;
  QIcon Icon(int index) const;
  QString Key(int index) const;
  int Count() const { return int(m_keys.size()); }

  void Reset();

private:
  int Add(const QString& key, const QString& typeName, const QIcon& icon);

  QStringList m_keys;
  QStringList m_typeNames;
  std::vector<QIcon> m_icons;  // one icon, drawn at 16 and 32 pixels by the views
  QHash<QString, int> m_index;
};

// A theme icon by name, else the first of the fallbacks, else the style's icon.
QIcon ThemeIcon(const QStringList& names, int standardPixmap);
// The icon with its disabled look made plainly faint: some themes draw a disabled
// tool button almost like an enabled one.
QIcon WithFaintDisabled(const QIcon& icon);

}  // namespace vel::ui
