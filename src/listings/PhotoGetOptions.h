// "Photo Get Options": the web site listing photos are fetched from and how many per listing.
//
//   int count = 0;
//   const int site = ShowPhotoGetOptions(count);   // -1: cancelled or no site chosen
//
// The sites offered follow the office's franchise (SYSTEM Franchise); the answer is the site's
// number in the full list of eleven, kept on each button, so two sites with the same domain
// caption are still told apart.
#pragma once

#include <QDialog>

#include <memory>

class QAbstractButton;
class QButtonGroup;

namespace Ui {
class TfPhotoGetOptions;
}

namespace kivo {

class TfPhotoGetOptions : public QDialog {
  Q_OBJECT
public:
  explicit TfPhotoGetOptions(QWidget *parent = nullptr);
  ~TfPhotoGetOptions() override;
  // Rebuilds the site buttons for a franchise (the constructor uses the office's).
  void FillSites(const QString &franchise);
  // The chosen site's number, -1 when none is chosen.
  int ChosenSite() const;
  int PhotoCount() const;
  QList<QAbstractButton *> SiteButtons() const;

private:
  std::unique_ptr<Ui::TfPhotoGetOptions> ui;
  QButtonGroup *m_sites = nullptr;
};

int ShowPhotoGetOptions(int &count, QWidget *parent = nullptr);

}  // namespace kivo
