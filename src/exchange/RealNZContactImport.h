// "RealNZ Contact Importer": contacts from RealNZ's contact files, one value per line and 157 lines
// per contact, matched by their SEQ as the link code; and "Examine Line Delimited Data", which shows
// such a file record by record beside its field names.
//
//   TfRealNZContactImporter importer;
//   importer.Load(fileName);          // shows the window modally; "Begin Transfer" reads it in
#pragma once

#include "ui/TransferAbstractClass.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kivo {

class TfExamineLineDelimitedData : public QDialog {
  Q_OBJECT
public:
  TfExamineLineDelimitedData(const QStringList &names, const QStringList &lines, QWidget *parent = nullptr);

  int Record() const { return m_record; }
  int RecordCount() const;
  void ShowRecord(int record);

private:
  QStringList m_names;
  QStringList m_lines;
  int m_record = 0;
  QTableWidget *m_grid = nullptr;
  QLabel *m_status = nullptr;
  QPushButton *m_first = nullptr, *m_prior = nullptr, *m_next = nullptr, *m_last = nullptr;
};

class TfRealNZContactImporter : public TfTransferAbstractClass {
  Q_OBJECT
public:
  explicit TfRealNZContactImporter(QWidget *parent = nullptr);
  ~TfRealNZContactImporter() override;

  // Reads the file and shows the window modally. True when a contact was added or updated.
  bool Load(const QString &fileName);
  // The file without showing the window (tests drive the window themselves).
  void SetFile(const QString &fileName);

  QString LogText() const { return m_logText; }

protected:
  void aBeginExecute() override;

private:
  void ExamineData();

  QString m_file;
  QByteArray m_bytes;
  QLineEdit *m_onlyCode = nullptr;
  QString m_logText;
  bool m_changed = false;
};

// The hub's "RealNZ Contacts" entry: the read-in module made when missing, then the importer.
bool ImportRealNZContacts(const QString &fileName);

}  // namespace kivo
