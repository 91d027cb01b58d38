#include "gui/main/DragOut.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QListView>
#include <QMouseEvent>
#include <QStorageInfo>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "common/Formatting.h"
#include "common/Text.h"
#include "extract/SafeFolders.h"
#include "extract/TempFolder.h"
#include "gui/base/MessageBoxes.h"
#include "gui/extract/fm_ExtractDialog.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/FolderTreeModel.h"
#include "gui/main/fm_Main.h"
#include "image/vel_DiskImage.h"

namespace vel::ui {
namespace {

const QString kUriList = QStringLiteral("text/uri-list");

std::uint64_t TempFreeSpace(const std::string& path) { return QueryFreeSpace(path); }

// The temporary folder's path of a name from the image, as the extraction writes it.
QString TempPath(const std::string& name) {
  bool replaced = false;
  return QString::fromStdString(TempFolder() + SafeComponent(name, replaced));
}

// The progress window without its button row while a drop's extraction runs.
class ButtonsHidden {
public:
  // Tied to the object's lifetime so that the buttons come back on every way out of the
  // extraction, an exception included. The form must outlive the object.
  explicit ButtonsHidden(TfmExtractForm* form) : m_form(form) { m_form->HideButtons(true); }
  ~ButtonsHidden() { m_form->HideButtons(false); }
  ButtonsHidden(const ButtonsHidden&) = delete;
  ButtonsHidden& operator=(const ButtonsHidden&) = delete;

private:
  TfmExtractForm* m_form;
};

}  // namespace

TDeferredFileData::TDeferredFileData(QStringList files, std::function<bool()> drop)
    : m_files(std::move(files)), m_drop(std::move(drop)) {}

QStringList TDeferredFileData::formats() const { return {kUriList}; }

bool TDeferredFileData::hasFormat(const QString& mimeType) const { return mimeType == kUriList; }

QVariant TDeferredFileData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType != kUriList) return {};
  // A target may ask several times and in several forms, but the extraction runs once and its
  // result is kept. The mark is set before the call, so a request that arrives while the
  // extraction is still running gets nothing instead of starting a second one.
  if (!m_asked) {
    m_asked = true;
    m_accepted = m_drop && m_drop();
  }
  if (!m_accepted) return {};
  QList<QVariant> urls;
  QByteArray text;
  for (const QString& file : m_files) {
    const QUrl url = QUrl::fromLocalFile(file);
    urls << url;
    text += url.toEncoded() + "\r\n";
  }
  if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) return text;
  return urls;
}

TDragOut::TDragOut(TfmMain& main) : QObject(&main), m_main(main) {
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(main.List()->Details()), static_cast<QAbstractItemView*>(main.List()->Icons()),
        static_cast<QAbstractItemView*>(main.findChild<QTreeView*>("TreeView"))})
    view->viewport()->installEventFilter(this);
}

TDragOut::~TDragOut() = default;

std::uint8_t TDragOut::Flags() const { return PreserveDates | (m_main.ShortNames() ? ShortNames : 0); }

