// "Mass Mailer": one personalised e-mail (typed, or a saved message) to each person of a list, in
// batches: connect, send a number of messages, disconnect, wait a number of seconds, go on with
// the next batch. Sent through the workstation's mail account. Stop halts after the message being
// sent and leaves the next person current, so Send Emails goes on from there.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QStandardItemModel;

namespace Ui {
class TfSpamEmailer;
}

namespace kivo {

class SenderWindow;
namespace mail {
class SmtpTransport;
}

// The mailer's one-second timer; tests put in one they tick by hand.
class MassMailTimer {
public:
  virtual ~MassMailTimer() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
  // Called once a second while active.
  std::function<void()> OnTimer;
};
using MassMailTimerFactory = std::function<std::unique_ptr<MassMailTimer>()>;
// The timer of mailers created from now on (an empty factory restores the real one).
void SetMassMailTimerFactory(MassMailTimerFactory factory);

class TfSpamEmailer : public QDialog {
  Q_OBJECT
public:
  // The columns of cdsEmails.
  enum Column { Greeting, EmailAddress, ColumnCount };

  explicit TfSpamEmailer(QWidget *parent = nullptr);
  ~TfSpamEmailer() override;

  // A row before the current one; the new row becomes current.
  void InsertRow(const QString &emailAddress, const QString &greeting);
  int CurrentRow() const;
  void SetCurrentRow(int row);

  void LoadFromFile();
  void CountPeople();
  void LoadSavedEmail();
  void SendEmails();
  void StopSending();
  // One second of the countdown; a batch goes when the seconds are up.
  void Timer1Timer();

  QStandardItemModel *cdsEmails = nullptr;
  MassMailTimer &Timer1() const { return *m_timer; }

  void done(int result) override;

private:
  void sendBatch();
  // False when the mailing must stop (the error has been shown).
  bool sendRow(int row, mail::SmtpTransport &smtp, SenderWindow &log);
  void addInvalid(const QString &address);
  void showPosition();
  void finishSending(const QString &status);

  std::unique_ptr<Ui::TfSpamEmailer> ui;
  std::unique_ptr<MassMailTimer> m_timer;
  QString m_savedEmailFile;
  int m_counter = 0;
  bool m_atEnd = false;  // moved past the last row (cleared when the user moves)
  bool m_movingHere = false;
  bool m_inBatch = false;
  bool m_stopRequested = false;
  bool m_closeAfterBatch = false;
};

// The mailer over (address, greeting) pairs, each inserted before the list's current row; shown
// modally.
void ShowMassMailer(const QList<QPair<QString, QString>> &recipients);

}  // namespace kivo
