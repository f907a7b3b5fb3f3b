// The category question of the first start.
#include "shell/SetupCategory.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "ui/DataBindings.h"

#include "ui_SetupCategory.h"

namespace kivo {

TfSelectVendaraCategory::TfSelectVendaraCategory(db::Dataset &system, QWidget *parent)
    : QDialog(parent, Qt::Tool), ui(new Ui::TfSelectVendaraCategory), m_system(system), m_source(&system) {
  ui->setupUi(this);
  bindField(ui->cbResidential, &m_source, QStringLiteral("Residential"));
  bindField(ui->cbRural, &m_source, QStringLiteral("Rural"));
  bindField(ui->cbCommercial, &m_source, QStringLiteral("Commercial"));
  connect(ui->bSave, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfSelectVendaraCategory::~TfSelectVendaraCategory() = default;

bool TfSelectVendaraCategory::Execute() {
  if (!m_system.isActive())
    m_system.open();
  if (!m_system.field(QStringLiteral("Residential")).isNull())
    return false;
  m_system.edit();
  m_system.field(QStringLiteral("Residential")).setAsBoolean(true);
  m_system.field(QStringLiteral("Rural")).setAsBoolean(false);
  m_system.field(QStringLiteral("Commercial")).setAsBoolean(false);
  exec();
  return true;
}

void TfSelectVendaraCategory::done(int result) {
  try {
    if (result == QDialog::Accepted) {
      if (!m_system.post())
        return;  // a before-post rule refused it and said why; the choice stays on screen
    } else if (m_system.state() == db::DatasetState::Edit || m_system.state() == db::DatasetState::Insert) {
      m_system.cancel();
    }
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return;
  }
  QDialog::done(result);
}

}  // namespace kivo
