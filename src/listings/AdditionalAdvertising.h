// "Edit Additional Advertising": a listing's adverts (the primary one has no number), each
// edited with a word gauge; an additional advert can be copied over the primary advert or
// swapped with it.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfAdvertisingAdditional;
}

namespace kivo {

class DataSource;
class DatasetModel;

class TfAdvertisingAdditional : public QDialog {
  Q_OBJECT
public:
  explicit TfAdvertisingAdditional(QWidget *parent = nullptr);
  ~TfAdvertisingAdditional() override;

  // Opens the listing's adverts and shows the dialog modally.
  void Execute(int listingCode);

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void currentChanged();
  void updateCount();
  void copyToPrimary();
  void swapWithPrimary();
  void spellCheck();
  void closeClicked();
  void editAdvert();
  std::unique_ptr<Ui::TfAdvertisingAdditional> ui;
  DataSource *m_source = nullptr;
  DatasetModel *m_model = nullptr;
  bool m_spellTargetText = true;
};

// Creates the dialog for the call; a pending edit left afterwards is posted or cancelled after
// "Save Changes".
void ShowAdditionalAdvertising(int listingCode);

}  // namespace kivo
