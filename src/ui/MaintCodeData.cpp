// The code-table editor and its entry functions, one per code list.
#include "ui/MaintCodeData.h"

#include "ui_MaintCodeData.h"

#include "data/core/CodeUse.h"
#include "data/core/DataSource.h"
#include "data/core/SCodeF.h"
#include "db/DbError.h"
#include "db/Table.h"
#include "ui/DatasetModel.h"
#include "ui/GridEditKeys.h"

#include <QCoreApplication>
#include <QHeaderView>

namespace kivo {

// Edits the code lists held in the CODEDATA table, one list per modal run. An entry function hands
// its caption, TypeID and column choice to maintain(), which filters the table, picks the grid
// columns and runs the dialog. The TypeID also goes into one static string that the new-row
// handler and the static post rule read, so it must be set before a row can be inserted. Posting a
// row runs CodeDataBeforePost, which refuses a row by throwing DbError.
QPointer<TMaintOther> MaintOther;

namespace {

// A function-local static is built on first use, and it lets the static post rule reach the
// current list without a form.
QString &currentTypeId() {
  static QString typeId;
  return typeId;
}

// Lists every row of which has a short code (no group heads without one).
bool listNeedsShortCode(const QString &typeId) {
  // An entry function for one of these lists must show the Short column, or the user could not
  // fill in what the post rule demands. The match ignores case.
  static const QStringList keyed{QStringLiteral("RSNEG"), QStringLiteral("LSTAT"), QStringLiteral("BSTATUS"),
                                 QStringLiteral("TENURE")};
  return keyed.contains(typeId, Qt::CaseInsensitive);
}

}  // namespace

const QString &TMaintOther::CurrentTypeID() { return currentTypeId(); }

TMaintOther::TMaintOther(QWidget *parent) : TStdForm(parent), ui(new Ui::TMaintOther) {
  ui->setupUi(this);
  m_codeData = new db::Table(QStringLiteral("CODEDATA"), this);
  m_codeData->setObjectName(QStringLiteral("CodeData"));
  m_codeData->beforePost = &TMaintOther::CodeDataBeforePost;
  m_codeData->onNewRecord = [](db::Dataset &row) {
    // Set at once, so the new row belongs to the list the filter shows.
    row.field(QStringLiteral("TypeID")).setAsString(currentTypeId());
  };
  // A new row starts at its first column, so what is typed next is its own.
  m_codeData->afterInsert = [this](db::Dataset &) {
    // Queued, so the cell is chosen after the insert has finished. By then the insert may have
    // been cancelled, hence the fresh look at the state and the row; with `this` as context the
    // call is dropped if the form is gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (m_codeData->state() == db::DatasetState::Insert && m_model->currentRow() >= 0)
            ui->DBGrid1->setCurrentIndex(m_model->index(m_model->currentRow(), 0));
        },
        Qt::QueuedConnection);
  };
  m_source = new DataSource(m_codeData, this);
  m_source->setObjectName(QStringLiteral("CodeDataDS"));
  m_model = new DatasetModel(m_source, ui->DBGrid1);
  new GridLink(ui->DBGrid1, m_model);
  new GridEditKeys(ui->DBGrid1, m_model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  FormCreate();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it.
TMaintOther::~TMaintOther() = default;

void RefuseBlankDescription(db::Dataset &row, const QString &message) {
  // Blanks count as nothing: a description of three spaces is refused like an empty one.
  if (row.field(QStringLiteral("Description")).asString().trimmed().isEmpty())
    throw db::DbError(db::DbErrorKind::Required, message, QStringLiteral("CODEDATA"), QStringLiteral("Description"));
}

// The refusals come first and the code is assigned last, so a refused row leaves here without a
// new code.
void TMaintOther::CodeDataBeforePost(db::Dataset &row) {
  RefuseBlankDescription(row, QCoreApplication::translate("TMaintOther", "The Description Cannot be blank"));
  QString typeId = row.field(QStringLiteral("TypeID")).asString();
  // A row that carries no TypeID yet is judged by the rules of the list being edited.
  if (typeId.isEmpty())
    typeId = currentTypeId();
  if (listNeedsShortCode(typeId) && row.field(QStringLiteral("Short")).asString().trimmed().isEmpty())
    throw db::DbError(db::DbErrorKind::Required,
                      QCoreApplication::translate("TMaintOther", "The Short code cannot be blank"),
                      QStringLiteral("CODEDATA"), QStringLiteral("Short"));
  RefuseDescriptionWiderThanItsFields(row, typeId);
  RefuseChangingAShortCodeInUse(row);
  // Code 0 marks a new row. A row that already has a code, say 57, keeps both its code and its
  // TypeID.
  if (row.field(QStringLiteral("Code")).asInteger() == 0) {
    row.field(QStringLiteral("TypeID")).setAsString(currentTypeId());
    TCodeFunc::CodeDataBeforePost(row);
  }
}

void TMaintOther::SetCodeTableColumns(Columns columns) {
  // maintain() has set the filter by now, so a table opened here shows the chosen list from the
  // start.
  if (!m_codeData->isActive())
    m_codeData->open();
  // The grid shows the visible fields in the table's order; TypeID and Code never.
  m_shown.clear();
  if (columns.shortCode)
    m_shown << QStringLiteral("Short");
  m_shown << QStringLiteral("Description");
  if (columns.groupId)
    m_shown << QStringLiteral("GroupID");
  if (columns.picture)
    m_shown << QStringLiteral("Picture");
  if (columns.extra)
    m_shown << QStringLiteral("ExtraString1");
  m_model->setColumns(m_shown);
}

void TMaintOther::maintain(const QString &caption, const QString &typeId, Columns columns) {
  try {
    setWindowTitle(caption);
    // Set before the filter and the dialog: a row inserted in the grid takes its TypeID from here,
    // and one with another TypeID would fall outside the filter.
    currentTypeId() = typeId;
    m_codeData->setFilter(QStringLiteral("typeID = '%1'").arg(typeId));  // our own list names, no user text
    m_codeData->setFiltered(true);
    SetCodeTableColumns(columns);
    const bool ordered = typeId == QLatin1String("CONTTYPE");
    if (ordered)
      m_codeData->setIndexName(QStringLiteral("GroupDescIdx"));  // TypeID;GroupID;Description
    // The caption must be set by now, because the geometry is kept under it.
    LoadGeometry();
    exec();
    SaveGeometry();
    // The table outlives this run, so the index is cleared for the next list.
    if (ordered)
      m_codeData->setIndexName(QString());
  } catch (const std::exception &e) {
    showDataError(e);
  }
}

void TMaintOther::MaintainBuyerRequirements() {
  // The flags follow the order of Columns: shortCode, picture, groupId, extra. These values show
  // Short, Description and GroupID; Description needs no flag.
  maintain(tr("Maintain Buyer Requirements List"), QStringLiteral("LOOKFOR"), {true, false, true, false});
}

void TMaintOther::MaintainPriceByNegotiation() {
  maintain(tr("Maintain Price By Negotiation Table"), QStringLiteral("RSNEG"), {true, false, false, false});
}

void TMaintOther::MaintainHomeStyles() {
  // With no flag set the grid shows Description alone.
  maintain(tr("Maintain Home Style Table"), QStringLiteral("STYLE"), {false, false, false, false});
}

void TMaintOther::MaintainBuyerLocations() {
  maintain(tr("Maintain Buyer Location Table"), QStringLiteral("LOCATION"), {false, false, false, false});
}

void TMaintOther::MaintainContactTypes() {
  maintain(tr("Maintain Contact Databasing Lists"), QStringLiteral("CONTTYPE"), {true, true, true, false});
}

void TMaintOther::MaintainListingStatuses() {
  maintain(tr("Maintain Listing Status Table"), QStringLiteral("LSTAT"), {true, false, false, false});
}

void TMaintOther::MaintainContactStatuses() {
  maintain(tr("Maintain Contact Status Table"), QStringLiteral("BSTATUS"), {true, false, false, false});
}

void TMaintOther::MaintainListingTenures() {
  maintain(tr("Maintain Listing Tenure/Title"), QStringLiteral("TENURE"), {true, false, false, false});
}

}  // namespace kivo

#include "moc_MaintCodeData.cpp"
