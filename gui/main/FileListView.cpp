#include "gui/main/FileListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace vel::ui {
namespace {

// Gives every item of the one-line styles a whole grid cell. With uniform item
// sizes the list would otherwise size every item like the first one and cut the
// longer names to its width.
class CellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void SetCell(QSize cell) { m_cell = cell; }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return m_cell.isValid() ? m_cell : QStyledItemDelegate::sizeHint(option, index);
  }

private:
  QSize m_cell;
};

}  // namespace

FileListView::FileListView(QWidget* parent) : QStackedWidget(parent) {
  m_details = new QTreeView(this);
  m_details->setObjectName("ListViewDetails");
  m_details->setRootIsDecorated(false);
  m_details->setItemsExpandable(false);
  m_details->setUniformRowHeights(true);  // keeps 100,000 rows cheap to lay out
  m_details->setAllColumnsShowFocus(true);
  m_details->setSortingEnabled(false);
  m_details->header()->setSectionsClickable(true);
  m_details->header()->setSectionsMovable(false);
  m_details->header()->setStretchLastSection(false);
  m_details->setIconSize(QSize(16, 16));

  m_icons = new QListView(this);
  m_icons->setObjectName("ListViewIcons");
  m_icons->setUniformItemSizes(true);
  m_icons->setLayoutMode(QListView::Batched);
  m_icons->setBatchSize(2000);
  m_icons->setMovement(QListView::Static);
  m_icons->setResizeMode(QListView::Adjust);
  m_icons->setItemDelegate(new CellDelegate(m_icons));

  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_icons)}) {
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setContextMenuPolicy(Qt::DefaultContextMenu);
    v->installEventFilter(this);
    v->viewport()->installEventFilter(this);
    connect(v, &QAbstractItemView::doubleClicked, this, [this] { emit ItemDoubleClicked(); });
  }
  connect(m_details->header(), &QHeaderView::sectionClicked, this,
          [this](int section) { emit ColumnClicked(section + 1); });
  addWidget(m_details);
  addWidget(m_icons);
  setFocusProxy(m_details);
}

void FileListView::SetModel(QAbstractItemModel* model) {
  m_details->setModel(model);
  m_icons->setModel(model);
  // Both views share the one selection.
  QItemSelectionModel* old = m_icons->selectionModel();
  m_icons->setSelectionModel(m_details->selectionModel());
  delete old;
  m_details->setColumnWidth(0, 200);
  m_details->setColumnWidth(1, 80);
  // Wide enough for the type names of the MIME database and the locale's dates.
  m_details->setColumnWidth(2, 150);
  m_details->setColumnWidth(3, 150);
}

QItemSelectionModel* FileListView::Selection() const { return m_details->selectionModel(); }

QAbstractItemView* FileListView::Current() const {
  return m_style == ListStyle::Details ? static_cast<QAbstractItemView*>(m_details) : m_icons;
}

void FileListView::SetStyle(ListStyle style) {
  const bool hadFocus = Current()->hasFocus();
  m_style = style;
  auto* cells = static_cast<CellDelegate*>(m_icons->itemDelegate());
  // The one-line styles leave a few pixels of their grid cell between items.
  cells->SetCell(style == ListStyle::SmallIcons ? QSize(176, 20) : style == ListStyle::List ? QSize(196, 18) : QSize());
  switch (style) {
    case ListStyle::Details: setCurrentWidget(m_details); break;
    case ListStyle::SmallIcons:
      m_icons->setUniformItemSizes(true);
      m_icons->setViewMode(QListView::ListMode);
      m_icons->setFlow(QListView::LeftToRight);
      m_icons->setWrapping(true);
      m_icons->setIconSize(QSize(16, 16));
      m_icons->setGridSize(QSize(180, 22));
      m_icons->setWordWrap(false);
      setCurrentWidget(m_icons);
      break;
    case ListStyle::List:
      m_icons->setUniformItemSizes(true);
      m_icons->setViewMode(QListView::ListMode);
      m_icons->setFlow(QListView::TopToBottom);
      m_icons->setWrapping(true);
      m_icons->setIconSize(QSize(16, 16));
      m_icons->setGridSize(QSize(200, 20));
      m_icons->setWordWrap(false);
      setCurrentWidget(m_icons);
      break;
    case ListStyle::LargeIcons:
      // Captions wrap under the icon, so items differ in height; the grid keeps the layout cheap.
      m_icons->setUniformItemSizes(false);
      m_icons->setViewMode(QListView::IconMode);
      m_icons->setFlow(QListView::LeftToRight);
      m_icons->setWrapping(true);
      m_icons->setIconSize(QSize(32, 32));
      m_icons->setGridSize(QSize(110, 76));
      m_icons->setWordWrap(true);
      m_icons->setTextElideMode(Qt::ElideMiddle);
      m_icons->setMovement(QListView::Static);
      setCurrentWidget(m_icons);
      break;
  }
  setFocusProxy(Current());
  if (hadFocus) Current()->setFocus();
}

int FileListView::CurrentRow() const {
  const QModelIndex i = Selection() ? Selection()->currentIndex() : QModelIndex();
  return i.isValid() ? i.row() : -1;
}

void FileListView::SetCurrentRow(int row, bool select) {
  QAbstractItemModel* model = m_details->model();
  if (!model || row < 0 || row >= model->rowCount()) return;
  const QModelIndex i = model->index(row, 0);
  if (select)
    Selection()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  else
    Selection()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  Current()->scrollTo(i);
}

bool FileListView::eventFilter(QObject* watched, QEvent* event) {
  const bool isView = watched == m_details || watched == m_icons;
  if (isView && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backspace) {
      emit BackspacePressed();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::AltModifier) return false;  // Alt+Enter is the window's
      emit EnterPressed();
      return true;
    }
  }
  if (isView && event->type() == QEvent::FocusIn) emit FocusEntered();
  if (event->type() == QEvent::ContextMenu && (watched == m_details->viewport() || watched == m_icons->viewport())) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    const QModelIndex at = Current()->indexAt(menu->pos());
    emit ContextMenuAt(menu->globalPos(), at.isValid() ? at.row() : -1);
    return true;
  }
  return QStackedWidget::eventFilter(watched, event);
}

}  // namespace vel::ui
