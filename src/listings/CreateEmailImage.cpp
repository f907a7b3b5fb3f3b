// "Create Email Image": see CreateEmailImage.h; the copying is common/ImageCombinerRules'.
#include "listings/CreateEmailImage.h"

#include "ui_CreateEmailImage.h"

#include "common/Dialogs.h"
#include "data/listings/ImageCombinerRules.h"
#include "data/listings/ListEnqDS.h"
#include "imaging/IProcessing.h"
#include "listings/JPEGOpts.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

namespace kivo {

// Turns null by itself when ShowCreateEmailImageFor deletes the form.
QPointer<TfCreateEmailImage> fCreateEmailImage;

namespace CreateEmailImage {

// Must match the check boxes cbPic1 to cbPic5 in the form: they are looked up by name and the
// result is used without a null test.
constexpr int kBoxes = 5;

}  // namespace CreateEmailImage

TfCreateEmailImage::TfCreateEmailImage(QWidget *parent) : QDialog(parent), ui(new Ui::TfCreateEmailImage) {
  ui->setupUi(this);
  connect(ui->OKBtn, &QPushButton::clicked, this, [this] {
    // Exceptions must not escape into Qt's event handling. One thrown by okClicked is shown, and
    // the form stays open because accept() was not reached.
    try {
      okClicked();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok, windowTitle());
    }
  });
  connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->BJpegOpts, &QPushButton::clicked, this, [] { ShowJPEGOpts(); });
}

TfCreateEmailImage::~TfCreateEmailImage() = default;

bool TfCreateEmailImage::Execute(const EmailImageListing &listing) {
  // Stored before exec(), because showEvent looks up the pictures by this reference.
  m_listing = listing;
  return exec() == QDialog::Accepted;
}

// Ticks and enables the boxes whose picture exists. The others are both cleared and disabled, so
// okClicked cannot collect a number without a file.
void TfCreateEmailImage::showEvent(QShowEvent *event) {
  const QString root = PicturesRoot();
  for (int n = 1; n <= CreateEmailImage::kBoxes; ++n) {
    auto *box = findChild<QCheckBox *>(QStringLiteral("cbPic%1").arg(n));
    const bool exists = !CheckForPicIn(m_listing.ref, root, n, npNone).isEmpty();
    box->setChecked(exists);
    box->setEnabled(exists);
  }
  QDialog::showEvent(event);
}

void TfCreateEmailImage::okClicked() {
  const QString details = EmailClipboardText(m_listing.ref, m_listing.displayPrice, m_listing.heading, m_listing.text);
  // The text goes to the clipboard before the folder is prepared, so it stays there even if the
  // user aborts the copying.
  QGuiApplication::clipboard()->setText(details);
  showMessage(details + QStringLiteral("\n\nThe Above text has been copied to the clipboard"), windowTitle());

  const QString root = PicturesRoot();
  const QString folder = EmailImageFolder(root);
  // mkpath also succeeds when the folder already exists, so the question appears only on failure.
  // Answering no carries on, and pictures that then fail are listed in the final message.
  if (!QDir().mkpath(folder) && confirm(QStringLiteral("Could not create email Directory, abort?"), windowTitle())) {
    reject();
    return;
  }
  // Holds the ticked picture numbers in ascending order: boxes 1 and 3 give 1, 3.
  QList<int> numbers;
  for (int n = 1; n <= CreateEmailImage::kBoxes; ++n) {
    const auto *box = findChild<QCheckBox *>(QStringLiteral("cbPic%1").arg(n));
    if (box->isChecked())
      numbers << n;
  }
  const EmailCopyResult result = CopyEmailImages(m_listing.ref, root, numbers, folder);
  QString message = EmailCopiedMessage(result.copied, folder);
  if (!result.failures.isEmpty())
    message += QStringLiteral("\n\nNot copied:\n") + result.failures.join(QLatin1Char('\n'));
  // Failed pictures change the message to a warning but not the outcome: the form is still
  // accepted and Execute answers true.
  messageDlg(message, result.failures.isEmpty() ? MsgType::Information : MsgType::Warning, Ok, windowTitle());
  accept();
}

bool ShowCreateEmailImageFor(const EmailImageListing &listing) {
  auto *form = new TfCreateEmailImage;
  fCreateEmailImage = form;
  const bool done = form->Execute(listing);
  delete form;
  return done;
}

bool ShowCreateEmailImage() {
  T__dmListingEnquiry *dm = dmListingEnquiry();
  // Tested in this order because each check relies on the one before: the module exists, its
  // dataset is open, and it has a row.
  if (!dm || !dm->Listings.isActive() || dm->Listings.isEmpty()) {
    showMessage(QStringLiteral("There is no listing to create e-mail images of."),
                QStringLiteral("Create Email Image"));
    return false;
  }
  EmailImageListing listing;
  listing.ref = dm->Listings.field(QStringLiteral("Ref")).asString();
  listing.displayPrice = dm->Listings.field(QStringLiteral("DisplayPrice")).asString();
  // A listing without an advert is still accepted; its heading and text stay empty.
  if (dm->AdText.isActive() && !dm->AdText.isEmpty()) {
    listing.heading = dm->AdText.field(QStringLiteral("Heading")).asString();
    listing.text = dm->AdText.field(QStringLiteral("Text")).asString();
  }
  return ShowCreateEmailImageFor(listing);
}

}  // namespace kivo

#include "moc_CreateEmailImage.cpp"
