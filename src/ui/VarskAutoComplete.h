// Edits that complete what the user types from the values of a field of another dataset
// (streets, suburbs, salespeople, listing references).
//
//   TVarskAutoComplete eStreet(form);
//   eStreet.setSource(&streetsSrc, "Street");      // typing "qu" shows "Queen Street", "een Street" selected
//
//   TDBVarskAutoComplete dbeStreet(form);          // the same on a bound edit
//   dbeStreet.setDataSource(&contactSrc, "Street");
//   dbeStreet.setSource(&streetsSrc, "Street");
//
// Up and Down step to the previous or next value of the source. The source dataset is moved to
// the value found (its current record is how the completion works); it is never written.
#pragma once

#include <QLineEdit>
#include <QPointer>

namespace kivo {

class DataSource;

// What both edits share: finding the completion in the source.
class AutoCompleteCore {
public:
  void setSource(DataSource *source, const QString &field);
  DataSource *source() const { return m_source; }
  const QString &sourceField() const { return m_field; }

  // A source dataset is set and open, with the field.
  bool ready() const;
  // Moves the source to the first value beginning with `prefix`; true when the current value
  // then begins with it (compared in upper case) and `value` holds that value.
  bool completeFrom(const QString &prefix, bool caseInsensitiveSeek, QString &value) const;
  // Steps one value up (-1) or down (+1) from the value equal to `text`; true with the new value.
  bool step(const QString &text, int direction, QString &value) const;

private:
  QPointer<DataSource> m_source;
  QString m_field;
};

class TVarskAutoComplete : public QLineEdit {
  Q_OBJECT
public:
  explicit TVarskAutoComplete(QWidget *parent = nullptr);
  ~TVarskAutoComplete() override;

  void setSource(DataSource *source, const QString &field) { m_core.setSource(source, field); }
  const AutoCompleteCore &core() const { return m_core; }

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  AutoCompleteCore m_core;
};

class TDBVarskAutoComplete : public QLineEdit {
  Q_OBJECT
public:
  explicit TDBVarskAutoComplete(QWidget *parent = nullptr);
  ~TDBVarskAutoComplete() override;

  // The field being edited.
  void setDataSource(DataSource *source, const QString &field);
  // The dataset and field to complete from.
  void setSource(DataSource *source, const QString &field) { m_core.setSource(source, field); }
  const AutoCompleteCore &core() const { return m_core; }

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  QPointer<DataSource> m_editSource;
  AutoCompleteCore m_core;
};

// Shared by both edits: the text with the completion of `typed` put in, the completed part
// selected. False when there is no completion (the key then has its normal effect).
bool applyCompletion(QLineEdit *edit, const AutoCompleteCore &core, const QString &typed, bool caseInsensitiveSeek);

}  // namespace kivo
