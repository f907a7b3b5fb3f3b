// TMaintOther: the code-table editor, a grid over one code list at a time.
//
//   CheckAndCreateForm(MaintOther)->MaintainHomeStyles();   // modal, on the STYLE list
//
// Each entry function sets the caption and the list, shows the columns that list uses (TypeID
// and Code never), and shows the form modally with the window geometry kept under its caption.
// A new row gets the list's TypeID and the next code of CODEDATA (shared with every other
// writer of code rows); a row with a blank description is refused with "The Description Cannot
// be blank" and stays in edit, as is a home style or buyer location wider than the record fields
// that store it (StoredDescriptionWidth). Insert adds a row, Ctrl+Delete deletes one after asking; codes
// already stored in records are left as they are.
#pragma once

#include "ui/KivostdForm.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace Ui {
class TMaintOther;
}

namespace kivo {

namespace db {
class Dataset;
class Table;
}  // namespace db
class DataSource;
class DatasetModel;

class TMaintOther : public TStdForm {
  Q_OBJECT
public:
  explicit TMaintOther(QWidget *parent = nullptr);
  ~TMaintOther() override;

  void MaintainBuyerRequirements();
  void MaintainPriceByNegotiation();
  void MaintainHomeStyles();
  void MaintainBuyerLocations();
  void MaintainContactTypes();
  void MaintainListingStatuses();
  void MaintainContactStatuses();
  void MaintainListingTenures();

  // The list being edited (empty before the first entry function).
  static const QString &CurrentTypeID();
  db::Table &CodeData() const { return *m_codeData; }
  DatasetModel *model() const { return m_model; }

  // The post rule of the editor's rows (also for tests): a blank description is refused; a row
  // without a code gets the next code and the list's TypeID.
  static void CodeDataBeforePost(db::Dataset &row);

private:
  struct Columns {
    bool shortCode, picture, groupId, extra;
  };
  void maintain(const QString &caption, const QString &typeId, Columns columns);
  void SetCodeTableColumns(Columns columns);

  std::unique_ptr<Ui::TMaintOther> ui;
  db::Table *m_codeData = nullptr;  // owned by the form: opened on show, saved and closed on close
  DataSource *m_source = nullptr;
  DatasetModel *m_model = nullptr;
  QStringList m_shown;
};

// Refuses a code row whose description is blank (DbError Required with `message`): a code list
// entry without a description shows as nothing in every list and combo.
void RefuseBlankDescription(db::Dataset &row, const QString &message);

// The editor form, created on demand and kept (the system-maintenance screen's one editor).
extern QPointer<TMaintOther> MaintOther;

}  // namespace kivo
