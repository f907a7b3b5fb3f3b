// "New Database Label": asks for a contact label's name and short code.
//
//   QString name, code;
//   if (ShowNewDataBaseLabel(name, code)) ...   // name trimmed, code upper case
//
// OK is enabled only for a name that is not blank and a short code of 3 or 4 characters, or one
// that ends with "*" (a code of the label's own group).
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfNewDatabaseLabel;
}

namespace kivo {

class TfNewDatabaseLabel : public QDialog {
  Q_OBJECT
public:
  explicit TfNewDatabaseLabel(QWidget *parent = nullptr);
  ~TfNewDatabaseLabel() override;

  // Whether a label name and short code may be taken.
  static bool Acceptable(const QString &labelName, const QString &shortCode);

  QString labelName() const;
  QString shortCode() const;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void updateOk();

  std::unique_ptr<Ui::TfNewDatabaseLabel> ui;
};

extern QPointer<TfNewDatabaseLabel> fNewDatabaseLabel;

// Creates the dialog on the first call and keeps it; true on OK with the trimmed label name and
// the short code, which change only then.
bool ShowNewDataBaseLabel(QString &labelName, QString &shortCode);

}  // namespace kivo
