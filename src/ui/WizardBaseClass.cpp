// The wizard base form: page navigation through the overridable operations and the three actions.
#include "ui/WizardBaseClass.h"

#include "common/Dialogs.h"
#include "ui/ActionButton.h"

#include "ui_WizardBaseClass.h"

#include <QAction>
#include <QStackedWidget>
#include <QTimerEvent>

namespace kivo {

namespace {

// How often the buttons are worked out again while the wizard is shown.
constexpr int IdleUpdateMs = 200;

}  // namespace

TfWizardBaseClass::TfWizardBaseClass(QWidget *parent) : QDialog(parent), ui(new Ui::TfWizardBaseClass) {
  ui->setupUi(this);
  QFont f = font();
  f.setPixelSize(11);
  setFont(f);
  bindButtonToAction(ui->bbBack, ui->aBack);
  bindButtonToAction(ui->bbNext, ui->aNext);
  bindButtonToAction(ui->bbFinish, ui->aFinish);
  // Handlers run from clicks: nothing may escape into the event loop.
  auto guarded = [this](void (TfWizardBaseClass::*step)()) {
    // The step is captured by value because the parameter is gone by the time a click runs this
    // lambda.
    return [this, step] {
      try {
        (this->*step)();
      } catch (const std::exception &e) {
        messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
      }
      // Reached after a failed step too, since the catch does not return, so the buttons match
      // whichever page is then active.
      UpdateActions();
    };
  };
  connect(ui->aNext, &QAction::triggered, this, guarded(&TfWizardBaseClass::aNextExecute));
  connect(ui->aBack, &QAction::triggered, this, guarded(&TfWizardBaseClass::aBackExecute));
  connect(ui->aFinish, &QAction::triggered, this, guarded(&TfWizardBaseClass::aFinishExecute));
  // Covers page changes made from code, such as SetActivePage, as well as those made by the
  // buttons.
  connect(ui->pcWizard, &QStackedWidget::currentChanged, this, [this] { UpdateActions(); });
  FormCreate();
}

TfWizardBaseClass::~TfWizardBaseClass() = default;

QStackedWidget *TfWizardBaseClass::pcWizard() const { return ui->pcWizard; }
QPushButton *TfWizardBaseClass::bbBack() const { return ui->bbBack; }
QPushButton *TfWizardBaseClass::bbNext() const { return ui->bbNext; }
QPushButton *TfWizardBaseClass::bbFinish() const { return ui->bbFinish; }
QAction *TfWizardBaseClass::aBack() const { return ui->aBack; }
QAction *TfWizardBaseClass::aNext() const { return ui->aNext; }
QAction *TfWizardBaseClass::aFinish() const { return ui->aFinish; }

void TfWizardBaseClass::FormCreate() {
  // A stacked widget has no tabs, so the user moves only with the buttons.
  if (ui->pcWizard->count() > 0)
    ui->pcWizard->setCurrentIndex(0);
  // As SetNavigationEnabled(true), without processing events inside a constructor.
  navigationEnabled_ = true;
  // During construction the virtual calls made from here reach this class's own versions; a
  // descendant's overrides first count at a later update.
  UpdateActions();
}

int TfWizardBaseClass::AddPage(QWidget *page) {
  const int index = ui->pcWizard->addWidget(page);
  if (ui->pcWizard->count() == 1)
    ui->pcWizard->setCurrentIndex(0);
  // Adding a page can change the buttons without changing the active page: the page that was last
  // now has one after it, so Finish goes off and Next may come on.
  UpdateActions();
  return index;
}

QWidget *TfWizardBaseClass::ActivePage() const { return ui->pcWizard->currentWidget(); }

void TfWizardBaseClass::SetActivePage(QWidget *page) { ui->pcWizard->setCurrentWidget(page); }

// Goes by position alone and does not ask PageAvailable. An empty stack counts as being on the
// last page, which stops NextPage and CanGoNext early.
bool TfWizardBaseClass::isLastPage(QWidget *page) const {
  const int n = ui->pcWizard->count();
  return n == 0 || ui->pcWizard->indexOf(page) == n - 1;
}

// A page that is not in the stack has index -1 and so counts as first, leaving nothing to go back
// to.
bool TfWizardBaseClass::isFirstPage(QWidget *page) const { return page == nullptr || ui->pcWizard->indexOf(page) <= 0; }

// Moves to the nearest later page that PageAvailable accepts: with pages 0 to 3 and page 1
// unavailable, Next on page 0 lands on page 2. When no later page is available the active page
// stays.
void TfWizardBaseClass::NextPage(QWidget *current) {
  if (isLastPage(current))
    return;
  for (int i = ui->pcWizard->indexOf(current) + 1; i < ui->pcWizard->count(); ++i) {
    QWidget *page = ui->pcWizard->widget(i);
    if (PageAvailable(page)) {
      ui->pcWizard->setCurrentWidget(page);
      return;
    }
  }
}

void TfWizardBaseClass::PriorPage(QWidget *current) {
  if (isFirstPage(current))
    return;
  for (int i = ui->pcWizard->indexOf(current) - 1; i >= 0; --i) {
    QWidget *page = ui->pcWizard->widget(i);
    if (PageAvailable(page)) {
      ui->pcWizard->setCurrentWidget(page);
      return;
    }
  }
}

// Makes the same search as NextPage without moving, so an override that changes where one goes
// should keep the other in step. UpdateActions calls it on every idle tick, so an override should
// be quick and have no side effects.
bool TfWizardBaseClass::CanGoNext(QWidget *current) {
  if (isLastPage(current))
    return false;
  for (int i = ui->pcWizard->indexOf(current) + 1; i < ui->pcWizard->count(); ++i)
    if (PageAvailable(ui->pcWizard->widget(i)))
      return true;
  return false;
}

bool TfWizardBaseClass::CanGoBack(QWidget *current) {
  if (isFirstPage(current))
    return false;
  for (int i = ui->pcWizard->indexOf(current) - 1; i >= 0; --i)
    if (PageAvailable(ui->pcWizard->widget(i)))
      return true;
  return false;
}

bool TfWizardBaseClass::PageAvailable(QWidget *) { return true; }

void TfWizardBaseClass::SetNavigationEnabled(bool value) {
  navigationEnabled_ = value;
  UpdateActions();
}

void TfWizardBaseClass::ClickNext() {
  // Queued, so the click is delivered from the event loop. A click on a disabled button does
  // nothing, so Next must be enabled by then for the page to move.
  QMetaObject::invokeMethod(ui->bbNext, &QPushButton::click, Qt::QueuedConnection);
}

void TfWizardBaseClass::UpdateActions() {
  QWidget *page = ActivePage();
  // An override may consult the database; a failure there disables rather than escaping.
  auto safely = [](auto &&f) {
    try {
      return bool(f());
    } catch (const std::exception &) {
      return false;
    }
  };
  // With navigation off or no active page, the conditions below stop before the overridable
  // checks, so these are not run during a long step and never get a null page.
  const bool nav = navigationEnabled_;
  ui->aNext->setEnabled(nav && page && safely([&] { return CanGoNext(page); }));
  ui->aBack->setEnabled(nav && page && safely([&] { return CanGoBack(page); }));
  ui->aFinish->setEnabled(nav && page && isLastPage(page));
}

void TfWizardBaseClass::aNextExecute() { NextPage(ActivePage()); }

void TfWizardBaseClass::aBackExecute() { PriorPage(ActivePage()); }

void TfWizardBaseClass::aFinishExecute() {
  // A modal wizard ends with the Accepted result for whoever ran it; a modeless one goes through
  // the normal close handling.
  if (isModal() || testAttribute(Qt::WA_ShowModal))
    accept();
  else
    close();
}

void TfWizardBaseClass::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  UpdateActions();
  // A window can be shown again without a hide event in between; a second timer would overwrite
  // the first one's id, which could then no longer be stopped. Zero means that no timer is
  // running.
  if (!idleTimer_)
    idleTimer_ = startTimer(IdleUpdateMs);
}

void TfWizardBaseClass::hideEvent(QHideEvent *event) {
  if (idleTimer_) {
    killTimer(idleTimer_);
    idleTimer_ = 0;
  }
  QDialog::hideEvent(event);
}

void TfWizardBaseClass::timerEvent(QTimerEvent *event) {
  // Timers other than the idle one are left to the base class.
  if (event->timerId() == idleTimer_)
    UpdateActions();
  else
    QDialog::timerEvent(event);
}

}  // namespace kivo

#include "moc_WizardBaseClass.cpp"
