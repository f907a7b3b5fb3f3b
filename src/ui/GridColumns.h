// The column layout of a data grid, kept between runs in a file of the user's settings folder.
//
//   auto *layout = new DBGridColumns(ui->dbgActivity, model);   // owned by the grid
//   layout->setDelivered({{"TypeID", 40, "Type"}, {"Date_", 80, "Date"}, ...});
//   layout->setFieldDelegate("ShowOn", iconDelegate);         // drawn alike wherever the column goes
//   layout->keepInFile(GridLayoutFile(gridListingEnquiryActivity));  // read now, written when the grid goes
//
// A file is JSON: {"format": "KivoGridColumns", "version": 1, "columns": [...]}, one object per
// column in display order with "field" (empty for a blank column), "width", "title" and, for a
// column of the screen's delivered layout, "design" (what that design set beside the three, kept
// as it stands; "stretch" makes a last column take the rest of the grid's width).
// Reading never throws: a file that is missing leaves the delivered columns; one that cannot be
// read or is not such a document leaves them too and says why in the log (the contact entry
// screen reads its file while the program starts, where an exception would end the start-up).
// A stored column whose field the dataset no longer has is skipped with a log line.
// Writing goes through a temporary file renamed over the old one, so a crash never leaves half a
// layout behind.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractItemDelegate;
class QTableView;

namespace kivo {

class DatasetModel;

// The five grids that keep their layout, by file name.
inline constexpr const char *gridContactList = "ContactList.Columns";
inline constexpr const char *gridContactEntryActivity = "ContactEntryActivity.Columns";
inline constexpr const char *gridListingEnquiryActivity = "ListingEnquiryActivity2.Columns";
inline constexpr const char *gridGalleryListings = "GalleryListings.Columns";
inline constexpr const char *gridGallerySales = "GallerySales.Columns";

// The full path of a layout file in the user's settings folder; empty (logged) when that folder
// cannot be made.
QString GridLayoutFile(const QString &name);

// One column: its field (empty: a blank column), width in pixels, title, and the other settings
// the screen's design gave it (kept as they stand, written back unchanged).
struct GridColumn {
  QString FieldName;
  int Width = 64;
  QString Title;
  QJsonObject Design;

  bool isBlank() const { return FieldName.isEmpty(); }
  friend bool operator==(const GridColumn &, const GridColumn &) = default;
};

// A grid's columns in display order, and their file form.
class GridColumns {
public:
  GridColumns() = default;
  GridColumns(QList<GridColumn> columns) : m_columns(std::move(columns)) {}

  QList<GridColumn> &columns() { return m_columns; }
  const QList<GridColumn> &columns() const { return m_columns; }
  int count() const { return int(m_columns.size()); }
  friend bool operator==(const GridColumns &, const GridColumns &) = default;

  QByteArray toJson() const;
  // The columns of a file's text; nullopt with the reason in `error` when it is not a layout
  // (bad JSON, another document, a column without a whole-number width, ...).
  static std::optional<GridColumns> fromJson(const QByteArray &text, QString *error = nullptr);

  // Written atomically; false with the reason in `error` when it could not be.
  bool writeFile(const QString &path, QString *error = nullptr) const;
  // The stored columns; nullopt when the file does not exist, or cannot be read or understood
  // (then the reason is logged, naming the file).
  static std::optional<GridColumns> readFile(const QString &path);

private:
  QList<GridColumn> m_columns;
};

// The layout of one grid over a dataset model: the columns shown, kept in step with the grid
// (a column resized by the user changes its width here at once), applied to the model and the
// header whenever they are set. Owned by the grid's view.
class DBGridColumns : public QObject {
  Q_OBJECT
public:
  DBGridColumns(QTableView *view, DatasetModel *model);
  ~DBGridColumns() override;

  QTableView *view() const;
  DatasetModel *model() const;

  // The screen's own columns: set as the current ones and remembered as the fall-back.
  void setDelivered(const GridColumns &columns);
  const GridColumns &delivered() const { return m_delivered; }

  // The columns as the grid shows them now.
  const GridColumns &columns() const { return m_columns; }
  // Shows these columns. A column whose field the dataset does not have is left out (logged).
  void setColumns(const GridColumns &columns);
  // Applies the columns again (after the model's dataset got its fields, say).
  void apply();

  // A delegate for the cells of a field's column, wherever that column stands (not owned).
  void setFieldDelegate(const QString &field, QAbstractItemDelegate *delegate);

  // Every field of the grid's dataset, in field order (calculated and lookup fields too).
  QStringList datasetFields() const;
  bool hasField(const QString &field) const;

  // Reads the layout from `path` (see the header's comment) and remembers the file: the layout
  // is written there when this object goes with its grid. Never throws.
  void keepInFile(const QString &path);
  // Writes the current layout to the remembered file now; false (logged) when it cannot.
  bool save();
  QString fileName() const { return m_file; }

Q_SIGNALS:
  void columnsChanged();

private:
  void sectionResized(int logical, int oldSize, int newSize);
  void applyToView();  // widths, delegates and the stretching last column onto the grid

  QPointer<QTableView> m_view;
  QPointer<DatasetModel> m_model;
  GridColumns m_delivered;
  GridColumns m_columns;
  QMap<QString, QPointer<QAbstractItemDelegate>> m_delegates;  // by field name in upper case
  QString m_file;
  bool m_applying = false;
  int m_delegatedColumns = 0;  // columns given a delegate (or none) at the last apply
};

}  // namespace kivo
