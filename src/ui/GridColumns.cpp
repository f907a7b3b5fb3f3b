// Grid column layouts: the file form and the binding to a grid over a dataset model.
#include "ui/GridColumns.h"

#include "common/KivoINIFile.h"
#include "ui/DatasetModel.h"

#include <QAbstractItemDelegate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTableView>
#include <cmath>

namespace kivo {

// Converts column layouts to JSON and back, and keeps one grid's columns in step with its model
// and header. GridColumns is the plain value with the file form. DBGridColumns holds the current
// one: setColumns filters it by the dataset's fields, apply hands it to the model and applyToView
// to the header. Resizes by the user come back through sectionResized, which m_applying silences
// while the code or a model reset changes the widths. Call keepInFile after setDelivered, because
// the stored layout replaces the current columns.
Q_LOGGING_CATEGORY(lcGridColumns, "kivo.gridcolumns")

namespace GridColumnsFile {
const QLatin1String formatName("KivoGridColumns");
constexpr int formatVersion = 1;
// Widths beyond this are no layout a user made: the file is treated as damaged.
constexpr int maxWidth = 100000;
}  // namespace GridColumnsFile

// An empty result, passed to keepInFile, means no file: nothing is read and the destructor writes
// nothing.
QString GridLayoutFile(const QString &name) {
  try {
    return kivoIni().GetUserSettingsDir() + name;
  } catch (const std::exception &e) {
    qCWarning(lcGridColumns).noquote() << "No settings folder for" << name << ":" << e.what();
    return QString();
  }
}

QByteArray GridColumns::toJson() const {
  QJsonArray columns;
  for (const GridColumn &c : m_columns) {
    QJsonObject o;
    o.insert(QStringLiteral("field"), c.FieldName);
    o.insert(QStringLiteral("width"), c.Width);
    o.insert(QStringLiteral("title"), c.Title);
    // Left out when empty; fromJson reads a missing "design" as an empty object, so the column
    // comes back equal.
    if (!c.Design.isEmpty())
      o.insert(QStringLiteral("design"), c.Design);
    columns.append(o);
  }
  QJsonObject root;
  root.insert(QStringLiteral("format"), GridColumnsFile::formatName);
  root.insert(QStringLiteral("version"), GridColumnsFile::formatVersion);
  root.insert(QStringLiteral("columns"), columns);
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// All or nothing: one bad column rejects the whole text, and no partly read layout reaches the
// caller.
std::optional<GridColumns> GridColumns::fromJson(const QByteArray &text, QString *error) {
  auto fail = [error](const QString &why) -> std::optional<GridColumns> {
    if (error)
      *error = why;
    return std::nullopt;
  };
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
  if (parse.error != QJsonParseError::NoError)
    return fail(QStringLiteral("not JSON (%1 at offset %2)").arg(parse.errorString()).arg(parse.offset));
  if (!doc.isObject())
    return fail(QStringLiteral("not a column layout"));
  const QJsonObject root = doc.object();
  if (root.value(QStringLiteral("format")).toString() != GridColumnsFile::formatName)
    return fail(QStringLiteral("not a column layout"));
  const QJsonValue version = root.value(QStringLiteral("version"));
  if (!version.isDouble() || version.toDouble() != GridColumnsFile::formatVersion)
    return fail(QStringLiteral("a layout version this program does not know"));
  const QJsonValue list = root.value(QStringLiteral("columns"));
  if (!list.isArray())
    return fail(QStringLiteral("no column list"));
  GridColumns result;
  int n = 0;
  for (const QJsonValue &v : list.toArray()) {
    ++n;
    if (!v.isObject())
      return fail(QStringLiteral("column %1 is not an object").arg(n));
    const QJsonObject o = v.toObject();
    // A missing key gives an undefined value. The checks below let that pass for all but the
    // width, so a column without "field" becomes a blank one.
    const QJsonValue field = o.value(QStringLiteral("field")), width = o.value(QStringLiteral("width")),
                     title = o.value(QStringLiteral("title")), design = o.value(QStringLiteral("design"));
    if (!(field.isString() || field.isNull() || field.isUndefined()))
      return fail(QStringLiteral("column %1: the field is not text").arg(n));
    // Kept as a double until checked, so nothing is rounded or overflows on the way to int: 80.5
    // fails the floor test, 100001 the limit, while 0 and 100000 pass.
    const double w = width.toDouble(-1);
    if (!width.isDouble() || w != std::floor(w) || w < 0 || w > GridColumnsFile::maxWidth)
      return fail(QStringLiteral("column %1: the width is not a whole number of pixels").arg(n));
    if (!(title.isString() || title.isUndefined()))
      return fail(QStringLiteral("column %1: the title is not text").arg(n));
    if (!(design.isObject() || design.isUndefined()))
      return fail(QStringLiteral("column %1: the design settings are not an object").arg(n));
    result.m_columns.append(GridColumn{field.toString(), int(w), title.toString(), design.toObject()});
  }
  return result;
}

bool GridColumns::writeFile(const QString &path, QString *error) const {
  // The result is not checked here: if the folder could not be made, opening the file fails below
  // and gives the reason.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  // The old file is replaced only by a successful commit; after an earlier failure QSaveFile drops
  // its temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(toJson()) < 0 || !file.commit()) {
    if (error)
      *error = file.errorString();
    return false;
  }
  return true;
}

std::optional<GridColumns> GridColumns::readFile(const QString &path) {
  QFile file(path);
  // No log line here, since a missing file is normal until a layout has first been saved.
  if (!file.exists())
    return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    qCWarning(lcGridColumns).noquote() << "Column layout" << path << "cannot be read (" << file.errorString()
                                       << "): the grid keeps its own columns";
    return std::nullopt;
  }
  QString why;
  std::optional<GridColumns> columns = fromJson(file.readAll(), &why);
  if (!columns)
    qCWarning(lcGridColumns).noquote() << "Column layout" << path << "is damaged (" << why
                                       << "): the grid keeps its own columns";
  return columns;
}

