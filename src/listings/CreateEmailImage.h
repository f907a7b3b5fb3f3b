// "Create Email Image": a listing's pictures 1 to 5 copied as JPEG files into the "email" folder
// under the pictures root, and its reference, price and advert put on the clipboard.
//
//   ShowCreateEmailImage();            // on Listing Enquiry's current listing
//
// The count reported is of the files really written; a picture that could not be copied is named.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfCreateEmailImage;
}

namespace kivo {

// What the form takes of a listing.
struct EmailImageListing {
  QString ref;  // also the picture name
  QString displayPrice;
  QString heading;
  QString text;
};

class TfCreateEmailImage : public QDialog {
  Q_OBJECT
public:
  explicit TfCreateEmailImage(QWidget *parent = nullptr);
  ~TfCreateEmailImage() override;

  // Shows the form modally for the listing; true when OK went through.
  bool Execute(const EmailImageListing &listing);

protected:
  void showEvent(QShowEvent *event) override;

private:
  void okClicked();

  std::unique_ptr<Ui::TfCreateEmailImage> ui;
  EmailImageListing m_listing;
};

extern QPointer<TfCreateEmailImage> fCreateEmailImage;
// The form over a given listing, created and freed here.
bool ShowCreateEmailImageFor(const EmailImageListing &listing);
// The form over Listing Enquiry's current listing; says so and answers false when there is none.
bool ShowCreateEmailImage();

}  // namespace kivo
