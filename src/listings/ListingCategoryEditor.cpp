// The listing category editor.
#include "listings/ListingCategoryEditor.h"

#include "ui_ListingCategoryEditor.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "data/listings/ListingCategoryData.h"
#include "listings/AustrelCategorySelector.h"
#include "listings/RealENZCategorySelector.h"
#include "listings/TradeMeCategorySelector.h"
#include "ui/DatasetModel.h"
#include "ui/GridEditKeys.h"

#include <QHeaderView>

namespace kivo {

// The constructor opens the category table if it is closed, adds new categories, then ties the
// grid, the navigator buttons and the "..." button to that one table. The handlers ask
// CreateListingCategoryData() for the table again each time, so they rely on getting the same one
// the grid shows.
TfListingCategoryEditor::TfListingCategoryEditor(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfListingCategoryEditor) {
  ui->setupUi(this);
  T__dmListingCategory &dm = CreateListingCategoryData();
  db::Table &categories = dm.tListingCategory;
  if (!categories.isActive())
    categories.open();
  // A category added to the code list since start-up is shown, and so kept by the save back.
  reportingDataErrors([&dm] { dm.AddNewCategories(); });
  m_source = new DataSource(&categories, this);
  m_model = new DatasetModel(m_source, ui->DBGrid1);
  m_model->setColumns(
      {"ShortCode", "Description", "Allvane", "TradeMe", "RealENZ_ListingType", "RealENZ_ListingClassCode"},
      {"ShortCode", "Description", "Allvane", "TradeMe", "RealENZ Type", "RealENZ Class"});
  new GridLink(ui->DBGrid1, m_model);
  new GridEditKeys(ui->DBGrid1, m_model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);

  // The step is captured by value because the connection outlives this constructor; a reference to
  // the local would dangle by the first click.
  auto on = [this](QAbstractButton *b, std::function<void(db::Table &)> step) {
    connect(b, &QAbstractButton::clicked, this,
            [step] { reportingDataErrors([&] { step(CreateListingCategoryData().tListingCategory); }); });
  };
  on(ui->DBNavigator1First, [](db::Table &t) { t.first(); });
  on(ui->DBNavigator1Prior, [](db::Table &t) { t.prior(); });
  on(ui->DBNavigator1Next, [](db::Table &t) { t.next(); });
  on(ui->DBNavigator1Last, [](db::Table &t) { t.last(); });
  on(ui->DBNavigator1Insert, [](db::Table &t) { t.insert(); });
  // The empty test comes first, so an empty table never raises the question.
  on(ui->DBNavigator1Delete, [](db::Table &t) {
    if (!t.isEmpty() && confirm(tr("Delete record?")))
      t.deleteRecord();
  });
  on(ui->DBNavigator1Post, [](db::Table &t) {
    if (t.state() == db::DatasetState::Edit || t.state() == db::DatasetState::Insert)
      t.post();
  });
  on(ui->DBNavigator1Cancel, [](db::Table &t) { t.cancel(); });
  // The model turns the selected column into its field name, so EllipsisClick() does not depend on
  // the column order. With no current cell the button does nothing.
  connect(ui->sbEllipsis, &QToolButton::clicked, this, [this] {
    const QModelIndex current = ui->DBGrid1->currentIndex();
    if (current.isValid())
      EllipsisClick(m_model->fieldOfColumn(current.column()));
  });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfListingCategoryEditor::~TfListingCategoryEditor() = default;

void TfListingCategoryEditor::EllipsisClick(const QString &field) {
  reportingDataErrors([&] {
    db::Table &t = CreateListingCategoryData().tListingCategory;
    const bool allvane = field.compare(QLatin1String("Allvane"), Qt::CaseInsensitive) == 0;
    const bool tradeMe = field.compare(QLatin1String("TradeMe"), Qt::CaseInsensitive) == 0;
    const bool realEnz = field.compare(QLatin1String("RealENZ_ListingType"), Qt::CaseInsensitive) == 0;
    // A column without a picker, RealENZ_ListingClassCode included, leaves here before the row is
    // put into edit.
    if (!allvane && !tradeMe && !realEnz)
      return;
    // The row enters edit before the picker opens. A cancelled picker writes no field but leaves
    // the row in edit, and done() posts it if nothing else has.
    if (t.state() != db::DatasetState::Edit && t.state() != db::DatasetState::Insert)
      t.edit();
    if (allvane) {
      TfAustrelCategorySelector picker(this);
      QString text;
      if (picker.SelectCategory(text))
        t.field("Allvane").setAsString(text);
    } else if (realEnz) {
      TfRealENZCategorySelector picker(this);
      int type = t.field("RealENZ_ListingType").asInteger();
      int cls = t.field("RealENZ_ListingClassCode").asInteger();
      // Type and class go in as the present choice and come back as a pair, so both fields are
      // written together.
      if (picker.SelectCategory(type, cls)) {
        t.field("RealENZ_ListingType").setAsInteger(type);
        t.field("RealENZ_ListingClassCode").setAsInteger(cls);
      }
    } else {
      const QString code = t.field("TradeMe").asString();
      QString lt, pt;
      // A code is two one-character parts: "AB" gives lt "A" and pt "B". With other lengths the
      // picker gets two empty parts.
      if (code.size() == 2) {
        lt = code.left(1);
        pt = code.mid(1, 1);
      }
      if (SelectTradeMeCategory(lt, pt))
        t.field("TradeMe").setAsString(lt + pt);
    }
  });
}

// Closing, by the button or Escape, passes through here. The pending row is posted before the
// question, so that SaveToCodeData() sees the last edit; declining skips only the save back, and
// the posted row stays in the category table.
void TfListingCategoryEditor::done(int result) {
  reportingDataErrors([] {
    db::Table &t = CreateListingCategoryData().tListingCategory;
    if (t.state() == db::DatasetState::Edit || t.state() == db::DatasetState::Insert)
      t.post();
  });
  if (confirm(tr("Save back to codedata")))
    reportingDataErrors([] { CreateListingCategoryData().SaveToCodeData(); });
  QDialog::done(result);
}

void ShowListingCategoryEditor() {
  TfListingCategoryEditor editor;
  editor.exec();
}

}  // namespace kivo

#include "moc_ListingCategoryEditor.cpp"
