// The publishing profile editor: pick or make a title, edit the host, login, files, the six
// picture slots, the resampling quality and the GLOBE custom columns, save on OK.
//
//   ShowInternetPublishingOptions();   // modal
//
// The editor keeps one base-class profile for its whole life and edits its fields directly; keys
// it does not know (TradeMe's) stay in the file because saving rewrites only its own keys. An
// empty size box counts as 0.
#pragma once

#include "data/publishing/PublishProfiles.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfInternetPublishOptions;
}

namespace kivo {

class TfInternetPublishOptions : public QDialog {
  Q_OBJECT
public:
  explicit TfInternetPublishOptions(QWidget *parent = nullptr);
  ~TfInternetPublishOptions() override;

  const TKivoIPO &profile() const { return m_ipo; }
  QString currentTitle() const;

  void NewClick();
  void DeleteClick();
  void OKClick();
  void CancelClick();
  // Loads the profile of the title and shows it (the title combo's choice).
  void selectTitle(const QString &title);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void refillTitles();
  void showProfile();
  void showSlot(int slot);
  void storeSlot(int slot);
  void showResample();
  void updateGlobeCustom();

  std::unique_ptr<Ui::TfInternetPublishOptions> ui;
  TKivoIPO m_ipo;
  int m_slot = 0;  // index of the picture slot the controls show
  bool m_showing = false;
};

void ShowInternetPublishingOptions(QWidget *parent = nullptr);

}  // namespace kivo
