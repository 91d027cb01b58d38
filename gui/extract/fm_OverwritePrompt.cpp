#include "gui/extract/fm_OverwritePrompt.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/Formatting.h"
#include "gui/base/DateText.h"
#include "ui_fm_OverwritePrompt.h"

namespace vel::ui {
namespace {

// The buttons (made by the .ui file) and the answers they give.
struct ButtonAnswer {
  const char* name;
  OverwriteAnswer answer;
};
constexpr ButtonAnswer kButtons[] = {{"YesBtn", OverwriteAnswer::Yes},
                                     {"NoBtn", OverwriteAnswer::No},
                                     {"YesToAllBtn", OverwriteAnswer::YesToAll},
                                     {"NoToAllBtn", OverwriteAnswer::NoToAll},
                                     {"CancelBtn", OverwriteAnswer::Cancel}};

}  // namespace

TfmOverwritePrompt::TfmOverwritePrompt(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmOverwritePrompt>()) {
  m_ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  m_msg = m_ui->Msg;  // names from an image are never markup: plain text
  for (const ButtonAnswer& row : kButtons) {
    auto* button = findChild<QPushButton*>(row.name);
    connect(button, &QPushButton::clicked, this, [this, answer = row.answer] {
      m_answer = answer;
      m_pressed = true;
      accept();
    });
  }
}

TfmOverwritePrompt::~TfmOverwritePrompt() = default;

QString TfmOverwritePrompt::MessageFor(const QString& path, const velDiskImageFile* entry) {
  const QFileInfo existing(path);
  // A zero-width space after every "/" lets a long folder wrap in the label.
  QString folder = QDir::toNativeSeparators(existing.absolutePath());
  folder.replace('/', QStringLiteral("/\u200B"));
  QString text = tr("%1 already exists.\n%2\n").arg(existing.fileName(), folder);
  const auto line = [](std::int64_t size, const QString& date) {
    return QString::fromStdString(FormatSize(double(size), true)) + ", " + date;
  };
  if (existing.exists()) {
    const QDateTime when = existing.lastModified();
    const QLocale locale;
    text += tr("\nExisting file: ") + line(existing.size(), locale.toString(when.date(), QLocale::ShortFormat) + ' ' +
                                                                locale.toString(when.time(), QLocale::ShortFormat));
  }
  if (entry) text += tr("\nReplace with: ") + line(entry->Size, ListDateTime(entry->Modified()));
  return text + tr("\n\nDo you want to replace it?");
}

OverwriteAnswer TfmOverwritePrompt::AskOverwrite(const std::string& path, const velDiskImageFile* entry) {
  const QString text = MessageFor(QString::fromStdString(path), entry);
  m_msg->setText(text);
  // A screen reader would spell out the break marks: it hears the text without them.
  m_msg->setAccessibleName(QString(text).remove(QChar(0x200B)));
  m_pressed = false;
  m_answer = OverwriteAnswer::Cancel;
  exec();
  return m_answer;
}

void TfmOverwritePrompt::closeEvent(QCloseEvent* event) {
  if (m_pressed)
    event->accept();
  else
    event->ignore();
}

void TfmOverwritePrompt::reject() {
  // Esc and the title bar: only the buttons answer.
  if (m_pressed) QDialog::reject();
}

}  // namespace vel::ui
