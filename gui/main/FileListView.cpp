/*
 * Shows one model in either a table or an icon view, stacked in one widget, and turns the input of
 * both into one set of signals. SetModel joins the views to a single selection, so the selected
 * rows survive a change of style; SetStyle picks the view and lays out the icon view anew. An
 * event filter on the views and their viewports catches keys, focus, context menus and resizing.
 * StretchName gives the Name column what the other columns leave and runs again whenever their
 * widths or the viewport change. Until SetModel has run there is no selection model.
 */
#include "gui/main/FileListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListView>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

namespace vel::ui {
namespace {

// The cut-text checks leave out wrapping views, because they measure the text as a single line.
bool WrapsText(const QAbstractItemView* view) {
  if (auto* list = qobject_cast<const QListView*>(view)) return list->wordWrap();
  if (auto* tree = qobject_cast<const QTreeView*>(view)) return tree->wordWrap();
  return false;
}

// The room an item's text gets in a view, and the width it needs.
std::pair<int, int> TextRoom(const QStyledItemDelegate& delegate, const QAbstractItemView& view,
                             QStyleOptionViewItem option, const QModelIndex& index) {
  // The style places the text by these fields. Without the decoration flag and size it would
  // reckon no space for the icon, and the room would come out too wide.
  option.index = index;
  option.text = index.data(Qt::DisplayRole).toString();
  option.features |= QStyleOptionViewItem::HasDisplay;
  if (!index.data(Qt::DecorationRole).isNull()) option.features |= QStyleOptionViewItem::HasDecoration;
  option.decorationSize = view.iconSize();
  const QRect text = view.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &view);
  // Item views draw text inside this margin on both sides. With a style margin of 2 it is 3, so a
  // text rectangle 100 wide leaves 94, and a text needing 95 counts as cut.
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  Q_UNUSED(delegate);
  return {text.width() - 2 * margin, option.fontMetrics.horizontalAdvance(option.text)};
}

// Shows a cut text whole as a tool tip. In the one-line styles it also gives every
// item a whole grid cell: with uniform item sizes the list would otherwise size
// every item like the first one and cut the longer names to its width.
class CellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void SetCell(QSize cell) { m_cell = cell; }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // A default QSize is invalid, so the normal hint applies until SetCell gives a real size, and
    // again after SetCell(QSize()).
    return m_cell.isValid() ? m_cell : QStyledItemDelegate::sizeHint(option, index);
  }
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !view || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto [room, needed] = TextRoom(*this, *view, option, index);
    if (needed > room && !WrapsText(view))
      QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view);
    else
      QToolTip::hideText();
    return true;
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
  // The tree's own sorting stays off: a header click only goes out as ColumnClicked, and the arrow
  // comes from the model's header data.
  m_details->setSortingEnabled(false);
  m_details->header()->setSectionsClickable(true);
  m_details->header()->setSectionsMovable(false);
  m_details->header()->setStretchLastSection(false);
  m_details->setIconSize(QSize(16, 16));
  m_details->setItemDelegate(new CellDelegate(m_details));

  m_icons = new QListView(this);
  m_icons->setObjectName("ListViewIcons");
  m_icons->setUniformItemSizes(true);
  // Batched layout places 2000 items at a time and handles events in between, so a large folder
  // does not block the window.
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
    // Both objects need the filter: keys and focus arrive at the view itself, while resizing and
    // mouse context menus arrive at its viewport.
    v->installEventFilter(this);
    v->viewport()->installEventFilter(this);
    connect(v, &QAbstractItemView::doubleClicked, this, [this] { emit ItemDoubleClicked(); });
  }
  connect(m_details->header(), &QHeaderView::sectionClicked, this,
          [this](int section) { emit ColumnClicked(section + 1); });
  // The other columns changed by the user or by their content: Name follows.
  connect(m_details->header(), &QHeaderView::sectionResized, this, [this](int section) {
    // Section 0 is left out because StretchName resizes it, and reacting to that would call
    // StretchName from within itself.
    if (section > 0) StretchName();
  });
  addWidget(m_details);
  addWidget(m_icons);
  setFocusProxy(m_details);
}

// Both views get the model before the selection is shared, since Qt refuses a selection model that
// works on another model. The widths come last because the header has no sections before it has a
// model.
void FileListView::SetModel(QAbstractItemModel* model) {
  m_details->setModel(model);
  m_icons->setModel(model);
  // Both views share the one selection.
  QItemSelectionModel* old = m_icons->selectionModel();
  m_icons->setSelectionModel(m_details->selectionModel());
  // setSelectionModel does not delete the model it replaces, so the one that setModel made for the
  // icon view is deleted here, once nothing in the view uses it.
  delete old;
  // Size, Type and Modified start at these widths and grow when a folder's texts need more.
  m_details->setColumnWidth(1, kSizeWidth);
  m_details->setColumnWidth(2, kTypeWidth);
  m_details->setColumnWidth(3, kModifiedWidth);
  StretchName();
}

