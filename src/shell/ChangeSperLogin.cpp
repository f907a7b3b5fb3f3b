// The change-salesperson dialog of a single-salesperson copy.
#include "shell/ChangeSperLogin.h"

#include "common/Dialogs.h"
#include "ui/ContLkup.h"
#include "ui/UsefulUi.h"

#include "ui_ChangeSperLogin.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QToolButton>

#include <exception>

namespace kivo {

namespace {
// Lets the user switch which salesperson code the program acts under, whether all contacts are
// shown, and how the second agent is found. The constructor splits the code list into radio
// buttons and sets them from the permission and the second-agent source before connecting the
// signals. Clicks then write straight into m_permission or call the source's setLinked, not
// waiting for the dialog to close. showSecondAgent and updateVisibility afterwards bring labels
// and panels into line with the new state.
enum ShowContacts { MyContacts = 0, AllContacts = 1 };
// The values are the button ids given to the group below, and idClicked hands them back to
// secondAgentChosen.
enum SecondAgent { LinkToListing = 0, ChooseAgent = 1 };
}  // namespace

TfChangeSperLogin::TfChangeSperLogin(const QString &systemSper, TPermission &permission, SecondAgentSource secondAgent,
                                     QWidget *parent)
    : QDialog(parent), ui(new Ui::TfChangeSperLogin), m_permission(permission), m_second(std::move(secondAgent)) {
  ui->setupUi(this);
  // Codes are separated by semicolons; blanks around them and empty parts are dropped. "AB; CD;"
  // gives the two codes AB and CD.
  for (const QString &code : systemSper.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (!code.trimmed().isEmpty())
      m_codes << code.trimmed();

  m_dualAgent = new QButtonGroup(this);
  // The button id is the code's index in m_codes, which dualAgentChosen relies on to find the code
  // again. Both must keep the same order.
  for (int i = 0; i < m_codes.size(); ++i) {
    auto *item = new QRadioButton(m_codes.at(i), ui->rgDualAgent);
    item->setObjectName(QStringLiteral("rbSper%1").arg(i));
    ui->rgDualAgent->layout()->addWidget(item);
    m_dualAgent->addButton(item, i);
    // When SperCode is none of the codes, for instance "O" after All Contacts was chosen, no
    // button starts checked.
    item->setChecked(m_codes.at(i) == m_permission.SperCode);
  }
  m_showContacts = new QButtonGroup(this);
  m_showContacts->addButton(ui->rbMyContacts, MyContacts);
  m_showContacts->addButton(ui->rbAllContacts, AllContacts);
  (m_permission.ActingAsOffice ? ui->rbAllContacts : ui->rbMyContacts)->setChecked(true);
  m_secondAgent = new QButtonGroup(this);
  m_secondAgent->addButton(ui->rbLinkSecond, LinkToListing);
  m_secondAgent->addButton(ui->rbChooseSecond, ChooseAgent);
  // The source's callbacks are optional. Without a linked function the dialog starts on linking to
  // the listing.
  const bool linked = m_second.linked ? m_second.linked() : true;
  (linked ? ui->rbLinkSecond : ui->rbChooseSecond)->setChecked(true);

  connect(m_dualAgent, &QButtonGroup::idClicked, this, &TfChangeSperLogin::dualAgentChosen);
  connect(m_showContacts, &QButtonGroup::idClicked, this, &TfChangeSperLogin::showContactsChosen);
  connect(m_secondAgent, &QButtonGroup::idClicked, this, &TfChangeSperLogin::secondAgentChosen);
  connect(ui->sbLookupSecond, &QToolButton::clicked, this, &TfChangeSperLogin::LookupSecondAgent);
  // Keeps the labels current when the table moves to another record by other means than this
  // dialog's lookup.
  if (m_second.table)
    connect(m_second.table, &db::Dataset::recordChanged, this, &TfChangeSperLogin::showSecondAgent);
  // The initial setChecked calls do not emit idClicked, so labels and visibility have to be set
  // here once by hand.
  showSecondAgent();
  updateVisibility();
}

TfChangeSperLogin::~TfChangeSperLogin() = default;

// The range check covers ids that match no code, so at() is never reached with a bad index.
void TfChangeSperLogin::dualAgentChosen(int index) {
  if (index >= 0 && index < m_codes.size())
    m_permission.SperCode = m_codes.at(index);
}

// All Contacts acts as the office under the code "O"; My Contacts returns to the first code of the
// list. value(0) gives an empty string when the list is empty, where at(0) would fail.
void TfChangeSperLogin::showContactsChosen(int index) {
  m_permission.ActingAsOffice = index == AllContacts;
  if (m_permission.ActingAsOffice)
    m_permission.SperCode = QStringLiteral("O");
  else
    m_permission.SperCode = m_codes.value(0);
  updateVisibility();
}

void TfChangeSperLogin::secondAgentChosen(int index) {
  // setLinked is supplied from outside and may throw. The exception is shown here because it must
  // not escape a slot into Qt's event loop.
  try {
    if (m_second.setLinked)
      m_second.setLinked(index == LinkToListing);
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()));
  }
  showSecondAgent();
  updateVisibility();
}

// Without a table there is no record to put the chosen agent on, so the button does nothing.
void TfChangeSperLogin::LookupSecondAgent() {
  if (!m_second.table)
    return;
  try {
    CheckAndCreateForm(ContactLookUp)
        ->LookupContactByStatus(m_second.table, QStringLiteral("Code"), QStringLiteral("SP"));
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()));
  }
  // Runs after a failed lookup as well, so the labels show what the table really holds.
  showSecondAgent();
}

// Fields are read only from an open table with at least one row; otherwise both labels are
// blanked, so no earlier agent's name lingers.
void TfChangeSperLogin::showSecondAgent() {
  db::Dataset *t = m_second.table;
  const bool has = t && t->isActive() && !t->isEmpty();
  ui->lSecondFullName->setText(has ? t->field(QStringLiteral("FullName")).asString() : QString());
  ui->lSecondLinkCode->setText(has ? t->field(QStringLiteral("LinkCode")).asString() : QString());
}

// The old dialog did this whenever the application fell idle; every choice passes through here.
void TfChangeSperLogin::updateVisibility() {
  ui->pSecondAgent->setVisible(ui->rbChooseSecond->isChecked());
  // With a single code there is nothing to choose: "AB" hides the group, while "AB;CD" shows it as
  // long as My Contacts is checked.
  ui->rgDualAgent->setVisible(ui->rbMyContacts->isChecked() && m_codes.size() > 1);
}

}  // namespace kivo

#include "moc_ChangeSperLogin.cpp"
