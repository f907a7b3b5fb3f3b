// The publishing profile editor.
#include "listings/InternetPublishOptions.h"

#include "ui_InternetPublishOptions.h"

#include "common/Dialogs.h"
#include "listings/InternetPublishTitles.h"

#include <QEvent>
#include <QFile>
#include <QRegularExpressionValidator>

namespace kivo {

namespace InternetPublishOptions {

// A box of digits; empty reads as 0 (the old form lost the whole profile on an empty box).
int boxValue(const QLineEdit *box) {
  // An empty or non-numeric text leaves ok false and gives 0. The validator set in the constructor
  // admits at most nine digits, so the largest entry, 999999999, still fits an int.
  bool ok = false;
  const int v = box->text().trimmed().toInt(&ok);
  return ok ? v : 0;
}

}  // namespace InternetPublishOptions

using InternetPublishOptions::boxValue;

// The editor opens on a blank profile with the options panel hidden; selectTitle shows the panel
// once a title has been loaded. The closing showProfile puts the cleared values into the controls,
// so they agree with m_ipo from the start.
TfInternetPublishOptions::TfInternetPublishOptions(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfInternetPublishOptions) {
  ui->setupUi(this);
  // The tab index is used unchanged as the index into m_ipo.Pictures, so tabs and slots must keep
  // the same order: "Agent Photo" is tab 5 and edits Pictures[5]. The tabs are added before
  // currentChanged is connected, so adding the first one does not run the slot handler.
  for (const char *tab : {"Picture 1", "Picture 2", "Picture 3", "Picture 4", "Picture 5", "Agent Photo"})
    ui->tcPics->addTab(QString::fromLatin1(tab));
  auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this);
  for (QLineEdit *box :
       {ui->eThumbWidth, ui->eThumbHeight, ui->eMaxThumbSize, ui->ePicWidth, ui->ePicHeight, ui->eMaxPicSize})
    box->setValidator(digits);
  // Numbered from 1, while CustomField counts from 0: the handler below subtracts 1, so the box
  // marked 2 writes CustomField[1].
  ui->cbCustomField1->setProperty("customField", 1);
  ui->cbCustomField2->setProperty("customField", 2);

  m_ipo.Clear();
  ui->pOptions->setVisible(false);
  refillTitles();
  // Filling the combo makes its first title current. With -1 nothing is chosen, and currentTitle()
  // returns "" until the user picks a title.
  ui->cbTitles->setCurrentIndex(-1);
  ui->cbTitles->installEventFilter(this);

  // activated comes from a choice by the user and not from setCurrentIndex, so refilling or
  // reselecting in code does not load a profile over the one being edited.
  connect(ui->cbTitles, &QComboBox::activated, this, [this](int index) { selectTitle(ui->cbTitles->itemText(index)); });
  connect(ui->btnNew, &QPushButton::clicked, this, &TfInternetPublishOptions::NewClick);
  connect(ui->btnDelete, &QPushButton::clicked, this, &TfInternetPublishOptions::DeleteClick);
  connect(ui->bbOK, &QPushButton::clicked, this, &TfInternetPublishOptions::OKClick);
  connect(ui->bbCancel, &QPushButton::clicked, this, &TfInternetPublishOptions::CancelClick);

  // Ties a text box to one string of m_ipo, which follows every keystroke. While showProfile fills
  // the boxes, m_showing stops the handlers from writing back.
  auto field = [this](QLineEdit *box, QString TKivoIPO::*member) {
    connect(box, &QLineEdit::textChanged, this, [this, member](const QString &text) {
      if (!m_showing)
        m_ipo.*member = text;
    });
  };
  field(ui->eHost, &TKivoIPO::Host);
  field(ui->eUserName, &TKivoIPO::UserName);
  field(ui->ePassword, &TKivoIPO::Password);
  field(ui->eDataFilename, &TKivoIPO::DataFile);
  field(ui->eSubDir, &TKivoIPO::Subdirectory);
  connect(ui->cbProfileName, &QComboBox::currentTextChanged, this, [this](const QString &text) {
    if (!m_showing)
      m_ipo.ProfileName = text;
    // Runs even while m_showing is set, because the GLOBE panel must follow a loaded name as well
    // as a typed one.
    updateGlobeCustom();
  });

  // The controls belong to the slot of the tab that was showing: store them before the new slot
  // is shown.
  connect(ui->tcPics, &QTabBar::currentChanged, this, [this](int index) {
    // A tab bar without a current tab reports -1, which cannot index Pictures.
    if (index < 0)
      return;
    storeSlot(m_slot);
    m_slot = index;
    showSlot(m_slot);
  });

