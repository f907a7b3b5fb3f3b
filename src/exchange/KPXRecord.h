// "KPX Record": a record of the KPX export that could not be read, shown by name and value with
// the reason, so that the office can mend it in the KPX.
//
//   ShowKPXRecord(headerNames, recordValues, QStringLiteral("61 in this record, there should be 60"));
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QTableWidget;

namespace kivo {

class TfKPXRecord : public QDialog {
  Q_OBJECT
public:
  explicit TfKPXRecord(QWidget *parent = nullptr);

  // One row per position up to the longer list: the header's name and the record's value there.
  void SetRecord(const QStringList &names, const QStringList &values, const QString &message);

  QLabel *lErrorMessage = nullptr;
  QTableWidget *vleKPX = nullptr;
};

// Shows the record window modally until it is closed.
void ShowKPXRecord(const QStringList &names, const QStringList &values, const QString &message);

}  // namespace kivo