DBGridColumns::DBGridColumns(QTableView *view, DatasetModel *model) : QObject(view), m_view(view), m_model(model) {
  // Done before the connections below: slots run in the order they were connected, so on a reset
  // the view and header rebuild themselves before applyToView sets the widths.
  if (view->model() != model)
    view->setModel(model);
  connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, &DBGridColumns::sectionResized);
  // A model reset (the dataset opened, closed or got other fields) gives the header its default
  // widths: the layout's come back at once.
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_applying = true; });
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    m_applying = false;
    applyToView();
  });
}

QTableView *DBGridColumns::view() const { return m_view; }
DatasetModel *DBGridColumns::model() const { return m_model; }

// The view is already being destroyed when it deletes this child, so save may use only m_columns
// and m_file, not the grid.
DBGridColumns::~DBGridColumns() {
  if (!m_file.isEmpty())
    save();
}

// The fall-back is kept unfiltered; only the current columns lose those whose field the dataset
// lacks.
void DBGridColumns::setDelivered(const GridColumns &columns) {
  m_delivered = columns;
  setColumns(columns);
}

bool DBGridColumns::hasField(const QString &field) const {
  const db::Dataset *ds = m_model ? m_model->dataSet() : nullptr;
  // A query that was never opened has no fields yet: nothing can be told missing then.
  return !ds || ds->fieldCount() == 0 || ds->fieldIndex(field) >= 0;
}

QStringList DBGridColumns::datasetFields() const {
  QStringList names;
  if (const db::Dataset *ds = m_model ? m_model->dataSet() : nullptr)
    for (const db::FieldDef &f : ds->fieldDefs())
      names << f.name;
  return names;
}