  const std::pair<QRadioButton *, int> qualities[] = {
      {ui->rbFastest, kResampleFastest}, {ui->rbMedium, kResampleMedium}, {ui->rbBest, kResampleBest}};
  for (const auto &[button, value] : qualities) {
    const int v = value;
    // clicked answers the user and not setChecked, so showResample can check a button without
    // changing the stored algorithm.
    connect(button, &QRadioButton::clicked, this, [this, v] { m_ipo.ResampleAlgorithm = v; });
  }
  for (QComboBox *box : {ui->cbCustomField1, ui->cbCustomField2}) {
    connect(box, &QComboBox::activated, this,
            [this, box](int index) { m_ipo.CustomField[box->property("customField").toInt() - 1] = index; });
  }
  showProfile();
}

TfInternetPublishOptions::~TfInternetPublishOptions() = default;

QString TfInternetPublishOptions::currentTitle() const {
  return ui->cbTitles->currentIndex() < 0 ? QString() : ui->cbTitles->currentText();
}

// Refills the title list just before the combo handles the press, then passes the event on so the
// list still opens.
bool TfInternetPublishOptions::eventFilter(QObject *watched, QEvent *event) {
  // Opening the list shows the files as they are now (another workstation may have added one).
  if (watched == ui->cbTitles && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
    const QString keep = currentTitle();
    refillTitles();
    // The refill moved the current index, so the title is found again by its text. findText gives
    // -1 for a title no longer listed, which leaves none chosen.
    ui->cbTitles->setCurrentIndex(ui->cbTitles->findText(keep));
  }
  return QDialog::eventFilter(watched, event);
}

// Rebuilds the combo from the profile list; after an error it holds whatever titles were gathered.
// The current index is not kept, so callers that need their title must note it before the call and
// select it afterwards.
void TfInternetPublishOptions::refillTitles() {
  QStringList titles;
  try {
    GetListOfIPO(titles);
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()));
  }
  const QSignalBlocker block(ui->cbTitles);
  ui->cbTitles->clear();
  ui->cbTitles->addItems(titles);
}

void TfInternetPublishOptions::selectTitle(const QString &title) {
  try {
    // Cleared first, so that a value of the profile edited before cannot linger in a field the
    // load does not set.
    m_ipo.Clear();
    m_ipo.LoadProfile(title);
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()));
    return;
  }
  {
    const QSignalBlocker block(ui->cbTitles);
    ui->cbTitles->setCurrentIndex(ui->cbTitles->findText(title));
  }
  for (const QString &m : m_ipo.Messages)
    showMessage(m);
  showProfile();
  ui->pOptions->setVisible(true);
}

// Copies m_ipo into the controls, the reverse of the constructor's handlers. m_showing covers just
// the live text fields; the slot and quality controls have no handlers that react to being set
// from code.
void TfInternetPublishOptions::showProfile() {
  m_showing = true;
  ui->cbProfileName->setCurrentText(m_ipo.ProfileName);
  ui->eHost->setText(m_ipo.Host);
  ui->eUserName->setText(m_ipo.UserName);
  ui->ePassword->setText(m_ipo.Password);
  ui->eDataFilename->setText(m_ipo.DataFile);
  ui->eSubDir->setText(m_ipo.Subdirectory);
  ui->cbCustomField1->setCurrentIndex(m_ipo.CustomField[0]);
  ui->cbCustomField2->setCurrentIndex(m_ipo.CustomField[1]);
  m_showing = false;
  showSlot(m_slot);
  showResample();
  updateGlobeCustom();
}

// Shows one picture slot. These controls do not write to m_ipo as they change, so storeSlot must
// have saved the previous slot before this replaces its values.
void TfInternetPublishOptions::showSlot(int slot) {
  const TIPOPicture &p = m_ipo.Pictures[slot];
  ui->cbUseThumb->setChecked(p.UseThumb);
  ui->cbUsePic->setChecked(p.UsePic);
  ui->eThumbWidth->setText(QString::number(p.ThumbWidth));
  ui->eThumbHeight->setText(QString::number(p.ThumbHeight));
  ui->eMaxThumbSize->setText(QString::number(p.MaxThumbSize));
  ui->ePicWidth->setText(QString::number(p.PicWidth));
  ui->ePicHeight->setText(QString::number(p.PicHeight));
  ui->eMaxPicSize->setText(QString::number(p.MaxPicSize));
  QRadioButton *options[] = {ui->rbScaleIgnoreAspect, ui->rbScaleKeepAspect, ui->rbScaleDownOnly, ui->rbDontChange};
  // No option chosen (-1) shows no button checked: exclusivity is lifted while they are cleared.
  for (QRadioButton *b : options)
    b->setAutoExclusive(false);
  // The position in the array is the stored number: PicOptions 2 checks rbScaleDownOnly, and -1
  // matches no button.
  for (int i = 0; i < 4; ++i)
    options[i]->setChecked(i == p.PicOptions);
  for (QRadioButton *b : options)
    b->setAutoExclusive(true);
}

