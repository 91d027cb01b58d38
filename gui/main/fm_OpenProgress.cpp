/*
 * Shows how far a load has come and lets the user stop it, with the events handled between the
 * loader's steps. Begin resets the window and disables the main one, the loader then calls Stage
 * again and again and stops once it returns true, and Finish closes the window. Clicks and
 * repaints get their turn through PumpMessages, so CancelClick normally runs inside a Stage call
 * and leaves its answer in m_cancelled. While m_busy is set, from Begin to Finish, attempts to
 * close the window are refused or treated as Cancel.
 */
#include "gui/main/fm_OpenProgress.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <array>

#include "gui/base/DriveIcons.h"
#include "gui/base/FileInfoManager.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/NameText.h"
#include "image/MediaRules.h"
#include "image/vel_DiskImageFile.h"
#include "ui_fm_OpenProgress.h"

namespace vel::ui {
namespace {

// Shared by every loading window; zero or less skips the pause in Finish.
int g_finishPauseMs = 500;

// The picture of the medium being read; a kind not known shows the CD picture.
QIcon MediaPicture(TDriveKind kind) {
  const QIcon icon = DriveKindIcon(kind);
  return icon.isNull() ? DriveKindIcon(DriveCdRom) : icon;
}

}  // namespace

TfmOpenProgress::TfmOpenProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::TfmOpenProgress>()) {
  m_ui->setupUi(this);
  setObjectName("TfmOpenProgress");
  connect(m_ui->CancelButton, &QPushButton::clicked, this, &TfmOpenProgress::CancelClick);
  for (int s = 1; s <= 4; ++s) {
    QLabel* arrow = ArrowLabel(s);
    arrow->setText(QString(QChar(0x25B6)));  // a right-pointing triangle
    QPalette p = arrow->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    arrow->setPalette(p);
    arrow->setVisible(false);
  }
}

// Defaulted here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TfmOpenProgress::~TfmOpenProgress() = default;

void TfmOpenProgress::SetFinishPause(int milliseconds) { g_finishPauseMs = milliseconds; }

// Null for anything outside 1 to 4. Stage relies on that for stage 0, the state Begin sets, which
// has no label to reset.
QLabel* TfmOpenProgress::StageLabel(int stage) const {
  switch (stage) {
    case 1: return m_ui->Stage1Label;
    case 2: return m_ui->Stage2Label;
    case 3: return m_ui->Stage3Label;
    case 4: return m_ui->Stage4Label;
    default: return nullptr;
  }
}

QLabel* TfmOpenProgress::ArrowLabel(int stage) const {
  switch (stage) {
    case 1: return m_ui->Arrow1;
    case 2: return m_ui->Arrow2;
    case 3: return m_ui->Arrow3;
    case 4: return m_ui->Arrow4;
    default: return nullptr;
  }
}

QString TfmOpenProgress::ElideFileName(const QString& name, const QFontMetrics& metrics, int width) {
  QString left = name;
  QString text = name;
  // With characters 10 wide and a width of 80, "longname.iso" shrinks to "long...": five letters
  // and the dots make 80, which is not narrower, and four make 70.
  while (metrics.horizontalAdvance(text) >= width && left.size() > 1) {
    left.chop(1);
    text = left + "...";
  }
  return text;
}

QString TfmOpenProgress::FolderText(const velDiskImageFile& folder) {
  const QString name = folder.Name.empty() ? QStringLiteral("/") : NameText(folder.Name);
  // Exactly 500 entries still give the bare name; the count appears from 501.
  if (folder.Count() > 500) return tr("%1 (%2 files read)").arg(name).arg(folder.Count());
  return name;
}

