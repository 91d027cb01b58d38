/*
 * Lets the user tick image extensions in a list drawn by its own delegate, in two modes that share
 * one dialog. Both fill the list, run it modally and read the ticks back by row, so row i must
 * stand for extensions[i] throughout. ChooseForm only hands the ticked extensions back, while
 * EditForm compares the ticks with the registered state and applies the differences itself.
 */
#include "gui/main/fm_FileAssociation.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "gui/base/FileInfoManager.h"
#include "shell/Associations.h"
#include "ui_fm_FileAssociation.h"

namespace vel::ui {
namespace {

// The description travels in a role of its own, so the base delegate neither measures nor draws
// it.
constexpr int kDescriptionRole = Qt::UserRole + 1;

// One item, 18 pixels high: its check box, the icon of a file named "1" + the
// extension, the extension and, 50 pixels on, the description of its file type.
class AssociationDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The extra 200 pixels make room for the description, which the base width leaves out.
    return {QStyledItemDelegate::sizeHint(option, index).width() + 200, 18};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem check = option;
    initStyleOption(&check, index);
    // Saved before the option's text is cleared, as it is drawn by hand further down.
    const QString extension = check.text;
    // Drawn through the style: the base class would fill in the text and icon again.
    check.text.clear();
    check.icon = {};
    // The feature flags go too, so the style lays out an item with a check box alone.
    check.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    const QStyle* style = check.widget ? check.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &check, p, check.widget);  // the background and the check box
    const QRect r = option.rect;
    const int checkWidth = 22;
    const QIcon icon = tqFileInfoManager::Instance().Icon(tqFileInfoManager::Instance().TypeIndex("1" + extension));
    const int iconLeft = r.left() + checkWidth + 4;
    icon.paint(p, QRect(iconLeft, r.top() + (r.height() - 16) / 2, 16, 16));
    const int textLeft = iconLeft + 24;
    p->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                    : option.palette.text().color());
    p->drawText(QRect(textLeft + 4, r.top(), 50, r.height()), Qt::AlignVCenter | Qt::AlignLeft, extension);
    // For a row starting at x = 0 and 400 wide, the icon starts at 26, the extension at 54 and the
    // description at 104, which leaves it 399 - 50 - 54 = 295 pixels.
    p->drawText(QRect(textLeft + 50 + 4, r.top(), r.right() - textLeft - 54, r.height()),
                Qt::AlignVCenter | Qt::AlignLeft, index.data(kDescriptionRole).toString());
  }
};

// The description of the extension's file type, from the shared MIME database in
// the user's language ("raw CD image" for ".iso").
QString TypeDescription(const std::string& extension) {
  const QMimeDatabase types;
  QMimeType type = types.mimeTypeForName(QString::fromStdString(MimeTypeOfExtension(extension)));
  // The shared database may not know the mapped type or may have no text for it; then the type is
  // looked up by a name such as "1.iso", without reading a file.
  if (!type.isValid() || type.comment().isEmpty())
    type = types.mimeTypeForFile("1" + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
  // The default type means no match was found, so its generic text is left out.
  return type.isDefault() ? QString() : type.comment();
}

}  // namespace

// The associations are held by reference and must outlive the dialog.
TfmFileAssociation::TfmFileAssociation(tqFileAssociations& associations, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmFileAssociation>()), m_associations(associations) {
  m_ui->setupUi(this);
  m_list = m_ui->ExtList;
  m_list->setItemDelegate(new AssociationDelegate(m_list));
  m_assign = m_ui->btnAssign;
  m_cancel = m_ui->btnCancel;
  connect(m_assign, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  setFixedSize(size());
}

TfmFileAssociation::~TfmFileAssociation() = default;

// ticked needs an element for each extension, since it is indexed without a check.
void TfmFileAssociation::FillList(const std::vector<std::string>& extensions, const std::vector<bool>& ticked) {
  m_list->clear();
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    const std::string e = NormalizeExtension(extensions[i]);
    // Giving the list as parent appends the item and makes the list its owner; clear() deletes it
    // on the next fill.
    auto* item = new QListWidgetItem(QString::fromStdString(e), m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked[i] ? Qt::Checked : Qt::Unchecked);
    item->setData(kDescriptionRole, TypeDescription(e));
    item->setData(Qt::AccessibleTextRole, item->text());
  }
}

std::vector<bool> TfmFileAssociation::TickedStates() const {
  std::vector<bool> ticked;
  // One flag per row in list order, which lets callers reuse the index of their extensions.
  for (int i = 0; i < m_list->count(); ++i) ticked.push_back(m_list->item(i)->checkState() == Qt::Checked);
  return ticked;
}

bool TfmFileAssociation::ChooseForm(std::vector<std::string>& extensions) {
  FillList(extensions, std::vector<bool>(extensions.size(), true));
  // On cancel the caller's list stays as it was.
  if (exec() != QDialog::Accepted) return false;
  const std::vector<bool> ticked = TickedStates();
  std::vector<std::string> chosen;
  for (std::size_t i = 0; i < extensions.size(); ++i)
    if (ticked[i]) chosen.push_back(extensions[i]);
  // With ".ima", ".img" and ".iso" offered and ".img" cleared, the caller gets ".ima" and ".iso",
  // spelled as passed in and not as normalized for display.
  extensions = chosen;
  return true;
}

bool TfmFileAssociation::EditForm(const std::vector<std::string>& extensions) {
  // Serves twice: as the initial ticks and as the state to compare with afterwards.
  std::vector<bool> before;
  for (const std::string& e : extensions) before.push_back(m_associations.IsRegistered(e));
  FillList(extensions, before);
  if (exec() != QDialog::Accepted) return false;
  const std::vector<bool> after = TickedStates();
  std::vector<std::string> added, removed;
  // Before {on, off, on} and after {on, on, off} put the second extension in added and the third
  // in removed; the first is left alone.
  for (std::size_t i = 0; i < extensions.size(); ++i)
    if (after[i] != before[i]) (after[i] ? added : removed).push_back(extensions[i]);
  if (!added.empty()) m_associations.Register(added);
  if (!removed.empty()) m_associations.Unregister(removed);
  return true;
}

}  // namespace vel::ui