// Takes the slot's controls back into m_ipo. It has to run before another slot is shown and before
// a save, or the last edits to the slot are lost; the tab handler and OKClick do this.
void TfInternetPublishOptions::storeSlot(int slot) {
  TIPOPicture &p = m_ipo.Pictures[slot];
  p.UseThumb = ui->cbUseThumb->isChecked();
  p.UsePic = ui->cbUsePic->isChecked();
  p.ThumbWidth = boxValue(ui->eThumbWidth);
  p.ThumbHeight = boxValue(ui->eThumbHeight);
  p.MaxThumbSize = boxValue(ui->eMaxThumbSize);
  p.PicWidth = boxValue(ui->ePicWidth);
  p.PicHeight = boxValue(ui->ePicHeight);
  p.MaxPicSize = boxValue(ui->eMaxPicSize);
  const QRadioButton *options[] = {ui->rbScaleIgnoreAspect, ui->rbScaleKeepAspect, ui->rbScaleDownOnly,
                                   ui->rbDontChange};
  // Stays -1 when no button is checked. The buttons must stand in the same order as in showSlot,
  // or a choice would come back as a different one.
  p.PicOptions = -1;
  for (int i = 0; i < 4; ++i)
    if (options[i]->isChecked())
      p.PicOptions = i;
}

void TfInternetPublishOptions::showResample() {
  switch (m_ipo.ResampleAlgorithm) {
  case kResampleFastest: ui->rbFastest->setChecked(true); break;
  case kResampleMedium: ui->rbMedium->setChecked(true); break;
  case kResampleBest: ui->rbBest->setChecked(true); break;
  default:
    // The stored value stays as it is until the user picks a quality.
    showMessage(QStringLiteral("Unknow Quality, defaulting to best"));
    ui->rbBest->setChecked(true);
    break;
  }
}

void TfInternetPublishOptions::updateGlobeCustom() {
  ui->pGlobeCustom->setVisible(m_ipo.ProfileName == QLatin1String("GLOBE"));
}

// Asks for a title, writes a blank profile under it and then loads that file through selectTitle,
// so a new profile reaches the controls the same way as an existing one.
void TfInternetPublishOptions::NewClick() {
  try {
    QString title;
    if (!inputQuery(QStringLiteral("New Title"), QStringLiteral("Enter a Title for this section"), title))
      return;
    title = title.trimmed();
    if (!title.isEmpty() && !IsSafePublishName(title)) {
      showMessage(QStringLiteral("A title cannot hold any of the characters \" * / : < > ? \\ |"));
      return;
    }
    // An existing file is refused here because the save below would put blank values over its
    // profile.
    if (title.isEmpty() || QFile::exists(GetProfileFileName(title))) {
      showMessage(QStringLiteral("Blank or Already Exists"));
      return;
    }
    // Cleared only now: a New that ends without a title leaves the profile being edited whole.
    m_ipo.Clear();
    if (!m_ipo.SaveProfile(title)) {
      showMessage(QStringLiteral("The profile ") + title + QStringLiteral(" could not be saved."));
      return;
    }
    refillTitles();
    selectTitle(title);
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()));
  }
}

void TfInternetPublishOptions::DeleteClick() {
  try {
    const QString title = ShowInternetPublishTitles(this);
    if (title.isEmpty() || !confirm(QStringLiteral("Delete ") + title))
      return;
    const QString file = GetProfileFileName(title);
    if (!QFile::remove(file)) {
      showMessage(QStringLiteral("The profile ") + title + QStringLiteral(" could not be deleted."));
      return;
    }
    // Compared without regard to case, so "Main" and "MAIN" count as the same title. Both this and
    // keep are read before refillTitles, which changes the current title.
    const bool editing = title.compare(currentTitle(), Qt::CaseInsensitive) == 0;
    const QString keep = currentTitle();
    refillTitles();
    if (editing) {
      showMessage(QStringLiteral("You have deleted the title you are editing, this maybe a problem"));
      // The values stay in the editor; OK writes the file again under the same title.
      const QSignalBlocker block(ui->cbTitles);
      ui->cbTitles->addItem(keep);
      ui->cbTitles->setCurrentIndex(ui->cbTitles->count() - 1);
    } else {
      const QSignalBlocker block(ui->cbTitles);
      ui->cbTitles->setCurrentIndex(ui->cbTitles->findText(keep));
    }
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()));
  }
}

// Saves under the current title and closes. With no title, or when the question is answered with
// no, the dialog closes without writing; a failed save keeps it open with the values intact.
void TfInternetPublishOptions::OKClick() {
  try {
    // The visible slot is not yet in m_ipo, since otherwise slots are stored on a change of tab.
    storeSlot(m_slot);
    const QString title = currentTitle();
    if (!title.isEmpty() && confirm(QStringLiteral("Save to changes to ") + title)) {
      if (!m_ipo.SaveProfile(title)) {
        showMessage(QStringLiteral("The profile ") + title + QStringLiteral(" could not be saved."));
        return;
      }
    }
    accept();
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()));
  }
}

void TfInternetPublishOptions::CancelClick() {
  if (confirm(QStringLiteral("Cancel Changes")))
    reject();
}

void ShowInternetPublishingOptions(QWidget *parent) {
  TfInternetPublishOptions form(parent);
  form.exec();
}

}  // namespace kivo

#include "moc_InternetPublishOptions.cpp"
