// "Select Code": one code chosen from a code list.
//
//   TfSelectDBCode dlg(QStringLiteral("CATEGORY"));
//   QString code;
//   if (dlg.SelectCode(code)) ...   // only on OK; the highlighted row alone changes nothing
#pragma once

#include "data/core/DataSource.h"
#include "db/Query.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfSelectDBCode;
}

namespace kivo {

class DatasetModel;

class TfSelectDBCode : public QDialog {
  Q_OBJECT
public:
  // Opens the codes of the list `typeId`; DbError when they cannot be read.
  explicit TfSelectDBCode(const QString &typeId, QWidget *parent = nullptr);
  ~TfSelectDBCode() override;

  // Shows the form modally; on OK `code` is the Short of the highlighted row and the answer is
  // true. `code` is untouched otherwise.
  bool SelectCode(QString &code);

  db::Query &query() { return m_query; }

private:
  std::unique_ptr<Ui::TfSelectDBCode> ui;
  db::Query m_query;
  DataSource m_source;
  DatasetModel *m_model = nullptr;
};

}  // namespace kivo
