// "Add Note Dialog": the text, date and completion of a note activity the Contact Database
// writes for every highlighted contact, optionally linked to a listing.
#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TAddNoteDialog;
}

namespace kivo {

class TAddNoteDialog : public QDialog {
  Q_OBJECT
public:
  explicit TAddNoteDialog(QWidget *parent = nullptr);
  ~TAddNoteDialog() override;

  void setRef(const QString &ref);
  void setNote(const QString &note);
  void setCompleted(bool completed);
  QString Note() const;
  bool LinkToListing() const;
  bool Completed() const;
  QDate Date() const;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void updateOk();
  std::unique_ptr<Ui::TAddNoteDialog> ui;
};

// Made on first use and kept: "Link to this Listing" and the date stay from one use to the next
// (the date starts as the day the form was made).
extern QPointer<TAddNoteDialog> AddNoteDialog;

// Shows the dialog for the listing's Ref (may be empty) with the note and completion given. True
// on OK, and only then are `note`, `linkToListing`, `date` and `completed` written.
bool ShowAddNoteDialog(const QString &ref, QString &note, bool &linkToListing, QDate &date, bool &completed);

}  // namespace kivo
