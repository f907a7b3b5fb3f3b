// Data-aware editing for plain Designer widgets, bound from outside to a field of a data source.
//
//   DataSource src(&contact);
//   bindField(ui->dbeSurname, &src, "Surname");     // QLineEdit: maxLength from the width
//   bindField(ui->dbcTitle, &src, "Title");         // QComboBox: the items stay the form's
//   bindField(ui->dbcbMailList, &src, "MailList");  // QCheckBox: "Y" / "N"
//   bindField(ui->dbmNotes, &src, "Notes");         // QPlainTextEdit or QTextEdit (plain text)
//   bindField(ui->dbeListed, &src, "Listed");       // QDateEdit: dd/MM/yyyy, blank for none
//   bindField(ui->dbpPhoto, &src, "Ref");           // TDBPic, tdbvImage: shown, never changed
//
// A binding belongs to its widget (a child object, freed with it). It shows the current
// record's value (NULL as blank), and follows scrolling, cancel and fields set by code. When the
// user changes the widget the dataset goes into Edit state (an insert stays an insert); a change
// that cannot be made (the dataset, the field or the binding read-only, AutoEdit off, an edit
// refused) is undone on the spot. Typed text reaches the field when the user leaves the widget,
// and in any case before a post or before a move ends the edit (Dataset::updateRecord), so
// nothing typed is lost; picks (check box, list, date) are written at once. Text that is no
// value for the field ("abc" in a number) raises the layer's error from that post.
#pragma once

#include "data/core/DataSource.h"
#include "db/Dataset.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace kivo {

class FieldBinding : public QObject {
  Q_OBJECT
public:
  FieldBinding(QWidget *widget, DataSource *source, const QString &fieldName);
  ~FieldBinding() override;

  QWidget *widget() const { return m_widget; }
  DataSource *dataSource() const { return m_source; }
  const QString &fieldName() const { return m_fieldName; }
  // The widget's own read-only switch (the old controls' ReadOnly).
  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return m_readOnly; }
  // Typed by the user and not yet written into the field.
  bool isModified() const { return m_modified; }
  // Whether the user may change the value now: dataset open and changeable, field stored (not
  // calculated), binding not read-only.
  bool canEdit() const;

  // Shows the field's value (blank without a current record) and whether it can be changed.
  void refresh();
  // Writes a modified value into the field. DbError when it is no value for the field.
  void updateRecord();

protected:
  // What a kind of widget does: show a value (nullopt: blank), write its value, look read-only.
  virtual void showValue(const std::optional<db::Field> &field) = 0;
  virtual void writeValue(db::Field &field) = 0;
  virtual void showReadOnly(bool readOnly) = 0;
  // Called by subclasses when the user changed the widget; `writeNow` for a finished choice.
  void userChanged(bool writeNow);
  // The user left the widget: a modified value is written (an error is shown, not raised).
  void userLeft();
  std::optional<db::Field> currentField() const;  // the bound field of an open dataset
  bool isShowing() const { return m_showing; }
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void onStateChanged();
  void onFieldChanged(int index);
  int boundIndex() const;  // -1 without a dataset or such a field

  QPointer<QWidget> m_widget;
  QPointer<DataSource> m_source;
  QString m_fieldName;
  bool m_readOnly = false;
  bool m_modified = false;
  bool m_showing = false;   // the binding itself is changing the widget
  bool m_writing = false;   // the binding itself is setting the field
  bool m_starting = false;  // the user's change is starting an edit: keep what they typed
};

class LineEditBinding : public FieldBinding {
  Q_OBJECT
public:
  LineEditBinding(QLineEdit *edit, DataSource *source, const QString &fieldName);

protected:
  void showValue(const std::optional<db::Field> &field) override;
  void writeValue(db::Field &field) override;
  void showReadOnly(bool readOnly) override;

private:
  QLineEdit *m_edit;
};

// Items are the form's; the field holds the item's text. An editable combo takes any text; a
// list shows a stored value it does not hold as an item of its own, at the end, while that
// value is the one shown.
class ComboBoxBinding : public FieldBinding {
  Q_OBJECT
public:
  ComboBoxBinding(QComboBox *combo, DataSource *source, const QString &fieldName);

protected:
  void showValue(const std::optional<db::Field> &field) override;
  void writeValue(db::Field &field) override;
  void showReadOnly(bool readOnly) override;

private:
  QComboBox *m_combo;
};

// A list (a combo the user cannot type into) showing a stored value: the item holding it becomes
// current, found by `data` when that is given (items holding codes), else by `text` in any case.
// A value none of the form's items holds shows as an item of its own at the end (`text`, holding
// `data`), gone again when another value shows; it reaches the record only as the user's pick.
// No value (empty text, no data) shows no item. Returns the index shown (-1: none).
int showStoredInList(QComboBox *list, const QString &text, const QVariant &data = QVariant());

// A yes/no text field holds "Y" or "N" (other pairs: setValues); a logical field true or false.
// NULL shows unchecked.
class CheckBoxBinding : public FieldBinding {
  Q_OBJECT
public:
  CheckBoxBinding(QCheckBox *box, DataSource *source, const QString &fieldName);
  void setValues(const QString &checked, const QString &unchecked);

protected:
  void showValue(const std::optional<db::Field> &field) override;
  void writeValue(db::Field &field) override;
  void showReadOnly(bool readOnly) override;

private:
  QCheckBox *m_box;
  QString m_checked = QStringLiteral("Y");
  QString m_unchecked = QStringLiteral("N");
};

class PlainTextEditBinding : public FieldBinding {
  Q_OBJECT
public:
  PlainTextEditBinding(QPlainTextEdit *edit, DataSource *source, const QString &fieldName);

protected:
  void showValue(const std::optional<db::Field> &field) override;
  void writeValue(db::Field &field) override;
  void showReadOnly(bool readOnly) override;

private:
  QPlainTextEdit *m_edit;
};

// Memos are plain text: the field holds what the user sees, never markup.
class TextEditBinding : public FieldBinding {
  Q_OBJECT
public:
  TextEditBinding(QTextEdit *edit, DataSource *source, const QString &fieldName);

protected:
  void showValue(const std::optional<db::Field> &field) override;
  void writeValue(db::Field &field) override;
  void showReadOnly(bool readOnly) override;

private:
  QTextEdit *m_edit;
};

// Dates as dd/MM/yyyy. A blank date shows as an empty box (the widget's minimum date stands for
// it); a timestamp field keeps its time of day when the date changes.
class DateEditBinding : public FieldBinding {
  Q_OBJECT
public:
  DateEditBinding(QDateEdit *edit, DataSource *source, const QString &fieldName);

protected:
  void showValue(const std::optional<db::Field> &field) override;
  void writeValue(db::Field &field) override;
  void showReadOnly(bool readOnly) override;

private:
  QDateEdit *m_edit;
};

// Binds any of the widgets above (a widget bound again drops its old binding). DbError NotFound
// when the dataset is known and has no such field; std::invalid_argument for another widget.
FieldBinding *bindField(QWidget *widget, DataSource *source, const QString &fieldName);
// The binding of a widget; nullptr when it has none.
FieldBinding *bindingOf(const QWidget *widget);

}  // namespace kivo
