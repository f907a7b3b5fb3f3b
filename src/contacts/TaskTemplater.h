// "Task Templater": a template's items as dated lines from a start date; the ticked ones become
// uncompleted activities for the contact and listing.
//
//   if (ShowTaskTemplater(vendor, listing, "FUP1")) ...   // true: at least one activity made
#pragma once

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfTaskTemplater;
}

namespace kivo {

class TfTaskTemplater : public QDialog {
  Q_OBJECT
public:
  explicit TfTaskTemplater(QWidget *parent = nullptr);
  ~TfTaskTemplater() override;

  // Shows the template's lines from today; on OK creates the ticked lines' activities (all or
  // none; a failure is shown). Answers how many were created.
  int Execute(int contact, int listing, const QString &shortCode);
  // Every line's date from the start date and its item's days after start.
  void SetStartDate(const QDate &start);
  // "ChangeDate" on the selected line: the date-and-time dialog on its date and time.
  void ChangeDate();
  // The date and time a line stands on now.
  QDateTime LineDateTime(int line) const;

private:
  void setLineDate(int line, const QDateTime &when);

  std::unique_ptr<Ui::TfTaskTemplater> ui;
};

extern QPointer<TfTaskTemplater> fTaskTemplater;

bool ShowTaskTemplater(int contact, int listing, const QString &shortCode);

}  // namespace kivo
