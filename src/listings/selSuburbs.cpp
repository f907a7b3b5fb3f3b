// The Gallery's suburb chooser.
#include "listings/selSuburbs.h"

#include "common/Dialogs.h"
#include "data/listings/GallerySelections.h"
#include "db/DbError.h"
#include "ui/UsefulUi.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace kivo {

// Runs the two-list dialog that picks suburbs or districts. Execute sees that the lists are loaded
// for the kind asked for, shows the dialog, and on OK hands back the names, the kind and, if the
// names changed, an emptied street list. The district box is tied to FillLists, so switching it
// reloads the source and drops what was chosen.
QPointer<TSelectSuburbs> SelectSuburbs;

TSelectSuburbs::TSelectSuburbs(QWidget *parent)
    : TDualListDlg(parent),
      m_streetsCleared(
          new QLabel(QStringLiteral("If the suburb list is changed then the street list will be cleared"), this)),
      m_streetsLimited(
          new QLabel(QStringLiteral("Once suburbs have been selected only streets in those suburbs will show"), this)),
      m_byDistrict(new QCheckBox(QStringLiteral("Select by District"), this)) {
  setObjectName(QStringLiteral("SelectSuburbs"));
  setWindowTitle(QStringLiteral("SelectSuburbs"));
  SrcLabel()->setText(QStringLiteral("Suburbs"));
  DstLabel()->setText(QStringLiteral("Selected Suburbs"));
  m_streetsCleared->setObjectName(QStringLiteral("lblStreetsCleared"));
  m_streetsLimited->setObjectName(QStringLiteral("lblStreetsLimited"));
  m_byDistrict->setObjectName(QStringLiteral("cbDistrict"));
  int row = buttonsRow();
  bodyLayout()->insertWidget(row++, m_byDistrict);
  bodyLayout()->insertWidget(row++, m_streetsCleared);
  bodyLayout()->insertWidget(row, m_streetsLimited);
  // toggled also fires when Execute sets the box from code, but only if its state really changes.
  connect(m_byDistrict, &QCheckBox::toggled, this, [this] { FillLists(); });
}

TSelectSuburbs::~TSelectSuburbs() = default;

void TSelectSuburbs::FillLists() {
  ScopedWaitCursor wait;
  clearLists();
  try {
    for (const QString &value : readSuburbChoices(m_byDistrict->isChecked()))
      addSource(value);
  } catch (const db::DbError &e) {
    showMessage(e.message());
  }
  SetButtons();
}

bool TSelectSuburbs::Execute(QStringList &suburbs, QStringList &streets, bool &byDistrict) {
  const QString earlier = quotedCommaText(suburbs);
  // Fills here only when the box already has the wanted state, since setChecked below then does
  // nothing. On a new form with the box off, false fills here; true skips this and fills once
  // through toggled.
  if (SrcList()->count() == 0 && DstList()->count() == 0 && m_byDistrict->isChecked() == byDistrict)
    FillLists();
  m_byDistrict->setChecked(byDistrict);  // a change fills the lists again
  SetButtons();
  if (exec() != QDialog::Accepted)
    return false;
  const QStringList chosen = nonEmptyEntries(destinationTexts());
  // The names are compared as joined text with those given at the start, so OK on the same text
  // keeps the streets.
  if (quotedCommaText(chosen) != earlier)
    streets.clear();
  suburbs = chosen;
  byDistrict = m_byDistrict->isChecked();
  return true;
}

bool ShowSelectSuburbs(QStringList &suburbs, QStringList &streets, bool &byDistrict) {
  return CheckAndCreateForm(SelectSuburbs)->Execute(suburbs, streets, byDistrict);
}

}  // namespace kivo

#include "moc_selSuburbs.cpp"
