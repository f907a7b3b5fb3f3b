// The picker of publishing profile titles: the "*.ipo" files of the data folder.
//
//   const QString title = ShowInternetPublishTitles();   // "" when cancelled or none
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfInternetPublishTitles;
}

namespace kivo {

class TfInternetPublishTitles : public QDialog {
  Q_OBJECT
public:
  explicit TfInternetPublishTitles(QWidget *parent = nullptr);
  ~TfInternetPublishTitles() override;

  // The title selected, or "".
  QString selectedTitle() const;

private:
  void updateOk();
  std::unique_ptr<Ui::TfInternetPublishTitles> ui;
};

// The chosen title, or "" when the picker was cancelled.
QString ShowInternetPublishTitles(QWidget *parent = nullptr);

}  // namespace kivo
