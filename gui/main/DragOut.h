#pragma once
// Dragging files and folders out of the main window. The drop target is offered
// file URLs in the run's temporary folder; the extraction into that folder runs
// when the target first asks for the URLs, and a refused extraction gives it none.
#include <QMimeData>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/extract/fm_ExtractDialog.h"

class QAbstractItemView;

namespace vel {
class velDiskImageFile;
}

namespace vel::ui {

class TfmMain;

// File URLs produced on the first request; drop() decides whether there are any.
class TDeferredFileData : public QMimeData {
  Q_OBJECT
public:
  TDeferredFileData(QStringList files, std::function<bool()> drop);
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;
  // Whether the drop was asked for and went ahead.
  bool Asked() const { return m_asked; }
  bool Accepted() const { return m_accepted; }

protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
  QStringList m_files;
  std::function<bool()> m_drop;
  mutable bool m_asked = false;
  mutable bool m_accepted = false;
};

// The two drag sources of the main window (list and tree). They watch their views
// for a drag with the left button and run it inside the platform's drag loop.
class TDragOut : public QObject {
  Q_OBJECT
public:
  explicit TDragOut(TfmMain& main);
  ~TDragOut() override;

  // The data a drag of the list's selection or the tree's current folder offers;
  // null when there is nothing to drag.
  std::unique_ptr<TDeferredFileData> ListDragData();
  std::unique_ptr<TDeferredFileData> TreeDragData();

  // The extraction behind a drop: false refuses it (after the free-space message).
  bool ListDropFileSourceDrop(const std::vector<velDiskImageFile*>& entries);
  bool TreeDropFileSourceDrop(velDiskImageFile* entry);

  bool Busy() const { return m_busy; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void RunDrag(QWidget* source, std::unique_ptr<TDeferredFileData> data);
  // False, after the message, when total does not fit in the temporary folder.
  bool FitsInTemp(std::int64_t total);
  std::uint8_t Flags() const;

  TfmMain& m_main;
  QPoint m_pressAt;
  QAbstractItemView* m_pressView = nullptr;
  bool m_busy = false;
};

}  // namespace vel::ui
