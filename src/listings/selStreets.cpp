// The Gallery's street chooser with saved areas.
#include "listings/selStreets.h"

#include "common/Dialogs.h"
#include "common/Permissions.h"
#include "db/DbError.h"
#include "ui/UsefulUi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kivo {

// Runs the two-list dialog that picks streets and expands saved areas into their streets. Execute
// builds the query from the suburbs, refills the lists when the suburb text has changed, and after
// OK hands back the destination entries. Execute and ListingsOnlyClick both set m_query before
// addStreets reads it, so that order must stay. Database errors are caught where they arise and
// shown as messages.
QPointer<TSelectStreets> SelectStreets;

TSelectStreets::TSelectStreets(QWidget *parent)
    : TDualListDlg(parent),
      m_shownFor(new QLabel(QStringLiteral("Streets are only shown for the following selected suburbs "), this)),
      m_subList(new QLabel(this)),
      m_listingsOnly(new QPushButton(QStringLiteral("Streets For Listings Only"), this)),
      m_saveArea(new QPushButton(QStringLiteral("Save Area"), this)) {
  setObjectName(QStringLiteral("SelectStreets"));
  setWindowTitle(QStringLiteral("SelectStreets"));
  SrcLabel()->setText(QStringLiteral("Streets"));
  DstLabel()->setText(QStringLiteral("Selected Streets"));
  m_shownFor->setObjectName(QStringLiteral("lblShownFor"));
  m_subList->setObjectName(QStringLiteral("SubList"));
  m_subList->setWordWrap(true);
  m_listingsOnly->setObjectName(QStringLiteral("btnListingsOnly"));
  m_saveArea->setObjectName(QStringLiteral("btnSaveArea"));
  // The button is looked up by its object name; when there is none of that name, nothing is
  // hidden.
  if (auto *selectAll = findChild<QToolButton *>(QStringLiteral("IncAllBtn")))
    selectAll->hide();
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(m_listingsOnly);
  buttons->addWidget(m_saveArea);
  buttons->addStretch();
  int row = buttonsRow();
  bodyLayout()->insertWidget(row++, m_shownFor);
  bodyLayout()->insertWidget(row++, m_subList);
  bodyLayout()->insertLayout(row, buttons);
  connect(m_listingsOnly, &QPushButton::clicked, this, &TSelectStreets::ListingsOnlyClick);
  connect(m_saveArea, &QPushButton::clicked, this, &TSelectStreets::SaveAreaClick);
}

TSelectStreets::~TSelectStreets() = default;

void TSelectStreets::addTo(QListWidget *target, const QString &text, const QVariant &object) {
  // Any list other than the destination counts as the source, so both directions of a move share
  // this path.
  if (target == DstList())
    addDestination(text, object);
  else
    addSource(text, object);
}

void TSelectStreets::addStreets() {
  for (const QString &street : readStreets(m_query))
    addSource(street);
}

bool TSelectStreets::Execute(QStringList &streets, const QStringList *suburbs, bool districts) {
  {
    // The inner block ends before exec(), so the wait cursor covers the loading but not the user's
    // time in the dialog.
    ScopedWaitCursor wait;
    m_suburbs = suburbs ? *suburbs : QStringList();
    m_districts = districts;
    m_onlyListings = false;
    m_query = streetsQuery(m_suburbs, m_districts, false);
    const QString q = m_suburbs.isEmpty() ? QString() : quotedCommaText(m_suburbs);
    m_shownFor->setVisible(!q.isEmpty());
    m_subList->setVisible(!q.isEmpty());
    // The suburb text in the label doubles as the key of the loaded lists: the same text keeps
    // both sides, with what was chosen earlier. With no suburbs, q and a new form's label are both
    // empty, so m_filled is what makes the first opening load anything.
    if (!m_filled || m_subList->text() != q) {
      clearLists();
      m_subList->setText(q);
      try {
        for (const QString &area : readAreaNames())
          addSource(areaEntry(area));
        if (UserPermission() && UserPermission()->ShowSQL)
          showMessage(m_query.where.describe(m_query.sql));
        addStreets();
        // Reached only when areas and streets were both read; if the first load fails, the next
        // opening tries again.
        m_filled = true;
      } catch (const db::DbError &e) {
        showMessage(e.message());
      }
    }
    SetButtons();
  }
  if (exec() != QDialog::Accepted)
    return false;
  // Replaces the caller's list rather than adding to it, and leaves out blank entries.
  streets = nonEmptyEntries(destinationTexts());
  return true;
}

void TSelectStreets::MoveSelected(QListWidget *list, QListWidget *target) {
  // Runs from the last row up because takeItem() shifts the rows below it: taking row 4 leaves
  // rows 0 to 3, still to be visited, where they were.
  for (int i = list->count() - 1; i >= 0; --i) {
    QListWidgetItem *item = list->item(i);
    if (!item->isSelected())
      continue;
    if (const std::optional<QString> area = areaOfEntry(item->text())) {
      // Three outcomes are kept apart: a list, even an empty one, adds its streets and keeps the
      // entry; no value removes the entry; a database error keeps it and goes on with the next
      // row.
      std::optional<QStringList> streets;
      try {
        streets = readAreaStreets(*area);
      } catch (const db::DbError &e) {
        showMessage(e.message());
        continue;
      }
      if (streets) {
        for (const QString &street : *streets)
          addTo(target, street);
      } else {
        delete list->takeItem(i);
      }
      continue;
    }
    // takeItem() hands over ownership, so the pointer frees the item once its text and data have
    // been passed on.
    std::unique_ptr<QListWidgetItem> taken(list->takeItem(i));
    addTo(target, taken->text(), taken->data(Qt::UserRole));
  }
}

void TSelectStreets::ListingsOnlyClick() {
  // A repeated click does nothing until Execute resets the flag; otherwise it would empty the
  // lists again and lose the streets chosen since the first click.
  if (m_onlyListings)
    return;
  m_onlyListings = true;
  m_query = streetsQuery(m_suburbs, m_districts, true);
  ScopedWaitCursor wait;
  // Both sides are emptied and only streets are read back, so the area entries are gone from the
  // source after this.
  clearLists();
  try {
    addStreets();
  } catch (const db::DbError &e) {
    showMessage(e.message());
  }
  SetButtons();
}

void TSelectStreets::SaveAreaClick() {
  QString name;
  if (!inputQuery(QStringLiteral("Area name"), QStringLiteral("Enter Area name to save"), name))
    return;
  name = name.trimmed();
  // A name of spaces alone counts as no name, and nothing is saved.
  if (name.isEmpty())
    return;
  try {
    saveArea(name, destinationTexts());
  } catch (const db::DbError &e) {
    showMessage(e.message());
  }
}

bool ShowSelectStreets(QStringList &streets, const QStringList *suburbs, bool districts) {
  return CheckAndCreateForm(SelectStreets)->Execute(streets, suburbs, districts);
}

}  // namespace kivo

#include "moc_selStreets.cpp"
