// "Enter REINZ Sales".
#include "exchange/REINZSales.h"

#include "ui_REINZSales.h"

#include "common/Dialogs.h"
#include "data/listings/ListEnqDS.h"
#include "db/DbError.h"
#include "ui/DataBindings.h"

#include <QKeyEvent>

namespace kivo {

namespace REINZSalesForm {

// Lets sales be typed one after another into two tables of the shared Listing Enquiry data module,
// the sale and its property. The constructor binds the controls, showing the form opens both
// tables, Add posts the current sale and starts the next, and closing asks about a sale still
// being typed. The state of the tables steers all this: one in Edit or Insert counts as being
// typed, and both bbAddClick and done act on that test.
bool editing(const db::Dataset &t) {
  return t.state() == db::DatasetState::Edit || t.state() == db::DatasetState::Insert;
}

}  // namespace REINZSalesForm

TREINZSales::TREINZSales(QWidget *parent) : TStdForm(parent), ui(std::make_unique<Ui::TREINZSales>()) {
  ui->setupUi(this);
  FormCreate();
  m_dm = &CreateListingEnquiryDataModule();
  const QList<QPair<QWidget *, const char *>> sale{
      {ui->dbeRef, "Ref"},           {ui->dbeListPrice, "ListPrice"}, {ui->dbeSalePrice, "SalePrice"},
      {ui->dbeListDate, "ListDate"}, {ui->dbeSaleDate, "SaleDate"},   {ui->dbeBeds, "Beds"}};
  for (const auto &[widget, field] : sale)
    bindField(widget, &m_dm->sales_ds, QLatin1String(field));
  ui->dbcCategory->setDataSource(&m_dm->sales_ds, QStringLiteral("Category"));
  const QList<QPair<QWidget *, const char *>> property{{ui->dbeSt_No, "St_No"},
                                                       {ui->dbeStreet, "Street"},
                                                       {ui->dbeSuburb, "Suburb"},
                                                       {ui->dbeLandArea, "LandArea"},
                                                       {ui->dbeGV, "GV"}};
  for (const auto &[widget, field] : property)
    bindField(widget, &m_dm->PropSalesDS, QLatin1String(field));
  ui->dbcTenure->setDataSource(&m_dm->PropSalesDS, QStringLiteral("Tenure"));

  // Runs after setupUi so that the controls exist. The search goes through all levels, so the line
  // edit inside a date edit or an editable combo box gets the filter too.
  for (QWidget *w : findChildren<QWidget *>())
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QDateEdit *>(w))
      w->installEventFilter(this);

  connect(ui->bbAdd, &QPushButton::clicked, this, [this] {
    // Caught here because Qt does not support exceptions passing out of a slot through its event
    // loop.
    try {
      bbAddClick();
    } catch (const std::exception &e) {
      showMessage(QString::fromStdString(e.what()));
    }
  });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::reject);
}

TREINZSales::~TREINZSales() { FormDestroy(); }

void TREINZSales::showEvent(QShowEvent *event) {
  TStdForm::showEvent(event);
  try {
    // The module may have its tables open already, so only a closed one is opened.
    if (!m_dm->sales.isActive())
      m_dm->sales.open();
    if (!m_dm->propSales.isActive())
      m_dm->propSales.open();
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
  }
}

void TREINZSales::bbAddClick() {
  using REINZSalesForm::editing;
  db::Table &sales = m_dm->sales;
  db::Table &property = m_dm->propSales;
  if (!sales.isActive())
    sales.open();
  if (!property.isActive())
    property.open();
  QString ref, suburb, tenure, category;
  // With no sale being typed the four values stay empty, and the new record starts with those
  // fields blank.
  if (editing(sales)) {
    sales.updateRecord();
    if (editing(property))
      property.updateRecord();
    // Copied out before the append below, which moves the table off this record.
    ref = sales.field(QStringLiteral("Ref")).asString();
    category = sales.field(QStringLiteral("Category")).asString();
    suburb = property.field(QStringLiteral("Suburb")).asString();
    tenure = property.field(QStringLiteral("Tenure")).asString();
    // A post that reports false ends the click here, so no new sale is started.
    if (!sales.post())
      return;
  }
  // A new sale brings its new property with it; the module gives both the property's code.
  sales.append();
  if (!editing(property))
    property.insert();
  // The property must be in Insert by now, because its Code is what ties the sale to it.
  sales.field(QStringLiteral("Property")).setValue(property.field(QStringLiteral("Code")).value());
  sales.field(QStringLiteral("Ref")).setAsString(ref);
  sales.field(QStringLiteral("Category")).setAsString(category);
  property.field(QStringLiteral("Suburb")).setAsString(suburb);
  property.field(QStringLiteral("Tenure")).setAsString(tenure);
  ui->dbeRef->setFocus();
}

bool TREINZSales::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Returning true swallows the key; otherwise the dialog would take Enter as a press of its
      // default button.
      focusNextChild();
      return true;
    }
  }
  return TStdForm::eventFilter(watched, event);
}

void TREINZSales::done(int result) {
  using REINZSalesForm::editing;
  try {
    if (editing(m_dm->sales)) {
      if (confirm(QStringLiteral("The Currently Displayed Sale has not been saved\nDo You want to Save it?"))) {
        m_dm->sales.updateRecord();
        // Returning without calling the base done keeps the form open with the sale still on it.
        if (!m_dm->sales.post())
          return;
      } else {
        m_dm->sales.cancel();
      }
    }
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
    return;
  }
  TStdForm::done(result);
}

}  // namespace kivo

#include "moc_REINZSales.cpp"
