// "Add On Images": see ImageCombiner.h; the drag and save rules are in common/ImageCombinerRules.
#include "listings/ImageCombiner.h"

#include "ui_ImageCombiner.h"

#include "common/Dialogs.h"
#include "data/listings/ImageCombinerRules.h"
#include "imaging/IProcessing.h"
#include "listings/BorderImage.h"

#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetrics>
#include <QPainter>

namespace kivo {

// Lays pictures and lines of text over a photo as movable widgets and saves them merged into the
// photo's file. Each overlay exists in three places that must be kept in step: as a child widget
// of the scroll area, as a row in the list and as a pointer in m_addOrder. Adding and deleting
// touch all three. Overlay positions are photo pixels, because the photo is shown unscaled at the
// scroll area's origin.
QPointer<TfImageCombiner> fImageCombiner;

namespace ImageCombiner {

// The item data under this role ties a list row to its overlay widget. It is stored as QObject*
// and must be read back as that same type.
constexpr int kOverlayRole = Qt::UserRole + 1;

}  // namespace ImageCombiner

TfImageCombiner::TfImageCombiner(QWidget *parent) : QDialog(parent), ui(new Ui::TfImageCombiner) {
  ui->setupUi(this);
  // Text starts in the dialog's own font until the user picks another.
  m_font = font();
  connect(ui->bbNew, &QPushButton::clicked, this, [this] { guarded([this] { newPicture(); }); });
  connect(ui->bbAddText, &QPushButton::clicked, this, [this] { guarded([this] { addText(); }); });
  connect(ui->bbDelete, &QPushButton::clicked, this, [this] { deleteSelected(); });
  connect(ui->bbSendToBack, &QPushButton::clicked, this, [this] { sendToBack(); });
  connect(ui->bbBringToFront, &QPushButton::clicked, this, [this] { bringToFront(); });
  connect(ui->bbSave, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->bbSelectFont, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_font, this);
    if (ok)
      m_font = chosen;
  });
  connect(ui->eText, &QLineEdit::textChanged, this, [this] { updateButtons(); });
  connect(ui->lbPictures, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
  updateButtons();
}

TfImageCombiner::~TfImageCombiner() = default;

void TfImageCombiner::guarded(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok, windowTitle());
  }
}

// The name is kept because save writes back to it. A failed load leaves an empty photo, with Save
// disabled, and returns false.
bool TfImageCombiner::LoadPhoto(const QString &fileName) {
  m_fileName = fileName;
  try {
    m_photo = LoadPicture(fileName);
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok, windowTitle());
    m_photo = QImage();
  }
  ui->Image1->setPixmap(QPixmap::fromImage(m_photo));
  ui->Image1->setGeometry(QRect(QPoint(0, 0), m_photo.size()));
  // An empty photo has size 0 x 0; the contents are then still kept at 1 x 1.
  ui->ScrollContents->resize(m_photo.size().expandedTo(QSize(1, 1)));
  ui->bbSave->setEnabled(!m_photo.isNull());
  return !m_photo.isNull();
}

TBorderImage *TfImageCombiner::AddOverlay(const QImage &picture, const QString &name) {
  auto *overlay = new TBorderImage(picture, ui->ScrollContents);
  overlay->setObjectName(QStringLiteral("Overlay%1").arg(m_addOrder.size() + 1));
  overlay->move(0, 0);
  // A child added to a window already on screen stays hidden until it is shown explicitly.
  overlay->show();
  overlay->raise();
  connect(overlay, &TBorderImage::pressed, this, [this](TBorderImage *o) { selectOverlay(o); });
  connect(overlay, &TBorderImage::dragged, this, [this](TBorderImage *o) { showBounds(o); });
  m_addOrder.push_back(overlay);
  auto *item = new QListWidgetItem(name);
  item->setData(ImageCombiner::kOverlayRole, QVariant::fromValue<QObject *>(overlay));
  // Row 0 stands for the front, matching the raise above.
  ui->lbPictures->insertItem(0, item);
  updateButtons();
  return overlay;
}

void TfImageCombiner::newPicture() {
  QString file = PicturesRoot() + QStringLiteral("metafiles/");
  if (!openFileName(QStringLiteral("Open"), QStringLiteral("Pictures (*.jpg *.jpeg *.bmp *.png *.gif)"), file))
    return;
  const QImage picture = LoadPicture(file);  // a failure is said by `guarded` and adds nothing
  AddOverlay(picture, QFileInfo(file).fileName());
}

