// TDBCustomComboBox: a combo box bound to one field, whose showing and writing of the field are
// virtual so that a descendant (the code combo) can translate between what is shown and stored.
//
//   auto *combo = new TDBCustomComboBox(form);
//   combo->setDataSource(&src, "Status");   // shows the field's text; typing starts an edit
//
// An editable combo (the plain drop-down) shows any text in its edit; a non-editable one (the
// drop-down list) shows the item equal to the text, or, when no item is, the text as an item of
// its own at the end while it is shown (a stored value is never shown blank). What the user
// picks is written at once; typed text when the user leaves the control, and in any case before
// a post (nothing typed is lost). Esc puts the field's value back.
#pragma once

#include "db/Field.h"
#include "ui/DataBindings.h"

#include <QComboBox>
#include <QPointer>

#include <optional>

namespace kivo {

class DataSource;

class TDBCustomComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TDBCustomComboBox(QWidget *parent = nullptr);
  ~TDBCustomComboBox() override;

  // Binds the control (nullptr: unbound). DbError NotFound when the open dataset has no such field.
  void setDataSource(DataSource *source, const QString &dataField);
  DataSource *dataSource() const;
  QString dataField() const;
  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return m_readOnly; }
  FieldBinding *binding() const { return m_binding; }

  // Shows the field's value again (after the items changed, say).
  void refreshFromField();

  // Sets the text shown: the item equal to it (any case) for a list, else the edit text.
  void SetComboText(const QString &text);
  // The text shown: the edit text, or for a list the selected item (empty when none is).
  QString GetComboText() const;

protected:
  // The field (none: nullopt) or its record changed: show its value. Default: its text.
  virtual void DataChange(const std::optional<db::Field> &field);
  // The record is being written: put the control's value into the field. Default: the text.
  virtual void UpdateData(db::Field &field);
  // The dataset can (not) be changed here now.
  virtual void ShowReadOnly(bool readOnly);

  void keyPressEvent(QKeyEvent *event) override;

private:
  friend class DBComboLink;
  QPointer<FieldBinding> m_binding;
  bool m_readOnly = false;
};

}  // namespace kivo
