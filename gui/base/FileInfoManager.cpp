/*
 * Gives file names a type name and an icon by extension, and holds the icon helpers. TypeIndex
 * turns a name into a key and looks it up in m_index; on a miss it asks the MIME database and
 * appends the result through Add. The index it returns stays good for TypeName, Icon and Key until
 * Reset empties the lists.
 */
#include "gui/base/FileInfoManager.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace vel::ui {
namespace {

// The sort marks: a small grey triangle pointing down (descending) or up.
QIcon SortMark(bool up) {
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128));
    // The points lie on a 16-pixel grid and are scaled: at 32, s is 2 and the upward mark's tip
    // moves from (8, 5) to (16, 10).
    const qreal s = size / 16.0;
    QPolygonF triangle;
    if (up)
      triangle << QPointF(4 * s, 10 * s) << QPointF(12 * s, 10 * s) << QPointF(8 * s, 5 * s);
    else
      triangle << QPointF(4 * s, 6 * s) << QPointF(12 * s, 6 * s) << QPointF(8 * s, 11 * s);
    p.drawPolygon(triangle);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon ThemeIcon(const QStringList& names, int standardPixmap) {
  for (const QString& name : names)
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  // The style is reached through the application object, so without one there is only a null icon
  // to give.
  if (qApp) return qApp->style()->standardIcon(QStyle::StandardPixmap(standardPixmap));
  return {};
}

QIcon WithFaintDisabled(const QIcon& icon) {
  QIcon out;
  for (const int side : {16, 22, 24, 32}) {
    const QPixmap normal = icon.pixmap(side, QIcon::Normal);
    if (normal.isNull()) continue;
    QPixmap faint(normal.size());
    // The copy needs the same pixel ratio before painting starts, or the picture would be drawn at
    // the wrong size on a scaled screen.
    faint.setDevicePixelRatio(normal.devicePixelRatio());
    faint.fill(Qt::transparent);
    QPainter painter(&faint);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, normal);
    painter.end();
    out.addPixmap(normal, QIcon::Normal);
    out.addPixmap(faint, QIcon::Disabled);
  }
  return out;
}

tqFileInfoManager::tqFileInfoManager() { Reset(); }

tqFileInfoManager& tqFileInfoManager::Instance() {
  static tqFileInfoManager manager;
  return manager;
}

// Only the last dot counts: "a.tar.gz" gives ".GZ".
QString tqFileInfoManager::KeyOf(const QString& fileName) {
  const QString upper = fileName.toUpper();
  const qsizetype dot = upper.lastIndexOf('.');
  if (dot < 0) return {};
  const QString key = upper.mid(dot);
  return key == "." ? QStringLiteral(". ") : key;
}

void tqFileInfoManager::Reset() {
  m_keys.clear();
  m_typeNames.clear();
  m_icons.clear();
  m_index.clear();
  const QString folderName = QMimeDatabase().mimeTypeForName("inode/directory").comment();
  // The order of these calls fixes indices 0 to 3 and must match FixedIndex.
  Add("<Folder>", folderName, ThemeIcon({"folder"}, QStyle::SP_DirClosedIcon));
  Add("<Opened folder>", folderName, ThemeIcon({"folder-open"}, QStyle::SP_DirOpenIcon));
  Add("<Sort2>", "<internal #2>", SortMark(false));
  Add("<Sort1>", "<internal #1>", SortMark(true));
}

// The three lists grow together, so one index fits them all; m_index leads from a key back to it.
int tqFileInfoManager::Add(const QString& key, const QString& typeName, const QIcon& icon) {
  m_keys << key;
  m_typeNames << typeName;
  m_icons.push_back(icon);
  const int index = int(m_keys.size()) - 1;
  m_index.insert(key, index);
  return index;
}

int tqFileInfoManager::TypeIndex(const QString& fileName) {
  const QString key = KeyOf(fileName);
  // KeyOf yields an empty key or one starting with a dot, so the fixed names in angle brackets do
  // not match; the index test holds them off as well.
  if (auto it = m_index.constFind(key); it != m_index.constEnd() && *it > SortAscendingIndex) return *it;
  // Ask by name only, as for a file called like the key: nothing is read from disk.
  const QString probe = key.isEmpty() || key == ". " ? QStringLiteral("file") : "file" + key.toLower();
  const QMimeType type = QMimeDatabase().mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
  const QIcon icon = ThemeIcon({type.iconName(), type.genericIconName(), "text-x-generic"}, QStyle::SP_FileIcon);
  return Add(key, type.comment(), icon);
}

QString tqFileInfoManager::TypeName(int index) const {
  return index >= 0 && index < m_typeNames.size() ? m_typeNames[index] : QString();
}

QIcon tqFileInfoManager::Icon(int index) const {
  return index >= 0 && std::size_t(index) < m_icons.size() ? m_icons[std::size_t(index)] : QIcon();
}

QString tqFileInfoManager::Key(int index) const {
  return index >= 0 && index < m_keys.size() ? m_keys[index] : QString();
}

}  // namespace vel::ui