void TfImageCombiner::addText() {
  const QString text = ui->eText->text();
  if (text.isEmpty())
    return;
  // Measured with the same font that draws below, so the picture fits the text; neither side is
  // less than one pixel.
  const QSize size = QFontMetrics(m_font).size(Qt::TextSingleLine, text).expandedTo(QSize(1, 1));
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared first; the photo then shows between the
  // letters.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setFont(m_font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop, text);
  painter.end();
  AddOverlay(picture, QStringLiteral("text"));
}

// Null when no row is selected, which the callers take as nothing to do.
TBorderImage *TfImageCombiner::selectedOverlay() const {
  const QListWidgetItem *item = ui->lbPictures->currentItem();
  return item ? qobject_cast<TBorderImage *>(item->data(ImageCombiner::kOverlayRole).value<QObject *>()) : nullptr;
}

// Pressing an overlay selects its row, found by comparing pointers since rows move about. The row
// change in turn enables the buttons.
void TfImageCombiner::selectOverlay(TBorderImage *overlay) {
  for (int row = 0; row < ui->lbPictures->count(); ++row) {
    if (ui->lbPictures->item(row)->data(ImageCombiner::kOverlayRole).value<QObject *>() == overlay) {
      ui->lbPictures->setCurrentRow(row);
      return;
    }
  }
}

void TfImageCombiner::deleteSelected() {
  TBorderImage *overlay = selectedOverlay();
  if (!overlay)
    return;
  // takeItem hands over ownership, so the item is deleted here. The row and the pointer in
  // m_addOrder both go before the widget, so neither is left pointing at a deleted overlay.
  delete ui->lbPictures->takeItem(ui->lbPictures->currentRow());
  std::erase(m_addOrder, overlay);
  delete overlay;
  updateButtons();
}

void TfImageCombiner::sendToBack() {
  TBorderImage *overlay = selectedOverlay();
  if (!overlay)
    return;
  overlay->lower();
  // Lowering the overlay puts it beneath the photo as well, so the photo is lowered again to stay
  // behind everything.
  ui->Image1->lower();
  // The row moves to the end to match: from C, B, A, sending B back gives C, A, B. Taking the item
  // out loses its selection, so it is selected again.
  QListWidgetItem *item = ui->lbPictures->takeItem(ui->lbPictures->currentRow());
  ui->lbPictures->addItem(item);
  ui->lbPictures->setCurrentItem(item);
}

void TfImageCombiner::bringToFront() {
  TBorderImage *overlay = selectedOverlay();
  if (!overlay)
    return;
  overlay->raise();
  // The reverse of sendToBack: from C, B, A, bringing A forward gives A, C, B.
  QListWidgetItem *item = ui->lbPictures->takeItem(ui->lbPictures->currentRow());
  ui->lbPictures->insertItem(0, item);
  ui->lbPictures->setCurrentItem(item);
}

void TfImageCombiner::save() {
  if (m_photo.isNull())
    return;
  if (!confirm(CombineSaveQuestion(IsJpg(m_fileName)), windowTitle()))
    return;
  std::vector<CombineOverlay> layers;
  // Positions are read from the widgets at this moment, so drags need no record of their own.
  for (const TBorderImage *overlay : m_addOrder)
    layers.push_back({overlay->picture(), overlay->geometry()});
  // Writes over the file the photo was loaded from. If this throws, accept is not reached and the
  // window stays open with its overlays.
  SaveCombinedPicture(CombineOverlays(m_photo, layers), m_fileName);
  accept();
}

void TfImageCombiner::showBounds(TBorderImage *overlay) {
  ui->StatusBar1->showMessage(DragStatusText(overlay->geometry()));
}

void TfImageCombiner::updateButtons() {
  const bool selected = ui->lbPictures->currentItem() != nullptr;
  for (QPushButton *button : {ui->bbDelete, ui->bbSendToBack, ui->bbBringToFront})
    button->setEnabled(selected);
  ui->bbAddText->setEnabled(!ui->eText->text().isEmpty());
}

void ShowImageCombiner(const QString &fileName) {
  auto *form = new TfImageCombiner;
  // A QPointer, so it becomes null by itself when the form is deleted below.
  fImageCombiner = form;
  form->LoadPhoto(fileName);
  form->setWindowState(form->windowState() | Qt::WindowMaximized);
  form->exec();
  delete form;
}

}  // namespace kivo

#include "moc_ImageCombiner.cpp"
