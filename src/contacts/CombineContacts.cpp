// The Combine Contacts dialog over the Contact Database's clone.
#include "contacts/CombineContacts.h"

#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactMerge.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "ui/DatasetModel.h"
#include "ui/UsefulUi.h"

#include "ui_CombineContacts.h"

#include <QApplication>
#include <QHeaderView>

namespace kivo {

// Merges a set of contacts into the one the user picks in the grid. ShowCombineContacts opens the
// module's clone on the given codes, runs the dialog over it and closes the clone again.
// CombineContacts takes the clone's current record as the contact to keep, plans the merge, runs
// it and reports the counts. The kept code travels back to the caller through ResultCode.
TfCombineContacts::TfCombineContacts(T__dmContactList &module, QWidget *parent)
    : QDialog(parent), ui(new Ui::TfCombineContacts), m_module(module) {
  ui->setupUi(this);
  m_model = new DatasetModel(&m_module.dsContactsClone, ui->DBGrid1);
  m_model->setColumns(
      {QStringLiteral("FullName"), QStringLiteral("Company"), QStringLiteral("Add1"), QStringLiteral("PhoneDetails"),
       QStringLiteral("TypeID"), QStringLiteral("LinkCode"), QStringLiteral("Code")},
      {QStringLiteral("Name"), QStringLiteral("Company"), QStringLiteral("Address"), QStringLiteral("Phones"),
       QStringLiteral("Labels"), QStringLiteral("Link Code"), QStringLiteral("Code")});
  m_model->setReadOnly(true);
  new GridLink(ui->DBGrid1, m_model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  connect(ui->bCombineContacts, &QPushButton::clicked, this, &TfCombineContacts::CombineContacts);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfCombineContacts::~TfCombineContacts() = default;

void TfCombineContacts::CombineContacts() {
  // A slot: nothing may leave it by exception.
  try {
    if (messageDlg(QStringLiteral("Are you sure you want to do this, it will cause some contacts to be deleted"),
                   MsgType::Warning, YesNo) != Yes)
      return;
    db::Dataset &clone = m_module.cdsContactsClone;
    if (!clone.isActive() || clone.isEmpty()) {
      showMessage(QStringLiteral("Highlight the contact you want to keep."));
      return;
    }
    // Read before the merge starts, while the clone still stands on the chosen row.
    const int kept = clone.field(QStringLiteral("Code")).asInteger();
    QList<int> codes;
    // toInt gives 0 for text that is not a number, so the codes are expected to be plain integers.
    for (const QString &code : std::as_const(m_codes))
      codes << code.trimmed().toInt();
    // Either call may throw. m_resultCode is set only after both have returned, so ResultCode
    // stays 0 when the merge is refused or fails.
    const TContactMergePlan plan = PlanContactMerge(m_module.contact, kept, codes);
    const TContactMergeCounts counts = RunContactMerge(m_module.contact, plan);
    messageDlg(CombineReport(counts), MsgType::Information, Ok);
    m_resultCode = kept;
    accept();
  } catch (const ContactMergeRefused &e) {
    messageDlg(e.message(), MsgType::Warning, Ok);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const std::exception &e) {
    messageDlg(QString::fromLocal8Bit(e.what()), MsgType::Error, Ok);
  }
}

int ShowCombineContacts(const QStringList &codes) {
  T__dmContactList &module = CreateContactListDS();
  QList<int> numbers;
  for (const QString &code : codes)
    numbers << code.trimmed().toInt();
  module.OpenCloneOn(numbers);
  int result = 0;
  {
    // The inner block ends the form's life before the clone is closed, so the grid and its model
    // are gone by the time their dataset closes.
    TfCombineContacts form(module, QApplication::activeWindow());
    form.setCodes(codes);
    form.exec();
    result = form.ResultCode();
  }
  module.cdsContactsClone.close();
  return result;
}

}  // namespace kivo

#include "moc_CombineContacts.cpp"
