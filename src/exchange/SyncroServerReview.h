// "Review Data from SynroServer": what the last download fetched, one page per packet or work
// list, before it is read in; single pictures and media files can be fetched from here.
//
//   ShowSyncroServerReview(server, parent);
#pragma once

#include <QDialog>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace kivo {

namespace sync {
class T__dmSyncroServer;
}
namespace db {
class MemDataset;
}
class DataSource;
class DatasetModel;

class TfSyncroServerReview : public QDialog {
  Q_OBJECT
public:
  explicit TfSyncroServerReview(sync::T__dmSyncroServer &server, QWidget *parent = nullptr);
  ~TfSyncroServerReview() override;

  // Shows the tab of each page whose dataset is open and has rows.
  void ShowPages();
  // The datasets of the six pages, in page order.
  QList<db::MemDataset *> PageDatasets() const;
  // Sorts a page's dataset by the field of a clicked column title.
  void SortByColumn(int page, int column);
  // "Show Detailed Data": the active page's dataset in the data viewer.
  void ShowDetail();

private:
  void fillFiles();
  void getPicture();
  void getFile();
  void putInMedia();
  // Fetches the selected media file into `path`; false (said) when it could not.
  bool fetchMedia(const QString &path);
  QString selectedFile() const;

  sync::T__dmSyncroServer &m_server;
  QTabWidget *pcSyncro;
  QLabel *m_image;
  QListWidget *m_files;
  QPushButton *m_getFile, *m_putInMedia;
  QList<DataSource *> m_sources;
  QList<DatasetModel *> m_models;
  QAction *aShowDetail;
};

void ShowSyncroServerReview(sync::T__dmSyncroServer &server, QWidget *parent = nullptr);

}  // namespace kivo
