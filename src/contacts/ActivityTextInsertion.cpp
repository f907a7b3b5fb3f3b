// The standard activity texts: pick one, or maintain the list.
#include "contacts/ActivityTextInsertion.h"

#include "ui_ActivityTextInsertion.h"

#include "common/Dialogs.h"
#include "data/contacts/AddActivityDS.h"
#include "data/core/DataSource.h"
#include "db/DbError.h"
#include "ui/DatasetModel.h"
#include "ui/GridEditKeys.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include <functional>

namespace kivo {

namespace ActivityTextInsertion {

// Shows the activity module's text table in a modal grid, either to pick a row or to edit the
// list. ShowActivityTextInsertion builds the form, runs it and reads the current row while the
// form still exists, so the table's position is the choice. Closing goes through done, which first
// settles a row still being edited. The form's posts run through reportingErrors, which shows a
// database error, swallows an Abort silently and answers false for both.
bool reportingErrors(const std::function<bool()> &step) {
  try {
    return step();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const db::Abort &) {
  }
  return false;
}

}  // namespace ActivityTextInsertion

TfActivityTextInsertion::TfActivityTextInsertion(int mode, QWidget *parent)
    : TStdForm(parent), ui(new Ui::TfActivityTextInsertion), m_mode(mode) {
  ui->setupUi(this);
  FormCreate();
  db::Table &texts = Create_dmAddActivity().tActivityText;
  texts.setIndexName(QString());
  m_source = new DataSource(&texts, this);
  m_model = new DatasetModel(m_source, ui->dbgText);
  // Mode 0 alone maintains; a mode other than 0 gives the read-only picking grid.
  const bool maintain = m_mode == 0;
  if (maintain)
    m_model->setColumns({QStringLiteral("Code"), QStringLiteral("Text")},
                        {QStringLiteral("Code"), QStringLiteral("Text")});
  else
    m_model->setColumns({QStringLiteral("Text")}, {QStringLiteral("Text")});
  m_model->setReadOnly(!maintain);
  ui->dbgText->setModel(m_model);
  ui->dbgText->horizontalHeader()->setStretchLastSection(true);
  ui->dbgText->setEditTriggers(maintain ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                              QAbstractItemView::AnyKeyPressed
                                        : QAbstractItemView::NoEditTriggers);
  new GridLink(ui->dbgText, m_model);
  ui->bAdd->setVisible(maintain);
  ui->bDelete->setVisible(maintain);
  ui->bSave->setVisible(maintain);
  if (maintain) {
    // Stays null when picking; the buttons that use it are connected in this branch only.
    m_keys = new GridEditKeys(ui->dbgText, m_model);
    connect(ui->bAdd, &QPushButton::clicked, this, [this] { m_keys->appendRecord(); });
    connect(ui->bDelete, &QPushButton::clicked, this, [this] { m_keys->deleteRecord(); });
    // In Browse nothing is pending, so the step answers true without a post.
    connect(ui->bSave, &QPushButton::clicked, this, [&texts] {
      ActivityTextInsertion::reportingErrors(
          [&texts] { return texts.state() == db::DatasetState::Browse || texts.post(); });
    });
  } else {
    connect(ui->dbgText, &QTableView::doubleClicked, this, [this] { accept(); });
  }
}

TfActivityTextInsertion::~TfActivityTextInsertion() = default;

QString TfActivityTextInsertion::CurrentText() const {
  db::Dataset *texts = m_source->dataSet();
  if (!texts || !texts->isActive() || texts->isEmpty())
    return QString();
  return texts->field(QStringLiteral("Text")).asString();
}

bool TfActivityTextInsertion::AddStandardText(const QString &text) {
  return Create_dmAddActivity().AddStandardText(text) == T__dmAddActivity::StandardText::Added;
}

void TfActivityTextInsertion::done(int result) {
  db::Dataset *texts = m_source->dataSet();
  if (texts && (texts->state() == db::DatasetState::Edit || texts->state() == db::DatasetState::Insert)) {
    // updateRecord runs before Text is read, so the blank test sees the row with pending input
    // taken in. Only an inserted row is dropped; an existing row whose Text was cleared goes on to
    // post.
    const bool posted = ActivityTextInsertion::reportingErrors([texts] {
      texts->updateRecord();
      // A row added and left empty is no standard text: dropped rather than stored blank.
      if (texts->state() == db::DatasetState::Insert &&
          texts->field(QStringLiteral("Text")).asString().trimmed().isEmpty())
        return texts->cancel();
      return texts->post();
    });
    // TStdForm::done is what ends exec, so returning here keeps the form open.
    if (!posted)
      return;
  }
  TStdForm::done(result);
}

QString ShowActivityTextInsertion(int mode, QString &text) {
  try {
    TfActivityTextInsertion form(mode);
    if (form.exec() != QDialog::Accepted)
      return QString();
    // Read before the form is destroyed, since m_source belongs to it. OK on an empty list sets
    // text to "" too, so an empty answer does not by itself mean Cancel.
    text = form.CurrentText();
    return text;
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return QString();
  }
}

}  // namespace kivo

#include "moc_ActivityTextInsertion.cpp"
