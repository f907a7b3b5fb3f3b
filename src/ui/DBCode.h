// TDBCode: a combo box over one code list, bound to a coded field; it shows descriptions and
// stores the short code or the description, as the list's head row says.
//
//   auto *dbcStatus = new TDBCode(form);
//   dbcStatus->setGroupID("LSTAT");
//   dbcStatus->setEditable(false);              // a drop-down list: no codes of the user's own
//   dbcStatus->setDataSource(&src, "Status");   // reads the list, shows "Listed" for "L"
//
// Return "S": a field holding a code that is not in the list shows that code as it is, and text
// that is no description is stored as typed (a code of the user's own). Return "D": the
// description itself is stored. Rows with a blank description are never offered: a blank entry
// would look like an empty field, and clearing the field would then store that row's code.
#pragma once

#include "ui/DBCombo1.h"

#include <QStringList>

namespace kivo {

class TDBCode : public TDBCustomComboBox {
  Q_OBJECT
  Q_PROPERTY(QString GroupID READ GroupID WRITE setGroupID)
  Q_PROPERTY(QString DefaultValue READ DefaultValue WRITE setDefaultValue)
public:
  explicit TDBCode(QWidget *parent = nullptr);
  ~TDBCode() override;

  const QString &GroupID() const { return m_groupId; }
  // Setting the list after Loaded() reads it again.
  void setGroupID(const QString &typeId);
  const QString &DefaultValue() const { return m_defaultValue; }
  void setDefaultValue(const QString &value);

  // Reads the list's storage mode and entries and shows the field's value again. Runs by itself
  // when the control is first shown; a form may call it earlier.
  void Loaded();
  bool isLoaded() const { return m_loaded; }

  // "S" or "D" (empty for a list without a head row: nothing is stored then).
  const QString &Return() const { return m_return; }
  const QStringList &Shorts() const { return m_shorts; }
  // The value that would be stored for the text shown now.
  QString TheValue() const;

protected:
  void DataChange(const std::optional<db::Field> &field) override;
  void UpdateData(db::Field &field) override;
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  int shortIndex(const QString &code) const;  // -1 when none (an empty code is never found)

  QString m_groupId;
  QString m_defaultValue;
  QString m_return;
  QStringList m_shorts;
  bool m_loaded = false;
};

}  // namespace kivo
