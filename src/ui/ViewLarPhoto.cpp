// The large-photo viewer: one picture file in a big window, fitted or at its natural size.
#include "ui/ViewLarPhoto.h"

#include "ui_ViewLarPhoto.h"

#include "common/Dialogs.h"
#include "imaging/IProcessing.h"
#include "ui/UsefulUi.h"

#include <QFileInfo>
#include <QPixmap>
#include <QScreen>

#include <cmath>

namespace kivo {

// Loads a picture file into a reused modal window and sizes it either to the scroll box or to its
// own pixels. ShowLargePhoto loads first and opens the dialog only on success. LoadPhoto keeps the
// decoded image, so LayoutPhoto can place it again after a mode switch, show or resize without
// rereading the file.
QPointer<TViewLargePhoto> ViewLargePhoto;

TViewLargePhoto::TViewLargePhoto(QWidget *parent) : TStdForm(parent), m_ui(std::make_unique<Ui::TViewLargePhoto>()) {
  m_ui->setupUi(this);
  FormCreate();
  connect(m_ui->Button2, &QPushButton::clicked, this, [this] { SetStretch(!m_stretch); });
  connect(m_ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
}

TViewLargePhoto::~TViewLargePhoto() { FormDestroy(); }

bool TViewLargePhoto::LoadPhoto(const QString &fileName) {
  m_ui->LFName->setText(fileName);
  if (!QFileInfo(fileName).isFile())
    return false;
  m_picture = LoadPicture(fileName);
  m_ui->Photo->setPixmap(QPixmap::fromImage(m_picture));
  m_ui->PictureResolution->setText(QStringLiteral("%1 x %2").arg(m_picture.width()).arg(m_picture.height()));
  LayoutPhoto();
  return true;
}

void TViewLargePhoto::SetStretch(bool on) {
  m_stretch = on;
  LayoutPhoto();
}

void TViewLargePhoto::LayoutPhoto() {
  // Show and resize events can arrive before a picture is loaded; the height check also guards the
  // division below.
  if (m_picture.isNull() || m_picture.height() == 0)
    return;
  if (!m_stretch) {
    m_ui->Photo->setGeometry(0, 0, m_picture.width(), m_picture.height());
    return;
  }
  const QSize client = m_ui->ScrollBox1->viewport()->size();
  const double r = double(m_picture.width()) / m_picture.height();
  const int cw = client.width(), ch = client.height();
  // The width limits if the height it needs fits: a 4000 x 3000 picture (r = 1.333) in a 1200 x
  // 1000 viewport needs 900, giving 1200 x 900. In 1200 x 600 the height limits, giving 800 x 600.
  if (ch >= cw / r)
    m_ui->Photo->setGeometry(0, 0, cw, int(std::nearbyint(cw / r)));
  else
    m_ui->Photo->setGeometry(0, 0, int(std::nearbyint(ch * r)), ch);
}

void TViewLargePhoto::showEvent(QShowEvent *event) {
  TStdForm::showEvent(event);
  // The viewport may get its final size only on showing, so the layout done while loading is
  // repeated.
  LayoutPhoto();
}

void TViewLargePhoto::resizeEvent(QResizeEvent *event) {
  TStdForm::resizeEvent(event);
  LayoutPhoto();
}

void ShowLargePhoto(const QString &fileName, Qt::WindowState state) {
  TViewLargePhoto *form = CheckAndCreateForm(ViewLargePhoto);
  form->setWindowState(state);
  try {
    if (!form->LoadPhoto(fileName))
      return;
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()));
    return;
  }
  form->exec();
}

}  // namespace kivo

#include "moc_ViewLarPhoto.cpp"