bool TDragOut::eventFilter(QObject* watched, QEvent* event) {
  auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
  if (!view) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool onItem = mouse->button() == Qt::LeftButton && view->indexAt(mouse->position().toPoint()).isValid();
    // A press on empty ground stores null, so the move after it, such as a rubber band selection,
    // is not taken for a drag.
    m_pressView = onItem ? view : nullptr;
    m_pressAt = mouse->position().toPoint();
    return false;
  }
  if (event->type() != QEvent::MouseMove || m_pressView != view || m_busy) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  // With a drag distance of 10, a move of 4 across and 5 down (9) is still a click, and one of 5
  // and 5 (10) starts the drag.
  if (!(mouse->buttons() & Qt::LeftButton) ||
      (mouse->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
    return false;
  // Cleared first, so one press starts at most one drag, even when there turns out to be nothing
  // to drag.
  m_pressView = nullptr;
  const bool fromTree = qobject_cast<QTreeView*>(view) && view->objectName() == "TreeView";
  std::unique_ptr<TDeferredFileData> data = fromTree ? TreeDragData() : ListDragData();
  if (!data) return false;
  RunDrag(view, std::move(data));
  return true;
}

std::unique_ptr<TDeferredFileData> TDragOut::ListDragData() {
  if (!m_main.Image() || !m_main.CurrentFolder()) return nullptr;
  QModelIndexList rows = m_main.List()->Selection()->selectedRows();
  // The selection gives no promise about the order of its rows; sorting offers the files in the
  // order the list shows them.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<velDiskImageFile*> entries;
  QStringList files;
  for (const QModelIndex& row : rows) {
    velDiskImageFile* entry = m_main.ListModel()->EntryAt(row.row());
    // The ".." row leads to the parent folder and is left out; a selection of nothing else gives
    // no drag.
    if (!entry || entry->IsDotDot()) continue;
    entries.push_back(entry);
    files << TempPath(m_main.ListModel()->CaptionAt(row.row()).toStdString());
  }
  if (entries.empty()) return nullptr;
  // The drop function keeps bare pointers and uses them only when the target asks, so the entries
  // and this object must live until the drag is over.
  return std::make_unique<TDeferredFileData>(files, [this, entries] { return ListDropFileSourceDrop(entries); });
}

std::unique_ptr<TDeferredFileData> TDragOut::TreeDragData() {
  if (!m_main.Image()) return nullptr;
  const QTreeView* tree = m_main.findChild<QTreeView*>("TreeView");
  velDiskImageFile* entry = FolderTreeModel::EntryOf(tree->currentIndex());
  // The root cannot be dragged.
  if (!entry || !entry->Parent) return nullptr;
  const std::string name = m_main.ShortNames() ? entry->ShortName().str() : entry->Name.Utf8();
  return std::make_unique<TDeferredFileData>(QStringList{TempPath(name)},
                                             [this, entry] { return TreeDropFileSourceDrop(entry); });
}

void TDragOut::RunDrag(QWidget* source, std::unique_ptr<TDeferredFileData> data) {
  // The drag runs its own event loop inside exec, and mouse moves can reach the filter again; the
  // mark keeps them from starting a nested drag.
  m_busy = true;
  // Dropping onto this window would open the temporary copy as an image.
  m_main.setAcceptDrops(false);
  auto* drag = new QDrag(source);
  // From here the drag owns the data, hence the release.
  drag->setMimeData(data.release());
  drag->exec(Qt::CopyAction, Qt::CopyAction);
  m_main.setAcceptDrops(true);
  m_busy = false;
}

bool TDragOut::FitsInTemp(std::int64_t total) {
  const std::string temp = TempFolder();
  if (FitsInFreeSpace(std::uint64_t(std::max<std::int64_t>(total, 0)), TempFreeSpace(temp))) return true;
  const QString drive = QStorageInfo(QString::fromStdString(temp)).rootPath();
  ShowWarning(&m_main, "Vellicor",
              tr("Cannot complete the drag-and-drop operation.\nPlease free up some disk space on drive "
                 "%1\nso that Vellicor can use the system temporary folder")
                  .arg(drive.isEmpty() ? QString::fromStdString(temp) : drive));
  return false;
}

bool TDragOut::ListDropFileSourceDrop(const std::vector<velDiskImageFile*>& entries) {
  velDiskImage* image = m_main.Image();
  velDiskImageFile* folder = m_main.CurrentFolder();
  if (!image || !folder || entries.empty()) return false;
  // The whole folder is measured, not only the dragged entries.
  if (!FitsInTemp(folder->TotalSize())) return false;
  std::vector<std::u16string> names;
  // Names are made relative to the current folder because that folder is passed to the extraction
  // as their base.
  for (const velDiskImageFile* e : entries) names.push_back(velDiskImageFile::RelativeName(e, folder));
  ButtonsHidden hidden(m_main.ExtractForm());
  return image->ExtractNames(names, TempFolder(), false, folder, Flags());
}

bool TDragOut::TreeDropFileSourceDrop(velDiskImageFile* entry) {
  velDiskImage* image = m_main.Image();
  if (!image || !entry) return false;
  if (!FitsInTemp(entry->TotalSize())) return false;
  ButtonsHidden hidden(m_main.ExtractForm());
  // The parent serves as the base, to match the path directly below the temporary folder that the
  // drag offered.
  return image->ExtractBranch(entry, TempFolder(), false, entry->Parent ? entry->Parent : image->GetRoot(), Flags());
}

}  // namespace vel::ui
