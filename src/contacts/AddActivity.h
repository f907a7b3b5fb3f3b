// "Add Activity": the one dialog through which activities are added and changed everywhere.
#pragma once

#include "ui/KivostdForm.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;

namespace Ui {
class TAddActivity;
}

namespace kivo {

namespace db {
class Dataset;
}
class DataSource;
class T__dmAddActivity;

// Works on the activity module (T__dmAddActivity), created on first use and kept. The row is
// inserted or placed when the dialog opens and posted or cancelled when it closes: OK posts the
// note and the activity in one transaction and, when Completed went to "Y", completes it (the
// contact's last contact, the next occurrence of a repeating task). A post that fails is shown
// and the dialog stays open with everything entered, for a correction or Cancel.
//
// A date that is no date ("Please Enter a Correct Date, ...") keeps the focus in the date and
// the dialog open. Enter moves to the next field as Tab does, except in the note.
class TAddActivity : public TStdForm {
  Q_OBJECT
public:
  explicit TAddActivity(QWidget *parent = nullptr);
  ~TAddActivity() override;

  // Contact and listing codes (0: none), the activity's Code and Sys_no (Code 0: a new one) and
  // an activity dataset of the caller to place on the row saved (may be nullptr). True when the
  // dialog was left with OK. DbError when the module cannot be opened or the row is gone.
  virtual bool EditActivity(int contact, int listing, int code, int sysNo, db::Dataset *refresh);

  T__dmAddActivity &Module() const { return *m_module; }
  // The panels and controls shown again from the activity and its linked rows.
  void SetPanels();

  // The buttons' work, also for menus and tests.
  void LookupContact();
  void UnlinkContact();
  void LookupListing();
  void UnlinkListing();
  void LookupSalesperson();
  void UnlinkSalesperson();
  void ViewSalesperson();
  void AddNote();
  void UnlinkNote();
  void InsertStandardText();
  void AddToStandardText();
  void SelectDate();
  // The Open Home description on entering the description.
  void DescriptionEntered();

protected:
  void done(int result) override;
  // Grows the window when its saved or designed height is short of what its rows need at its
  // width: the wrapped repeat explanation would otherwise lose its first line.
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Runs a step of a button where nothing may be thrown: an engine error is shown.
  void guarded(const std::function<void()> &step);
  void typeChosen(QAbstractButton *button);
  // The date text into Date_; false (with the message shown) when it is no date.
  bool commitDate();
  void commitTime(const QString &text);
  void showDateTimeType();

  std::unique_ptr<Ui::TAddActivity> ui;
  T__dmAddActivity *m_module = nullptr;
  DataSource *m_activitySource = nullptr;
  DataSource *m_noteSource = nullptr;
  QButtonGroup *m_types = nullptr;
  db::Dataset *m_refresh = nullptr;
  bool m_showing = false;
};

// The times offered: the drop-down ("7:00am" to "8:30pm", noon "12:00") and the quick list
// ("8:00am" to "6:00pm", noon "12:00pm").
QStringList ActivityTimeItems();
QStringList ActivityQuickTimeItems();
// A time as the dialog writes it ("10:30am"); the texts of both lists read back; invalid for none.
QTime ReadActivityTime(const QString &text);

// Creates TfAddActivityVendara, runs EditActivity, frees the form and returns its result. An
// engine error opening it is shown and answers false.
bool ShowAddActivityRefresh(int contact, int listing, int code, int sysNo, db::Dataset *refresh);
bool ShowAddActivity(int contact, int listing, int code, int sysNo);

}  // namespace kivo
