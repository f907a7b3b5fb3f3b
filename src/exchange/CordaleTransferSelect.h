// "Select Source for Cordale Transfer": the feed's web address (kept as [cordale] FeedURL) fetched
// with "GO" into the user's cache folder, or a file chosen with "Browse for a File"; either opens
// "Cordale Transfer" on it.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace kivo {

class TfCordaleTransferSelectSource : public QDialog {
  Q_OBJECT
public:
  explicit TfCordaleTransferSelectSource(QWidget *parent = nullptr);
  ~TfCordaleTransferSelectSource() override;

  // "GO": the address is kept, fetched into CordaleFeedCacheFile() (replacing the copy there
  // only when the whole feed arrived) and the transfer opened on it.
  void GoClick();
  // "Browse for a File".
  void BrowseClick();
  // Closes the chooser and shows the transfer modally on the file; false when the feed could not
  // be read (the reason shown).
  bool OpenTransfer(const QString &fileName);

  QLineEdit *eWeb = nullptr;
  QPushButton *bGo = nullptr;
  QPushButton *bBrowse = nullptr;
};

// Where a fetched feed is kept: "cordale.xml" in the user's cache folder.
QString CordaleFeedCacheFile();

// The hub's "Cordale" entry.
bool ShowCordaleTransferSelectSource();

}  // namespace kivo
