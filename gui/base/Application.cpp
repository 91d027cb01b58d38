#include "gui/base/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QScrollBar>

// Q_INIT_RESOURCE names a function outside every namespace. The icon lives in a
// static library, so nothing would pull its resource in without this call.
static void InitAppIconResource() { Q_INIT_RESOURCE(AppIcon); }

namespace vel::ui {
namespace {

// Names the scroll bars Qt makes inside scroll areas and item views, which have no
// caption of their own, as each is first polished.
class ScrollBarNames : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish)
      if (auto* bar = qobject_cast<QScrollBar*>(watched); bar && bar->accessibleName().isEmpty())
        bar->setAccessibleName(bar->orientation() == Qt::Vertical
                                   ? QCoreApplication::translate("vel::ui::Application", "Vertical Scroll Bar")
                                   : QCoreApplication::translate("vel::ui::Application", "Horizontal Scroll Bar"));
    return false;
  }
};

}  // namespace

void SetUpApplication() {
  QApplication::setApplicationName("Vellicor");
  QApplication::setApplicationVersion(VELLICOR_VERSION);
  qApp->installEventFilter(new ScrollBarNames(qApp));
  // Outside a desktop session Qt finds no icon theme; use the one the setup installs.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
  QIcon::setFallbackThemeName("Adwaita");
  // The program's own icon, built in so that it shows before any install.
  InitAppIconResource();
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1/org.vellicor.Vellicor.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName("org.vellicor.Vellicor");
}

QString HelpFilePath() {
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& path : {dir + "/Help.html", dir + "/../share/vellicor/Help.html"})
    if (QFileInfo(path).isFile()) return QFileInfo(path).canonicalFilePath();
  return {};
}

}  // namespace vel::ui
