// The profile title picker.
#include "listings/InternetPublishTitles.h"

#include "ui_InternetPublishTitles.h"

#include "common/Dialogs.h"
#include "data/publishing/PublishProfiles.h"

#include <QPushButton>

namespace kivo {

TfInternetPublishTitles::TfInternetPublishTitles(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfInternetPublishTitles) {
  ui->setupUi(this);
  QStringList titles;
  try {
    GetListOfIPO(titles);
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()));
  }
  ui->lbTitles->addItems(titles);
  // A lone title is selected in advance, so OK can be pressed at once. This happens before the
  // selection signal is connected, which is why updateOk is called at the end.
  if (ui->lbTitles->count() == 1)
    ui->lbTitles->setCurrentRow(0);
  connect(ui->lbTitles, &QListWidget::itemSelectionChanged, this, &TfInternetPublishTitles::updateOk);
  connect(ui->lbTitles, &QListWidget::itemDoubleClicked, this, [this] {
    if (!selectedTitle().isEmpty())
      accept();
  });
  updateOk();
}

TfInternetPublishTitles::~TfInternetPublishTitles() = default;

// Reads the selection rather than the current row, because a list can have a current row with
// nothing selected.
QString TfInternetPublishTitles::selectedTitle() const {
  const QList<QListWidgetItem *> items = ui->lbTitles->selectedItems();
  return items.isEmpty() ? QString() : items.first()->text();
}

void TfInternetPublishTitles::updateOk() { ui->bbOK->setEnabled(!selectedTitle().isEmpty()); }

// The form lives on the stack, and its list can still be read after exec returns because closing
// only hides it.
QString ShowInternetPublishTitles(QWidget *parent) {
  TfInternetPublishTitles form(parent);
  if (form.exec() != QDialog::Accepted)
    return {};
  return form.selectedTitle();
}

}  // namespace kivo

#include "moc_InternetPublishTitles.cpp"