// A column left out here is gone from m_columns, and so from the file at the next save. Blank
// columns have no field to check and stay.
void DBGridColumns::setColumns(const GridColumns &columns) {
  GridColumns kept;
  for (const GridColumn &c : columns.columns()) {
    if (!c.isBlank() && !hasField(c.FieldName)) {
      qCWarning(lcGridColumns).noquote() << "Column" << c.FieldName << "left out of"
                                         << (m_file.isEmpty() ? QStringLiteral("a grid") : m_file)
                                         << ": its dataset has no such field any more";
      continue;
    }
    kept.columns().append(c);
  }
  m_columns = kept;
  apply();
  Q_EMIT columnsChanged();
}

void DBGridColumns::apply() {
  if (!m_model || !m_view)
    return;
  QStringList fields, titles;
  for (const GridColumn &c : m_columns.columns()) {
    fields << c.FieldName;
    titles << c.Title;  // empty: the field's name, as a column without a title of its own shows
  }
  try {
    m_model->setColumns(fields, titles);  // resets the model: the view's part follows from there
  } catch (const std::exception &e) {
    // Fields checked just before; a dataset switched in between is the only way here.
    qCWarning(lcGridColumns) << "Columns not applied:" << e.what();
  }
  // Sets the same values again after a normal reset, and still brings the header in line when
  // setColumns threw.
  applyToView();
}

void DBGridColumns::applyToView() {
  if (!m_model || !m_view)
    return;
  // resizeSection and the stretching below make the header report new sizes; the flag keeps
  // sectionResized from storing them as the user's.
  m_applying = true;
  QHeaderView *header = m_view->horizontalHeader();
  bool stretchLast = false;
  for (int i = 0; i < m_columns.count() && i < m_model->columnCount(); ++i) {
    const GridColumn &c = m_columns.columns()[i];
    header->resizeSection(i, c.Width);
    QAbstractItemDelegate *delegate = c.isBlank() ? nullptr : m_delegates.value(c.FieldName.toUpper()).data();
    // Set even when null, which gives the column the view's default delegate and clears one left
    // by a column that stood here before.
    m_view->setItemDelegateForColumn(i, delegate);
    // "stretch" counts only on the layout's last column; on any other it is ignored.
    if (i == m_columns.count() - 1)
      stretchLast = c.Design.value(QStringLiteral("stretch")).toBool();
  }
  // Going from six columns to four clears the delegates at positions 4 and 5.
  for (int i = m_columns.count(); i < m_delegatedColumns; ++i)
    m_view->setItemDelegateForColumn(i, nullptr);  // delegates of columns that went
  m_delegatedColumns = m_columns.count();
  header->setStretchLastSection(stretchLast);
  m_applying = false;
}

// The field name is matched without regard to case. Before columns are set the delegate is only
// remembered, and one destroyed later reads as null from its QPointer.
void DBGridColumns::setFieldDelegate(const QString &field, QAbstractItemDelegate *delegate) {
  m_delegates.insert(field.toUpper(), delegate);
  if (m_columns.count() > 0)
    applyToView();
}

void DBGridColumns::sectionResized(int logical, int, int newSize) {
  if (m_applying || logical < 0 || logical >= m_columns.count())
    return;
  // A last column stretched over the rest of the grid follows the window, not the user.
  if (logical == m_columns.count() - 1 && m_view && m_view->horizontalHeader()->stretchLastSection())
    return;
  m_columns.columns()[logical].Width = newSize;
}

void DBGridColumns::keepInFile(const QString &path) {
  // Remembered before reading, so that setColumns can name the file in its log lines and a file
  // that does not exist yet is created when the grid goes.
  m_file = path;
  if (path.isEmpty())
    return;
  if (std::optional<GridColumns> stored = GridColumns::readFile(path))
    setColumns(*stored);
}

bool DBGridColumns::save() {
  QString why;
  // Having no file is not logged as a failure, unlike a write that did not succeed.
  if (m_file.isEmpty())
    return false;
  if (!m_columns.writeFile(m_file, &why)) {
    qCWarning(lcGridColumns).noquote() << "Column layout" << m_file << "not written:" << why;
    return false;
  }
  return true;
}

}  // namespace kivo

#include "moc_GridColumns.cpp"
