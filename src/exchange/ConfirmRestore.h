// TfConfirmRestore: "Confirm Restore", the files of an incoming photo transfer to take or leave.
//
//   QStringList chosen;
//   if (ShowConfirmRestore(fileIdLines, chosen, archiveDate)) ...  // chosen: the names still ticked
//
// The question goes through the dialogs service as the prompt "TfConfirmRestore" (fields "names",
// "sizes", "dates" and "created"); its answer's field "chosen" holds the names taken.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TfConfirmRestore;
}

namespace kivo {

inline constexpr char confirmRestoreKind[] = "TfConfirmRestore";

class TfConfirmRestore : public QDialog {
  Q_OBJECT
public:
  explicit TfConfirmRestore(QWidget *parent = nullptr);
  ~TfConfirmRestore() override;

  // Every name checked, with its size and date as shown.
  void SetFiles(const QStringList &names, const QStringList &sizes, const QStringList &dates, const QDateTime &created);
  QStringList Chosen() const;

private:
  std::unique_ptr<Ui::TfConfirmRestore> ui;
};

// True when the user answered Yes; `chosen` then holds the names left ticked.
bool ShowConfirmRestore(const QStringList &fileIdLines, QStringList &chosen, const QDateTime &created);

// Answers the prompt with the form through the dialogs service on screen.
void registerConfirmRestoreForm();

}  // namespace kivo
