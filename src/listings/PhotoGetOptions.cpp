/*
 * Builds one radio button for each photo source offered to a franchise and uses the source's
 * number as the button's id in an exclusive group. The constructor reads the office's franchise
 * and fills the buttons; FillSites can be called again to rebuild them. ShowPhotoGetOptions runs
 * the dialog and returns the checked id.
 */
#include "listings/PhotoGetOptions.h"

#include "data/core/KivoGlobalData.h"
#include "data/listings/ListingPhotoSources.h"

#include "db/DbError.h"

#include "ui_PhotoGetOptions.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace kivo {

namespace PhotoGetOptions {

QString officeFranchise() {
  TdmKivoGlobal *global = dmKivoGlobal();
  if (!global)
    return QString();
  try {
    // The table is opened on demand and left open. A missing data module or a database error gives
    // an empty franchise, so the dialog can still be built.
    if (!global->tSystemFile.isActive())
      global->tSystemFile.open();
    return global->tSystemFile.field(QStringLiteral("Franchise")).asString();
  } catch (const db::DbError &) {
    return QString();
  }
}

}  // namespace PhotoGetOptions

TfPhotoGetOptions::TfPhotoGetOptions(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfPhotoGetOptions>()) {
  ui->setupUi(this);
  m_sites = new QButtonGroup(this);
  m_sites->setExclusive(true);
  FillSites(PhotoGetOptions::officeFranchise());
}

TfPhotoGetOptions::~TfPhotoGetOptions() = default;

void TfPhotoGetOptions::FillSites(const QString &franchise) {
  // buttons() returns a list by value, so removing from the group does not disturb the loop.
  for (QAbstractButton *b : m_sites->buttons()) {
    m_sites->removeButton(b);
    delete b;
  }
  int item = 0;
  for (int site : OfferedPhotoSources(franchise)) {
    auto *b = new QRadioButton(PhotoSourceDomain(site), ui->rgWebSite);
    b->setObjectName(QStringLiteral("rgWebSiteItem%1").arg(item++));
    m_sites->addButton(b, site);
    ui->rgWebSiteLayout->addWidget(b);
  }
}

int TfPhotoGetOptions::ChosenSite() const { return m_sites->checkedButton() ? m_sites->checkedId() : -1; }

int TfPhotoGetOptions::PhotoCount() const { return ui->seNumPhotos->value(); }

QList<QAbstractButton *> TfPhotoGetOptions::SiteButtons() const { return m_sites->buttons(); }

int ShowPhotoGetOptions(int &count, QWidget *parent) {
  TfPhotoGetOptions form(parent);
  if (form.exec() != QDialog::Accepted)
    return -1;
  const int site = form.ChosenSite();
  // The caller's count changes only when a site was chosen.
  if (site >= 0)
    count = form.PhotoCount();
  return site;
}

}  // namespace kivo

#include "moc_PhotoGetOptions.cpp"
