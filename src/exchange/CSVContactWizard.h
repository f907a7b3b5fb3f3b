// "Contacts from CSV Wizard": contacts read in from a comma-separated file whose columns the user
// matches to contact fields, with fixed values for every contact. The file is read as RFC 4180
// (quoted commas, "" and line breaks stay in their value) and refused whole, naming its line, when
// it cannot be; each contact is then written on its own, matched against every contact.
//
//   TfContactsfromCSVWizard wizard;
//   wizard.Start(fileName);     // shows the wizard modally
#pragma once

#include "ui/WizardBaseClass.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kivo {

class TfContactsfromCSVWizard : public TfWizardBaseClass {
  Q_OBJECT
public:
  explicit TfContactsfromCSVWizard(QWidget *parent = nullptr);
  ~TfContactsfromCSVWizard() override;

  // Loads the file and shows the wizard modally. True when a contact was added or updated.
  bool Start(const QString &fileName);
  // Loads the file without showing the wizard (tests drive it themselves). A file that is plainly
  // not CSV (a vCard, XML, a binary file) throws ReadInError with the reason.
  void LoadFile(const QString &fileName);
  // The separator of the file's values: told from its first line when it is loaded, or chosen on
  // the first page ("Comma", "Semicolon", "Tab").
  QChar Separator() const;
  void SetSeparator(QChar separator);
  // The text the field chooser shows for a field: its name and the caption the contact screen
  // gives it ("Tit_Init - Title and Initials"); the name alone when it has none.
  static QString FieldChoice(const QString &field);
  // The field of the field chooser's answer (comma text of one FieldChoice).
  static QString FieldOfChoice(const QString &chosen);

  // The contact fields a column may go to: every field of the contact table but "Code".
  const QStringList &FieldNames() const { return m_fieldNames; }
  // The field of each column, as the matching grid shows it.
  const QStringList &Columns() const { return m_columns; }
  void SetColumn(int column, const QString &field);
  void AddFixedField(const QString &field, const QString &value);
  // Shows record `index` (from 0) of the file in the matching grid.
  void ShowRecord(int index);
  // "Match Fields": columns whose value names a contact field ("contact." in front or not) go to it.
  void MatchFields();
  // Reads the contacts in, filling the error page.
  void Import();

  void NextPage(QWidget *current) override;

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  void chooseField(int row);
  void updateButtons();
  QString fieldListFile() const;
  // Reads the file's records for the matching grid with the chosen separator.
  void readRecords();

  QString m_file;
  QByteArray m_bytes;
  QList<QStringList> m_records;  // the values of each record, for the matching grid
  QStringList m_fieldNames;
  QStringList m_columns;
  int m_record = 0;
  bool m_changed = false;

  QWidget *tsIntro = nullptr, *tsMatch = nullptr, *tsFixed = nullptr, *tsStart = nullptr, *tsProgress = nullptr,
          *tsErrors = nullptr;
  QTableWidget *sgMatch = nullptr;
  QTableWidget *sgFixed = nullptr;
  QPushButton *bPriorRecord = nullptr, *bNextRecord = nullptr, *bMatchFields = nullptr, *bAddFixed = nullptr,
              *bDeleteFixed = nullptr;
  QCheckBox *cbSkipFirst = nullptr;
  QComboBox *cbSeparator = nullptr;
  QProgressBar *pbProgress = nullptr;
  QLabel *lProgress = nullptr;
  QPlainTextEdit *mErrors = nullptr;
};

// The hub's "CSV" and "Import Contact CSV" entries: the read-in module made when missing, then the
// wizard on the chosen file.
bool ImportContactsFromCSV(const QString &fileName);

}  // namespace kivo
