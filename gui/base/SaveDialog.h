#pragma once
// The save dialog that asks where a captured image goes.
#include <QString>
#include <functional>

class QWidget;

namespace vel::ui {

// The save dialog of a capture: the chosen file, or empty when cancelled. Tests
// replace it, as a modal file dialog would stop them.
using SaveDialogPresenter =
    std::function<QString(QWidget* parent, const QString& title, const QString& filter, const QString& file)>;
void SetSaveDialogPresenter(SaveDialogPresenter presenter);
QString RunSaveDialog(QWidget* parent, const QString& title, const QString& filter, const QString& file);

}  // namespace vel::ui
