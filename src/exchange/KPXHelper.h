// "KPX Helper": the Thornell franchise's two steps to bring the KPX's listings in (the intranet's
// custom reporting page, then "Read In KPX Data"), and the download of up to five photos for each
// listing read in that is current and still has none.
//
//   ShowKPXHelper();   // the main menu's "Get Listings from"
#pragma once

#include <QDialog>
#include <QStringList>

class QAction;
class QPushButton;

namespace kivo {

class TfKPXHelper : public QDialog {
  Q_OBJECT
public:
  explicit TfKPXHelper(QWidget *parent = nullptr);

  // The references whose photos are to be fetched; the read-in adds to it.
  QStringList &PhotoList() { return m_photoRefs; }
  // The web address of the intranet's custom reporting page; empty when its host is not set.
  static QString CustomReportingUrl();

  void bbCustomReportingClick();
  void bbLoadKPXFileClick();
  void aDownloadPhotosUpdate();
  void aDownloadPhotosExecute();

  QPushButton *bbCustomReporting = nullptr;
  QPushButton *bbLoadKPXFile = nullptr;
  QPushButton *bbGetPhotos = nullptr;
  QAction *aDownloadPhotos = nullptr;

private:
  QStringList m_photoRefs;
};

void ShowKPXHelper();

}  // namespace kivo