void TfmOpenProgress::Begin(const std::string& fileName, TDriveKind kind, bool reload) {
  const QString name = QFileInfo(QString::fromStdString(fileName)).fileName();
  QLabel* label = m_ui->FileNameLabel;
  label->setText(ElideFileName(name, QFontMetrics(label->font()), label->maximumWidth()));
  label->setToolTip(QString::fromStdString(fileName));

  m_reload = reload;
  m_ui->Stage1Label->setEnabled(!reload);
  m_ui->Stage2Label->setEnabled(!reload);

  if (m_mainWindow) m_mainWindow->setEnabled(false);
  m_busy = true;

  m_ui->MediaPicture->setPixmap(MediaPicture(kind).pixmap(32, 32));
  const std::array<const char*, 4> captions = StageCaptions(std::uint8_t(kind));
  // A null caption leaves the label with the text it already had.
  for (int s = 1; s <= 4; ++s)
    if (captions[std::size_t(s - 1)]) StageLabel(s)->setText(captions[std::size_t(s - 1)]);
  // The window can be used for several loads, so the highlight left by the last one is cleared.
  for (int s = 1; s <= 4; ++s) {
    QFont f = StageLabel(s)->font();
    f.setBold(false);
    StageLabel(s)->setFont(f);
    ArrowLabel(s)->setVisible(false);
  }
  m_stage = 0;
  m_cancelled = false;

  // The new captions may change the size, and the centring below uses width() and height().
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  m_ui->OperationLabel->setText(tr("Loading..."));
  repaint();
  // Forced, so that the window is drawn even if events were handled less than 30 ms ago.
  PumpMessages(true);
}

bool TfmOpenProgress::Stage(LoadStage stage, const velDiskImageFile* folder) {
  if (m_cancelled) return true;
  // A folder passed together with a change of stage is not shown; its name appears from the next
  // call in stage 3.
  if (stage != m_stage) {
    if (QLabel* old = StageLabel(m_stage)) {
      QFont f = old->font();
      f.setBold(false);
      old->setFont(f);
      ArrowLabel(m_stage)->setVisible(false);
    }
    if (QLabel* now = StageLabel(stage)) {
      QFont f = now->font();
      f.setBold(true);
      now->setFont(f);
      ArrowLabel(stage)->setVisible(true);
    }
    m_stage = stage;
  } else if (stage == 3 && folder) {
    m_ui->OperationLabel->setText(FolderText(*folder));
  }
  PumpMessages(false);
  // Read after the pump, which may just have run CancelClick, so a click takes effect in this same
  // call.
  return m_cancelled;
}

void TfmOpenProgress::PumpMessages(bool force) {
  // Often enough for Cancel and repaints, rarely enough to keep loading fast.
  if (!force && m_lastPump.isValid() && m_lastPump.elapsed() < 30) return;
  QCoreApplication::processEvents();
  // Restarted after the events are handled, so the 30 ms count from their end, however long they
  // took.
  m_lastPump.restart();
}

void TfmOpenProgress::Finish(bool pause) {
  // Cleared before close(), because closeEvent ignores the request while m_busy is set.
  m_busy = false;
  if (pause && !m_cancelled && g_finishPauseMs > 0) {
    QEventLoop wait;
    QTimer::singleShot(g_finishPauseMs, &wait, &QEventLoop::quit);
    // The local loop keeps the window painted during the pause, while mouse and key input waits
    // until it ends.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  close();
}

void TfmOpenProgress::CancelClick() {
  if (!m_busy) return;
  // A reload stops without a question. Otherwise the user is asked first, and answering no lets
  // the loading go on.
  if (m_reload) {
    m_cancelled = true;
    return;
  }
  m_cancelled = AskYesNo(this, "Vellicor",
                         tr("Do you want to open the image file partially?\n"
                            "Warning: files and folders may be shown incorrectly"));
}

void TfmOpenProgress::closeEvent(QCloseEvent* event) {
  if (m_busy) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfmOpenProgress::reject() {
  // Esc is Cancel while loading; the window itself only closes through Finish.
  if (m_busy) {
    CancelClick();
    return;
  }
  QDialog::reject();
}

void TfmOpenProgress::hideEvent(QHideEvent* event) {
  // Undoes the disabling done in Begin; Finish gets here through close().
  if (m_mainWindow) m_mainWindow->setEnabled(true);
  QDialog::hideEvent(event);
}

}  // namespace vel::ui
