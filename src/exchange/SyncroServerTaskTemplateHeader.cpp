/*
 * Lets the user pick task templates from a grid over the server's header dataset, then imports
 * each pick. The import function fetches the headers, shows the dialog modally, and requests one
 * packet per chosen code. Codes and descriptions travel as two parallel lists, so entry i of both
 * must come from the same row.
 */
#include "exchange/SyncroServerTaskTemplateHeader.h"

#include "data/contacts/TaskTemplatesData.h"
#include "data/core/DataSource.h"
#include "db/DataPacket.h"
#include "sync/SyncroServerData.h"
#include "ui/DatasetModel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace kivo {

TfSyncroServerTaskTemplateHeader::TfSyncroServerTaskTemplateHeader(db::Dataset &headers, QWidget *parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("fSyncroServerTaskTemplateHeader"));
  setWindowTitle(QStringLiteral("Synchro Server - Task Template Import"));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel(QStringLiteral("Select the task template(s) you want to import onto this computer"), this));
  m_grid = new QTableView(this);
  m_grid->setObjectName(QStringLiteral("dbgTemplates"));
  m_source = new DataSource(&headers, this);
  m_model = new DatasetModel(m_source, m_grid);
  m_model->setReadOnly(true);
  if (headers.isActive())
    m_model->setColumns({QStringLiteral("ShortCode"), QStringLiteral("Description"), QStringLiteral("Target")},
                        {QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("Target")});
  m_grid->setModel(m_model);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::MultiSelection);
  refuseTypeAhead(m_grid);
  m_grid->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(m_grid, 1);
  m_count = new QLabel(QStringLiteral("0 / 0 selected"), this);
  m_count->setObjectName(QStringLiteral("lSelected"));
  layout->addWidget(m_count);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Connected after setModel, because a view gets a new selection model with each model it is
  // given.
  connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TfSyncroServerTaskTemplateHeader::countSelected);
  resize(520, 380);
}

// The dataset is the caller's and outlives the window, so the source lets go of it before it is
// deleted.
TfSyncroServerTaskTemplateHeader::~TfSyncroServerTaskTemplateHeader() { m_source->setDataSet(nullptr); }

void TfSyncroServerTaskTemplateHeader::countSelected() {
  m_count->setText(
      QStringLiteral("%1 / %2 selected").arg(m_grid->selectionModel()->selectedRows().size()).arg(m_model->rowCount()));
}

// Columns 0 and 1 are ShortCode and Description as set in the constructor; changing the column
// order there breaks this. Only the code is trimmed.
void TfSyncroServerTaskTemplateHeader::Chosen(QStringList &codes, QStringList &descriptions) const {
  codes.clear();
  descriptions.clear();
  // In the order chosen: the selection keeps its ranges in the order they were made.
  for (const QItemSelectionRange &range : m_grid->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) {
      codes << m_model->data(m_model->index(row, 0)).toString().trimmed();
      descriptions << m_model->data(m_model->index(row, 1)).toString();
    }
}

bool ShowSyncroServerTaskTemplateHeader(db::Dataset &headers, QStringList &codes, QStringList &descriptions,
                                        QWidget *parent) {
  // On Cancel the caller's lists are left as they were, since Chosen is what clears and fills
  // them.
  TfSyncroServerTaskTemplateHeader window(headers, parent);
  if (window.exec() != QDialog::Accepted)
    return false;
  window.Chosen(codes, descriptions);
  return true;
}

int ImportSyncroTaskTemplates(sync::T__dmSyncroServer &server, QWidget *parent) {
  // Must be read before the create call, which would hide whether the module already existed.
  const bool own = TaskTemplateData() == nullptr;
  T__dmTaskTemplates &templates = CreateTaskTemplateData();
  // Frees the template module on every way out, exceptions included, but only if it was created
  // here; one that was already there stays for its other users.
  struct Freed {
    bool own;
    ~Freed() {
      if (own)
        FreeTaskTemplateData();
    }
  } freed{own};
  server.cdsTaskTemplates.assignPacket(server.GetTaskTemplateHeaders());
  QStringList codes, descriptions;
  if (!ShowSyncroServerTaskTemplateHeader(server.cdsTaskTemplates, codes, descriptions, parent))
    return 0;
  int imported = 0;
  for (int i = 0; i < codes.size(); ++i) {
    // Without a packet for this code, ImportTemplateData is still called, with an empty one.
    const std::optional<sync::SyncPacket> items = server.GetTaskTemplatePacket(codes.at(i));
    db::DataPacket packet;
    if (items) {
      packet.fields = items->fields;
      packet.rows = items->rows;
    }
    // The whole description is the template's name here.
    const T__dmTaskTemplates::ImportResult result = templates.ImportTemplateData(packet, descriptions.at(i));
    // Stopped ends the loop but keeps the count so far, and any other result just moves on:
    // Imported, another result, Imported, Stopped returns 2.
    if (result == T__dmTaskTemplates::ImportResult::Imported)
      ++imported;
    else if (result == T__dmTaskTemplates::ImportResult::Stopped)
      break;
  }
  return imported;
}

}  // namespace kivo

#include "moc_SyncroServerTaskTemplateHeader.cpp"
