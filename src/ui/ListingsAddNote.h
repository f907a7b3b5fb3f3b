// "Add A Note": the text of a note to be added to the chosen listings, read by the caller after OK.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfListingsAddNote;
}

namespace kivo {

class TfListingsAddNote : public QDialog {
  Q_OBJECT
public:
  explicit TfListingsAddNote(QWidget *parent = nullptr);
  ~TfListingsAddNote() override;

  // The full name of the contact the note may be attached to.
  void setContactName(const QString &fullName);

  QString Note() const;
  bool UseContact() const;
  bool Completed() const;

  // OK with no text says so and stays open; any other text (blanks too) closes with OK.
  void accept() override;

private:
  std::unique_ptr<Ui::TfListingsAddNote> ui;
};

// The form, made on first use and kept: it shows the note and ticks of its last use.
extern QPointer<TfListingsAddNote> fListingsAddNote;

// Shows the note form for that contact; true on OK (then read Note(), UseContact(), Completed()
// from fListingsAddNote).
bool ShowListingsAddNote(const QString &contactFullName);

}  // namespace kivo
