// "What do you want to Export": the handheld export's choices, stored and saved on OK.
#pragma once

#include "data/publishing/pvdExportOptions.h"

#include <QDialog>

#include <memory>

class QButtonGroup;

namespace Ui {
class TfPocketVendaraExport;
}

namespace kivo {

class TfPocketVendaraExport : public QDialog {
  Q_OBJECT
public:
  explicit TfPocketVendaraExport(QWidget *parent = nullptr);
  ~TfPocketVendaraExport() override;

  // Shows the options; on OK stores the choices into them, saves them and answers true.
  bool Execute(TPocketVendaraExportOptions &options);
  void Show(const TPocketVendaraExportOptions &options);
  void Store(TPocketVendaraExportOptions &options) const;

private:
  std::unique_ptr<Ui::TfPocketVendaraExport> ui;
  QButtonGroup *m_listingPhotos;
  QButtonGroup *m_salePhotos;
  QButtonGroup *m_contacts;
};

}  // namespace kivo
