// TMMenu: the main menu form "Kivora Vendara", the login at its first show and the acting salesperson.
//
//   auto *menu = new TMMenu;          // create event: formats, alias folders, selection table
//   menu->show();                     // first show: login, set-up, reminders, category question
//   menu->SetCurrentSalesperson(-1);  // the next salesperson of the copy, or the one chosen
//
// The form reads the office settings through the global data module's system table and positions
// the report data module's current salesperson; both are created here when the start-up has not
// made them yet. UserPermission() is freed when the form goes.
#pragma once

#include "shell/StartupLogin.h"
#include "ui/KivostdForm.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QAbstractButton;
class QAction;

namespace Ui {
class TMMenu;
}

namespace kivo {

class TPermission;

class TMMenu : public TStdMainForm {
  Q_OBJECT
public:
  using LoginFunction = std::function<StartupLoginResult(TPermission &)>;

  // The create event runs here.
  explicit TMMenu(QWidget *parent = nullptr);
  ~TMMenu() override;

  // The login of the first show (CheckStartupLogin of the login unit unless replaced).
  void SetLoginFunction(LoginFunction login) { m_login = std::move(login); }
  // How the website label opens its address (the desktop's browser unless replaced).
  void SetUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }
  // Today's date for the reminders (the clock unless replaced).
  void SetToday(std::function<QDate()> today) { m_today = std::move(today); }
  // How a refused login or the menu's close ends the program (a queued quit of the application
  // unless replaced).
  void SetTerminator(std::function<void()> terminate) { m_terminate = std::move(terminate); }

  // Runs the login; keeps its code (LoginCode) and answers whether the run may go on.
  bool CheckStartupLogin();
  const QString &LoginCode() const { return m_loginCode; }
  bool LoginFailed() const { return m_loginFailed; }

  // 1: the office acts; 0: the code stays; any other value: the user's choice (Spers in an
  // office installation, else the next code of the copy). Then the office flag, the photo, the
  // report's salesperson and the caption of aChangeSper follow the code.
  void SetCurrentSalesperson(int mode);
  // "Change Salesperson": the change-login dialog, then the office or the code it chose acts.
  void ChangeSalesperson();
  QString ChangeSPOffice() const;
  QString ChangeSPVendra() const;
  void ShowSalespersonPhoto(const QString &code);
  void UpdateSalespersonCaption();
  void RefreshReportSalesperson();

  // Set-up by installation kind.
  void doOfficeStuff();
  // The office's salesperson choice filled from the current salespeople; returns the office's item.
  int FillSalespersonChoice();
  // Filled again, keeping the acting salesperson chosen (nothing while the choice is hidden).
  void RefreshSalespersonChoice();
  void doOfficeSperLoginStuff(const QString &code);
  void doSperStuff();

  void CheckBackupReminder();
  // The date of the oldest activity not completed; invalid when there is none.
  static QDate OldestUncompletedActivityDate();

  // The balloon check box and the balloon-hint form follow [Setup] ShowHelpBalloons.
  void SyncBalloonHints();

  // A second start of the program asks the running one to come to the front.
  void RaiseRequest();

  // The Read in Data dispatcher: each read-in whose file is in the source folder, else the hub.
  void ReadInData();
  // The rolling-picture menu's entries.
  void ClearRollingPictures();
  void ShowRollingPictureDir();
  void RollingPicturesOnSelectedDirectory();
  void RenameRollingPictureDir();
  // The presentations launcher, the reports button and the Learning Centre button.
  void PowerPointShow();
  void ShowReports();
  // The Learning Centre on "<data root>/TLC/Vendara.xml"; the list can be edited while a debugger
  // is attached or the session shows its SQL.
  void LearningCentre();

  // How a program is started (detached, no shell, in `folder`) unless replaced.
  using ProgramStarter = std::function<bool(const QString &program, const QString &folder)>;
  void SetProgramStarter(ProgramStarter starter) { m_startProgram = std::move(starter); }

Q_SIGNALS:
  // The to-do list is to be opened (the to-do action, or ToDoOnStart at the first show).
  void ToDoListRequested();

protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;
  // Closing the main menu ends the program: every other window of the program is closed first,
  // each asking about what it holds as its own close does; one that stays open (its question
  // answered Cancel, or a save that failed) keeps the menu and the program open.
  void closeEvent(QCloseEvent *event) override;

private:
  // Closes the other visible windows; false when one of them stays open.
  bool CloseOtherWindows();
  void FormCreate();
  void FormShowFirst();
  void RefreshSelectionTable();
  void SetUpLaunchers();
  void SetUpWebsiteLabel();
  void CheckToDoOnStart();
  QString SystemText(const QString &field) const;
  bool OfficeInstallation() const { return SystemText(QStringLiteral("Sper")) == QLatin1String("*"); }
  TPermission &Permission();

  std::unique_ptr<Ui::TMMenu> ui;
  LoginFunction m_login;
  std::function<bool(const QUrl &)> m_openUrl;
  std::function<QDate()> m_today;
  std::function<void()> m_terminate;
  ProgramStarter m_startProgram;
  QString m_loginCode;
  bool m_shownOnce = false;
  bool m_loginFailed = false;
  bool m_toDoOnStart = false;
  bool m_salespeopleChanged = false;  // CONTACT written since the salesperson choice was filled
};

// The one main menu; empty until the start-up creates it and after it is freed.
extern QPointer<TMMenu> MMenu;

}  // namespace kivo
