#pragma once
// The save dialog that asks where a captured image goes, and the open dialog
// of an image file to write.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace vel::ui {

// The save dialog of a capture: the chosen file, or empty when cancelled. Tests
// replace it, as a modal file dialog would stop them.
using SaveDialogPresenter =
    std::function<QString(QWidget* parent, const QString& title, const QString& filter, const QString& file)>;
void SetSaveDialogPresenter(SaveDialogPresenter presenter);
QString RunSaveDialog(QWidget* parent, const QString& title, const QString& filter, const QString& file);

// The open dialog of an image file to write: the chosen file, or empty when
// cancelled. Tests replace it as they replace the save dialog.
using OpenDialogPresenter =
    std::function<QString(QWidget* parent, const QString& title, const QStringList& filters, const QString& folder)>;
void SetOpenDialogPresenter(OpenDialogPresenter presenter);
QString RunOpenDialog(QWidget* parent, const QString& title, const QStringList& filters, const QString& folder);

}  // namespace vel::ui
