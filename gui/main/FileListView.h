#pragma once
// The file list control: one model, one selection, four styles. Details is a
// table with a header; Small Icons, List and Large Icons are a list view in its
// three layouts. Keys and mouse of both views come out as the same signals.
#include <QStackedWidget>
#include <QStringList>

class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QTreeView;
class QAbstractItemModel;

namespace vel::ui {

enum class ListStyle : int { Details = 0, SmallIcons = 1, List = 2, LargeIcons = 3 };

class FileListView : public QStackedWidget {
  Q_OBJECT
public:
  explicit FileListView(QWidget* parent = nullptr);

  void SetModel(QAbstractItemModel* model);
  void SetStyle(ListStyle style);
  ListStyle Style() const { return m_style; }

  QAbstractItemView* Current() const;
  QTreeView* Details() const { return m_details; }
  QListView* Icons() const { return m_icons; }
  QItemSelectionModel* Selection() const;

  // Widens the Size, Type and Modified columns of Details to their widest text
  // (index 1 to 3 of widest; never narrower than they are); Name takes the rest.
  void FitColumns(const QStringList& widest);
  // True when the item's text does not fit its place in the current view (it
  // then shows its whole text as a tool tip).
  bool TextCut(const QModelIndex& index) const;

  // The focused item's row, or -1.
  int CurrentRow() const;
  void SetCurrentRow(int row, bool select);

  // The Details columns' widths to start with; Name takes the rest.
  static constexpr int kNameWidth = 200;
  static constexpr int kSizeWidth = 80;
  static constexpr int kTypeWidth = 120;
  static constexpr int kModifiedWidth = 110;

signals:
  void ItemDoubleClicked();
  void BackspacePressed();
  void EnterPressed();
  void ColumnClicked(int column);  // 1-based
  void ContextMenuAt(const QPoint& globalPos, int row);
  void FocusEntered();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  static constexpr int kMinNameWidth = 100;
  // What Name keeps however narrow the list: its longest name, up to this.
  static constexpr int kMaxNameFloor = 300;
  // Gives Name the width the other columns leave, and at least its floor.
  void StretchName();

  QTreeView* m_details;
  QListView* m_icons;
  ListStyle m_style = ListStyle::Details;
  int m_nameFloor = kMinNameWidth;
};

}  // namespace vel::ui
