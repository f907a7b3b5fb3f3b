// The base form of page-by-page wizards: hidden page tabs, Back / Next / Finish driven by actions.
#pragma once

#include <QDialog>

#include <memory>

class QAction;
class QPushButton;
class QStackedWidget;

namespace Ui {
class TfWizardBaseClass;
}

namespace kivo {

// A wizard adds its pages to pcWizard (AddPage, or pages of its own .ui placed into it) and, where
// it needs to, replaces the navigation operations below. One that skips pages overrides
// PageAvailable; one that must check or save a page before moving on overrides NextPage or
// PriorPage and calls the inherited version. The buttons' enabled states are worked out again
// whenever the page changes, navigation is switched, and on an idle tick while the form is shown
// (so a descendant's own state shows without it having to ask); UpdateActions does it at once.
class TfWizardBaseClass : public QDialog {
  Q_OBJECT
public:
  explicit TfWizardBaseClass(QWidget *parent = nullptr);
  ~TfWizardBaseClass() override;

  QStackedWidget *pcWizard() const;
  QPushButton *bbBack() const;
  QPushButton *bbNext() const;
  QPushButton *bbFinish() const;
  QAction *aBack() const;
  QAction *aNext() const;
  QAction *aFinish() const;

  // Appends a page; the first page added becomes the active one.
  int AddPage(QWidget *page);
  QWidget *ActivePage() const;
  void SetActivePage(QWidget *page);

  // Navigation operations, in this order.
  virtual void NextPage(QWidget *current);
  virtual void PriorPage(QWidget *current);
  virtual bool CanGoNext(QWidget *current);
  virtual bool CanGoBack(QWidget *current);
  virtual bool PageAvailable(QWidget *page);

  // Off: all three buttons disabled whatever the page (while a long step runs). The buttons follow
  // at once; they show so when the window next paints (a long step runs as a job, ui/JobRunner.h,
  // which lets it paint).
  void SetNavigationEnabled(bool value);
  bool NavigationEnabled() const { return navigationEnabled_; }
  // Presses Next once the current handler has returned (a page moving itself on when its work
  // is done).
  void ClickNext();
  void UpdateActions();

protected:
  void FormCreate();
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void aNextExecute();
  void aBackExecute();
  void aFinishExecute();
  bool isLastPage(QWidget *page) const;
  bool isFirstPage(QWidget *page) const;

  std::unique_ptr<Ui::TfWizardBaseClass> ui;
  bool navigationEnabled_ = true;
  int idleTimer_ = 0;

protected:
  void timerEvent(QTimerEvent *event) override;
};

}  // namespace kivo
