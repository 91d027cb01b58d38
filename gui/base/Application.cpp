#include "gui/base/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QScrollBar>
#include <QTranslator>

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

// The program's translation. Messages of the windows' code carry the class's full
// name as context ("vel::ui::TfmMain"), those of their .ui files the short one
// ("TfmMain"); a message not found under the one is looked up under the other.
class ProgramTranslator : public QTranslator {
public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    QString text = QTranslator::translate(context, source, disambiguation, n);
    if (text.isNull() && context) {
      const QByteArray full(context);
      const QByteArray other = full.startsWith("vel::ui::") ? full.mid(9) : "vel::ui::" + full;
      text = QTranslator::translate(other.constData(), source, disambiguation, n);
    }
    return text;
  }
};

}  // namespace

bool InstallTranslations(const QLocale& locale) {
  static QTranslator* own = nullptr;
  static QTranslator* qt = nullptr;
  for (QTranslator** t : {&own, &qt}) {
    if (*t) QCoreApplication::removeTranslator(*t);
    delete *t;
    *t = nullptr;
  }
  QLocale::setDefault(locale);
  auto* ownLoaded = new ProgramTranslator(qApp);
  const bool found = ownLoaded->load(locale, "vellicor", "_", ":/i18n");
  if (found) {
    QCoreApplication::installTranslator(ownLoaded);
    own = ownLoaded;
  } else {
    delete ownLoaded;
  }
  auto* qtLoaded = new QTranslator(qApp);
  if (qtLoaded->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qtLoaded);
    qt = qtLoaded;
  } else {
    delete qtLoaded;
  }
  return found;
}

void SetUpApplication() {
  QApplication::setApplicationName("Vellicor");
  QApplication::setApplicationVersion(VELLICOR_VERSION);
  qApp->installEventFilter(new ScrollBarNames(qApp));
  InstallTranslations();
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
