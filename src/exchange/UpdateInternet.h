// "Update By Internet": downloads from the maker's update server: the program's update, the
// office's branded report set, the help file and the clip-art metafiles. The handheld edition's
// setup is a Windows program: its button stays disabled and says so.
//
//   ShowUpdateInternet();   // modal
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfUpdateInternet;
}

namespace kivo {

class TfUpdateInternet : public QDialog {
  Q_OBJECT
public:
  explicit TfUpdateInternet(QWidget *parent = nullptr);
  ~TfUpdateInternet() override;

  void bVendaraClick();
  void bBrandingClick();
  void bHelpFileClick();
  void bMetafilesClick();

  Ui::TfUpdateInternet *ui() const { return m_ui.get(); }

private:
  // False (after saying so) when no update server is set.
  bool serverSet() const;

  std::unique_ptr<Ui::TfUpdateInternet> m_ui;
};

// Why the "Pocket-Vendara" button is disabled (its hint).
QString PocketVendaraHint();
// The help file the help file download replaces: [Setup] helpDir + "Vendra.chm".
QString HelpFileName();
// Unpacks the metafiles archive into `folder` (made when missing), replacing files of the same
// names. An entry that would land outside the folder refuses the whole archive and nothing is
// written; false with `error` then.
bool UnpackMetafiles(const QString &zipFile, const QString &folder, QString &error, QStringList *files = nullptr);

void ShowUpdateInternet();

}  // namespace kivo
