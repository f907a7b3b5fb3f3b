// The template chooser.
#include "contacts/SelectTaskTemplate.h"

#include "contacts/MaintainTaskTemplates.h"

#include "ui/DatasetModel.h"
#include "ui/UsefulUi.h"

#include "data/contacts/TaskTemplatesData.h"
#include "data/core/DataSource.h"

#include "ui_SelectTaskTemplate.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>

namespace kivo {

// Lists the task templates of one target and reports which one was picked. Execute filters the
// shared template header table, runs the dialog over a grid on that table, and reads the code from
// the table's current row. The buttons record their meaning in m_choice, since the dialog result
// alone cannot tell Edit from Cancel. SelectTemplate turns that choice into a code or opens the
// template maintenance.
QPointer<TfSelectTaskTemplate> fSelectTaskTemplate;

TfSelectTaskTemplate::TfSelectTaskTemplate(QWidget *parent) : QDialog(parent), ui(new Ui::TfSelectTaskTemplate) {
  ui->setupUi(this);
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  m_source = std::make_unique<DataSource>(&m.tTTHeader);
  m_model = new DatasetModel(m_source.get(), ui->dbgTemplates);
  m_model->setColumns({QStringLiteral("Description")}, {QStringLiteral("Description")});
  m_model->setReadOnly(true);
  new GridLink(ui->dbgTemplates, m_model);
  ui->dbgTemplates->horizontalHeader()->setStretchLastSection(true);
  connect(ui->bbOK, &QPushButton::clicked, this, [this] {
    m_choice = Choice::Chosen;
    accept();
  });
  // A double click presses OK, so both ways of choosing share one path.
  connect(ui->dbgTemplates, &QAbstractItemView::doubleClicked, ui->bbOK, &QPushButton::click);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->bbEdit, &QPushButton::clicked, this, [this] {
    m_choice = Choice::Edit;
    reject();
  });
}

TfSelectTaskTemplate::~TfSelectTaskTemplate() = default;

TfSelectTaskTemplate::Choice TfSelectTaskTemplate::Execute(const QString &target) {
  db::Table &header = CreateTaskTemplateData().tTTHeader;
  QString literal = target;
  // Quotes are doubled to keep the target one literal: A'B becomes Target = 'A''B'.
  literal.replace(QLatin1Char('\''), QStringLiteral("''"));
  // The target is a literal the layer reads and binds.
  header.setFilter(QStringLiteral("Target = '") + literal + QLatin1Char('\''));
  header.setFiltered(true);
  // The guard takes the filter off on every way out of Execute, also when an exception passes
  // through, so later users of the table see all its rows.
  const auto unfilter = qScopeGuard([&header] {
    db::restoreAfterScope(header, false, [&header] {
      header.setFiltered(false);
      header.setFilter(QString());
    });
  });
  header.first();
  // Set before exec, so closing the window without a button counts as Cancelled.
  m_choice = Choice::Cancelled;
  exec();
  // OK can be pressed on an empty list; there is no row to read a code from then.
  if (m_choice == Choice::Chosen && header.isEmpty())
    m_choice = Choice::Cancelled;
  // Read before the filter goes: removing it places the header on its first row.
  m_code = m_choice == Choice::Chosen ? header.field(QStringLiteral("ShortCode")).asString() : QString();
  return m_choice;
}

QString SelectTemplate(const QString &target) {
  TfSelectTaskTemplate *form = CheckAndCreateForm(fSelectTaskTemplate);
  const TfSelectTaskTemplate::Choice choice = form->Execute(target);
  if (choice == TfSelectTaskTemplate::Choice::Chosen)
    return form->ChosenCode();
  // Execute has returned by now, so the filter is already off when the maintenance opens.
  if (choice == TfSelectTaskTemplate::Choice::Edit)
    ShowMaintainTaskTemplates();
  return QString();
}

}  // namespace kivo

#include "moc_SelectTaskTemplate.cpp"
