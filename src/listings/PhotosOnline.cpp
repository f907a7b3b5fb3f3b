// The photos-online list.
#include "listings/PhotosOnline.h"

#include "ui_PhotosOnline.h"

#include "data/core/DataSource.h"
#include "ui/DatasetModel.h"

#include <QHeaderView>

namespace kivo {

TfPhotosOnline::TfPhotosOnline(QWidget *parent) : QDialog(parent), ui(new Ui::TfPhotosOnline) {
  ui->setupUi(this);
  m_photos.setSql(QStringLiteral("SELECT * FROM PHOTOSONLINE WHERE ListingRef = :ListingRef"));
  m_photos.setUpdateTable(QStringLiteral("PHOTOSONLINE"));
  // Open (on no listing) before the grid takes its columns from it.
  reportingDataErrors([&] {
    m_photos.setParam(QStringLiteral("ListingRef"), QString());
    m_photos.open();
  });
  m_source = new DataSource(&m_photos, this);
  m_model = new DatasetModel(m_source, ui->DBGrid1);
  // The two lists pair up by position: PhotoNumber, for example, appears under "#".
  m_model->setColumns({"ProfileName", "PhotoNumber", "WhenUploaded"}, {"Profile", "#", "WhenUploaded"});
  m_model->setReadOnly(true);
  new GridLink(ui->DBGrid1, m_model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  connect(ui->bbDelete, &QPushButton::clicked, this, [this] {
    reportingDataErrors([&] {
      // With a closed query or no rows there is no current record to delete, so the button does
      // nothing.
      if (m_photos.isActive() && !m_photos.isEmpty())
        m_photos.deleteRecord();
    });
  });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfPhotosOnline::~TfPhotosOnline() = default;

void TfPhotosOnline::ShowForListing(const QString &ref) {
  reportingDataErrors([&] {
    // The constructor, or an earlier call, may have left the query open on another listing; it is
    // closed so that the new reference is used when it opens again. The dialog is shown even if
    // opening fails.
    m_photos.close();
    m_photos.setParam(QStringLiteral("ListingRef"), ref);
    m_photos.open();
  });
  exec();
  m_photos.close();
}

}  // namespace kivo

#include "moc_PhotosOnline.cpp"
