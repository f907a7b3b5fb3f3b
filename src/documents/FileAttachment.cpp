// The attachment list of merged e-mails.
#include "documents/FileAttachment.h"

#include "ui_FileAttachment.h"

#include "common/Dialogs.h"
#include "common/Useful.h"

#include <QAction>
#include <QFileInfo>

namespace kivo {

TfEmailAttachments::TfEmailAttachments(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfEmailAttachments>()) {
  ui->setupUi(this);
  aAdd = new QAction(QStringLiteral("Add"), this);
  aAdd->setObjectName(QStringLiteral("aAdd"));
  aDelete = new QAction(QStringLiteral("Delete"), this);
  aDelete->setObjectName(QStringLiteral("aDelete"));
  ui->sbAdd->setDefaultAction(aAdd);
  ui->sbDelete->setDefaultAction(aDelete);
  connect(aAdd, &QAction::triggered, this, &TfEmailAttachments::Add);
  connect(aDelete, &QAction::triggered, this, &TfEmailAttachments::Delete);
  // Selection changes do not pass through changed(), so Delete's enabled state is also kept up to
  // date here.
  connect(ui->lbAttachments, &QListWidget::itemSelectionChanged, this,
          [this] { aDelete->setEnabled(!ui->lbAttachments->selectedItems().isEmpty()); });
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Sets the starting state: a total of zero and Delete disabled.
  changed();
}

TfEmailAttachments::~TfEmailAttachments() = default;

void TfEmailAttachments::SetFiles(const QStringList &files) {
  ui->lbAttachments->clear();
  ui->lbAttachments->addItems(files);
  changed();
}

// The item texts are the only store of the paths, so they must stay exactly as added, in list
// order.
QStringList TfEmailAttachments::Files() const {
  QStringList files;
  for (int i = 0; i < ui->lbAttachments->count(); ++i)
    files << ui->lbAttachments->item(i)->text();
  return files;
}

void TfEmailAttachments::Add() {
  QStringList chosen;
  if (!openFileNames(QStringLiteral("Attach Files"), QStringLiteral("All Files|*.*"), chosen))
    return;
  // New files go after those already listed, and a path chosen again is listed and counted again.
  ui->lbAttachments->addItems(chosen);
  changed();
}

void TfEmailAttachments::Delete() {
  // Deleting a QListWidgetItem also takes it out of its list; selectedItems() returns a separate
  // list of pointers, so the loop is not disturbed.
  qDeleteAll(ui->lbAttachments->selectedItems());
  changed();
}

// Must follow each change to the list. Sizes are read from disk every time, so files of 1000 and
// 500 bytes give 1500, and one that no longer exists adds 0.
void TfEmailAttachments::changed() {
  qint64 total = 0;
  for (const QString &file : Files())
    total += QFileInfo(file).size();
  ui->lFileSize->setText(QStringLiteral("File Size ") + FormatFileSize(total));
  aDelete->setEnabled(!ui->lbAttachments->selectedItems().isEmpty());
}

int ShowEmailAttachments(QStringList &files) {
  TfEmailAttachments dialog;
  dialog.SetFiles(files);
  const int result = dialog.exec();
  // Edits are made on the dialog's own list, so cancelling leaves the caller's files as they were.
  if (result == QDialog::Accepted)
    files = dialog.Files();
  return result;
}

}  // namespace kivo

#include "moc_FileAttachment.cpp"
