// The category question of the first start.
#include "shell/SetupCategory.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "ui/DataBindings.h"

#include "ui_SetupCategory.h"

#include <QGuiApplication>
#include <QScreen>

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
  // Read afresh: on an office server another workstation may have answered since the row was read.
  if (!m_system.isActive())
    m_system.open();
  else if (m_system.state() == db::DatasetState::Browse)
    m_system.refresh();
  // Without the settings row (a damaged folder) there is nowhere to keep the answer.
  if (!m_system.field(QStringLiteral("Residential")).isNull() || !m_system.edit())
    return false;
  m_system.field(QStringLiteral("Residential")).setAsBoolean(true);
  m_system.field(QStringLiteral("Rural")).setAsBoolean(false);
  m_system.field(QStringLiteral("Commercial")).setAsBoolean(false);
  // Asked before any other window shows: placed in the middle of the screen, since a window
  // manager may put a tool window with no owner in the corner with its title bar above the screen.
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    adjustSize();
    move(screen->availableGeometry().center() - rect().center());
  }
  exec();
  return true;
}

bool TfSelectVendaraCategory::postAnswer() {
  const QStringList fields{QStringLiteral("Residential"), QStringLiteral("Rural"), QStringLiteral("Commercial")};
  QList<QVariant> answer;
  for (const QString &f : fields)
    answer << m_system.field(f).value();
  try {
    return m_system.post();
  } catch (const db::DbError &e) {
    if (e.kind() != db::DbErrorKind::Conflict)
      throw;
  }
  // Another workstation posted the row while this one asked. When it answered the question, its
  // answer stands; otherwise this answer goes onto the row as it is now.
  m_system.cancel();
  m_system.refresh();
  if (!m_system.field(QStringLiteral("Residential")).isNull())
    return true;
  if (!m_system.edit())
    return false;
  for (int i = 0; i < fields.size(); ++i)
    m_system.field(fields[i]).setValue(answer[i]);
  return m_system.post();
}

void TfSelectVendaraCategory::done(int result) {
  try {
    if (result == QDialog::Accepted) {
      if (!postAnswer())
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

#include "moc_SetupCategory.cpp"
