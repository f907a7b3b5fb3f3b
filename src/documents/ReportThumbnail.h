// "Save Report Thumbnail": where a page's small picture goes, the catalogue's picture folder
// ("Standard") or the branded report folder ("Branded"), under the name in the edit.
#pragma once

#include <QDialog>
#include <QImage>

#include <memory>

namespace Ui {
class TfReportThumbnail;
}

namespace kivo {

class TfReportThumbnail : public QDialog {
  Q_OBJECT
public:
  explicit TfReportThumbnail(QWidget *parent = nullptr);
  ~TfReportThumbnail() override;
  void SetPicture(const QImage &picture);
  void SetFileName(const QString &name);
  QString FileName() const;
  bool Branded() const { return m_branded; }

private:
  std::unique_ptr<Ui::TfReportThumbnail> ui;
  bool m_branded = false;
};

// Asks through the dialogs service (prompt "TfReportThumbnail": fields "picture" and "FileName";
// the answer's field "target" is "Standard" or "Branded"). True with the name and target chosen.
bool ShowReportThumbnail(const QImage &picture, QString &name, bool &branded);
void registerReportThumbnailForm();

}  // namespace kivo
