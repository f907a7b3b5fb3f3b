// The restore confirmation of the photo transfer.
#include "exchange/ConfirmRestore.h"

#include "ui_ConfirmRestore.h"

#include "archive/BackupFormat.h"
#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/Useful.h"
#include "maintenance/PhotoTransferFiles.h"
#include "ui/WidgetDialogs.h"

#include <QPushButton>

namespace kivo {

// Asks which files of a transfer to restore, as a dialog with a tick beside each name.
// ShowConfirmRestore turns the file list into display texts and sends them as a prompt; the
// handler set up by registerConfirmRestoreForm builds the form from the prompt's fields and
// answers with the ticked names. Both sides share the kind string and the field names, so a change
// to one of these has to be made on both.
TfConfirmRestore::TfConfirmRestore(QWidget *parent) : QDialog(parent), ui(new Ui::TfConfirmRestore) {
  ui->setupUi(this);
  connect(ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfConfirmRestore::~TfConfirmRestore() = default;

void TfConfirmRestore::SetFiles(const QStringList &names, const QStringList &sizes, const QStringList &dates,
                                const QDateTime &created) {
  ui->lCreatedDate->setText(created.toString(QStringLiteral("dddd dd/MM/yyyy")));
  ui->lCreatedTime->setText(created.toString(QStringLiteral("h:mm ap")));
  ui->lvFiles->clear();
  for (int i = 0; i < names.size(); ++i) {
    // The names decide the number of rows; a shorter list of sizes or dates leaves its cells
    // empty.
    auto *item = new QTreeWidgetItem(ui->lvFiles, {names[i], sizes.value(i), dates.value(i)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
  }
  ui->lvFiles->resizeColumnToContents(0);
}

// The names are read back from column 0, so that column has to keep the plain name for the caller
// to find its files.
QStringList TfConfirmRestore::Chosen() const {
  QStringList chosen;
  for (int i = 0; i < ui->lvFiles->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *item = ui->lvFiles->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked)
      chosen << item->text(0);
  }
  return chosen;
}

bool ShowConfirmRestore(const QStringList &fileIdLines, QStringList &chosen, const QDateTime &created) {
  QStringList names, dates, sizes;
  SplitFileList(fileIdLines, &names, &dates, &sizes);
  QStringList shownSizes, shownDates;
  for (int i = 0; i < names.size(); ++i) {
    // A missing or unreadable size counts as 0.
    shownSizes << FormatFileSize(sizes.value(i).toLongLong());
    bool ok = false;
    const qint64 packed = dates.value(i).toLongLong(&ok);
    // The date is parsed as 64 bits and then cut to the 32 that unpackDosDateTime takes:
    // 2147483648 does not fit a qint32 but keeps its bit pattern as -2147483648. Text that is no
    // number gives an invalid date, shown as an empty cell.
    const QDateTime when = ok ? backupformat::unpackDosDateTime(qint32(quint32(packed))) : QDateTime();
    shownDates << (when.isValid() ? DateToStr(when.date()) : QString());
  }
  Prompt p;
  p.kind = QString::fromLatin1(confirmRestoreKind);
  p.type = MsgType::Custom;
  p.caption = QStringLiteral("Confirm Restore");
  p.text = QStringLiteral("Restore?");
  p.buttons = YesNo;
  p.fields = {{QStringLiteral("names"), names},
              {QStringLiteral("sizes"), shownSizes},
              {QStringLiteral("dates"), shownDates},
              {QStringLiteral("created"), created}};
  const Answer a = dialogs().ask(p);
  if (a.button != Yes)
    return false;
  // An answer without the field "chosen" takes all names. A field that is present but empty is
  // kept as it is, so Yes with nothing ticked returns true and an empty list.
  chosen =
      a.fields.contains(QStringLiteral("chosen")) ? a.fields.value(QStringLiteral("chosen")).toStringList() : names;
  return true;
}

void registerConfirmRestoreForm() {
  registerPromptForm(QString::fromLatin1(confirmRestoreKind), [](const Prompt &p, QWidget *parent) {
    TfConfirmRestore form(parent);
    form.SetFiles(
        p.fields.value(QStringLiteral("names")).toStringList(), p.fields.value(QStringLiteral("sizes")).toStringList(),
        p.fields.value(QStringLiteral("dates")).toStringList(), p.fields.value(QStringLiteral("created")).toDateTime());
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Yes : No;
    a.fields = {{QStringLiteral("chosen"), form.Chosen()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_ConfirmRestore.cpp"
