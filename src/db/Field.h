// One field of a dataset's current record: typed reading and writing by the old engine's rules.
#pragma once

#include "db/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace kivo::db {

class Dataset;

// A light handle (dataset and field position); copy it freely while the dataset lives.
// Reading NULL gives "" / 0 / 0.0 / invalid date / false. Writing needs the dataset in Edit or
// Insert state (calculated fields: inside OnCalcFields); text is cut to the field's width and
// empty text becomes NULL (the blank rule, see Dataset.h).
class Field {
public:
  Field(Dataset *dataset, int index) : m_ds(dataset), m_index(index) {}

  const FieldDef &def() const;
  const QString &name() const { return def().name; }
  FieldType type() const { return def().type; }
  int size() const { return def().size; }
  int index() const { return m_index; }
  bool isCalculated() const { return def().calculated; }

  QVariant value() const;
  bool isNull() const;
  QString asString() const;
  int asInteger() const;
  double asFloat() const;
  QDate asDate() const;
  QDateTime asDateTime() const;
  QTime asTime() const;
  bool asBoolean() const;
  QByteArray asBytes() const;
  // Yes/no text fields hold "Y" or "N": true only for "Y" (any case).
  bool isYes() const { return asString().trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }

  void setValue(const QVariant &value);
  void setAsString(const QString &value);
  void setAsInteger(int value) { setValue(value); }
  void setAsFloat(double value) { setValue(value); }
  void setAsDate(const QDate &value) { setValue(value); }
  void setAsDateTime(const QDateTime &value) { setValue(value); }
  void setAsBoolean(bool value) { setValue(value); }
  void setYes(bool yes) { setValue(yes ? QStringLiteral("Y") : QStringLiteral("N")); }
  void clear() { setValue(QVariant()); }

private:
  Dataset *m_ds;
  int m_index;
};

// Brings a value to a field's own type (QString cut to width, empty -> NULL; int; double;
// QDate; QTime; QDateTime; bool; QByteArray). DbError when text cannot be read as that type.
QVariant normalizeValue(const FieldDef &field, const QVariant &value);
// Text cut to its field's width while a watch is kept on this thread: a reader keeps one around
// each record it writes, so that it can name every value the record lost part of. Calculated
// fields and search values are never noted (neither is stored).
struct TextCut {
  QString field;
  QString value;  // the whole value as it was given
  int size = 0;   // the field's width, the characters kept
};
class TextCutWatch {
public:
  TextCutWatch();
  ~TextCutWatch();
  TextCutWatch(const TextCutWatch &) = delete;
  TextCutWatch &operator=(const TextCutWatch &) = delete;
  const QList<TextCut> &cuts() const { return m_cuts; }
  // Notes a cut to the innermost watch of this thread, if any: for callers that cut a value to a
  // field's width themselves (to look the stored value up) before setting it.
  static void note(const QString &field, const QString &value, int size);

private:
  TextCutWatch *m_outer;
  QList<TextCut> m_cuts;
};
// `value` as a text field of `def` stores it: cut to an Alpha field's width, whole for every other
// type (memo text is kept whole). storedText only tells (to match a stored value); fitText is for
// a caller that stores what it gives and notes a cut to the watch.
QString storedText(const FieldDef &def, const QString &value);
QString fitText(const FieldDef &def, const QString &value);

// The old engine's text form of a value: dates "dd/MM/yyyy", times "h:mmap", logicals
// "True"/"False", numbers with up to 15 significant digits.
QString valueToText(FieldType type, const QVariant &value);

}  // namespace kivo::db