void FileListView::StretchName() {
  QHeaderView* header = m_details->header();
  if (header->count() == 0) return;
  // With the starting widths the others take 80 + 120 + 110 = 310. A viewport of 600 then gives
  // Name 290; one of 350 would leave 40, so the floor of 100 holds and the list scrolls.
  int others = 0;
  for (int column = 1; column < header->count(); ++column) others += header->sectionSize(column);
  // Name takes what the other columns leave, so long names use the room there is,
  // and keeps room for its names (up to a point) when the list is narrow: the list
  // scrolls sideways then anyway.
  const int name = std::max(m_nameFloor, m_details->viewport()->width() - others);
  if (header->sectionSize(0) != name) header->resizeSection(0, name);
}

void FileListView::FitColumns(const QStringList& widest) {
  QHeaderView* header = m_details->header();
  const QFontMetrics metrics(m_details->font());
  // Cell padding: the style's text margins on both sides and a little air.
  const int padding = 2 * (m_details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_details) + 1) + 8;
  if (!widest.isEmpty()) {
    const int icon = m_details->iconSize().width() > 0 ? m_details->iconSize().width() : 16;
    // The floor is worked out anew for each folder, so unlike the other columns it can shrink. A
    // name 150 wide with padding 14 and a 16 pixel icon gives 150 + 16 + 28 = 194; longer names
    // stop at kMaxNameFloor.
    m_nameFloor = std::clamp(metrics.horizontalAdvance(widest[0]) + icon + 2 * padding, kMinNameWidth, kMaxNameFloor);
  }
  // An empty list skips this loop and leaves the floor as it was. The header's size hint counts
  // too, so that a column of short texts still shows its caption.
  for (int column = 1; column < std::min<int>(int(widest.size()), header->count()); ++column) {
    const int needed = std::max(metrics.horizontalAdvance(widest[column]) + padding, header->sectionSizeHint(column));
    if (needed > header->sectionSize(column)) header->resizeSection(column, needed);
  }
  StretchName();
}

// Rebuilds the style option a view would pass to its delegate, so the answer agrees with the one
// helpEvent reaches for the same cell. An invalid index is never cut.
bool FileListView::TextCut(const QModelIndex& index) const {
  QAbstractItemView* view = Current();
  if (!index.isValid() || WrapsText(view)) return false;
  QStyleOptionViewItem option;
  option.initFrom(view);
  option.font = view->font();
  option.fontMetrics = QFontMetrics(view->font());
  option.rect = view->visualRect(index);
  auto* delegate = static_cast<QStyledItemDelegate*>(view->itemDelegate());
  const auto [room, needed] = TextRoom(*delegate, *view, option, index);
  return needed > room;
}

QItemSelectionModel* FileListView::Selection() const { return m_details->selectionModel(); }

QAbstractItemView* FileListView::Current() const {
  return m_style == ListStyle::Details ? static_cast<QAbstractItemView*>(m_details) : m_icons;
}

void FileListView::SetStyle(ListStyle style) {
  // Read before m_style changes, because Current() depends on it and would already name the new
  // view.
  const bool hadFocus = Current()->hasFocus();
  m_style = style;
  auto* cells = static_cast<CellDelegate*>(m_icons->itemDelegate());
  // The one-line styles leave a few pixels of their grid cell between items.
  cells->SetCell(style == ListStyle::SmallIcons ? QSize(176, 20) : style == ListStyle::List ? QSize(196, 18) : QSize());
  switch (style) {
    case ListStyle::Details: setCurrentWidget(m_details); break;
    case ListStyle::SmallIcons:
      // One list view serves three styles and keeps its settings between them, so each case sets
      // again what another may have changed, such as the word wrap of Large Icons. Items run along
      // rows here and down columns in List.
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
      // Icon mode leans towards free movement, in which dragging shifts the icons about; static
      // movement keeps them on the grid.
      m_icons->setMovement(QListView::Static);
      setCurrentWidget(m_icons);
      break;
  }
  // The proxy follows the visible view, so focus given to this widget lands there. Focus is moved
  // at once only if the old view had it, so a style change does not take it from another control.
  setFocusProxy(Current());
  if (hadFocus) Current()->setFocus();
}

int FileListView::CurrentRow() const {
  const QModelIndex i = Selection() ? Selection()->currentIndex() : QModelIndex();
  return i.isValid() ? i.row() : -1;
}

// Without select only the current item moves and the selection stays as it is; with it, the row
// becomes the whole selection. A missing model or a row out of range changes nothing.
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
    // Returning true ends the event here, so the view does not handle the same key as well.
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
  // Focus and resizing are only observed: the event goes on, so the view still does its own work.
  if (isView && event->type() == QEvent::FocusIn) emit FocusEntered();
  if (watched == m_details->viewport() && event->type() == QEvent::Resize) StretchName();
  if (event->type() == QEvent::ContextMenu && (watched == m_details->viewport() || watched == m_icons->viewport())) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    // The event came to a viewport, so its position is already in the coordinates indexAt expects.
    // A click on empty space is reported as row -1.
    const QModelIndex at = Current()->indexAt(menu->pos());
    emit ContextMenuAt(menu->globalPos(), at.isValid() ? at.row() : -1);
    return true;
  }
  return QStackedWidget::eventFilter(watched, event);
}

}  // namespace vel::ui
