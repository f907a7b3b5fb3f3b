// The picture controls: TDBPic shows the photo its field names, tdbvImage is a yes/no indicator.
#include "ui/DBPic.h"

#include "common/Dialogs.h"
#include "common/ExplorerClipboard.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/Field.h"
#include "imaging/IProcessing.h"
#include "imaging/Resample.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

namespace kivo {

namespace {

// Draws a photo whose file name comes from a bound field, and a coloured box for a yes/no value.
// The bindings push field values into setText and setValue, which ask for a repaint when something
// changed. The photo's paintEvent then finds the file, has loadIfChanged decode it when needed,
// draws it and sets the tooltip. The file name and size text therefore describe the last paint,
// and CopyToClipboard works from that file name. Pasting builds its own target from the text and
// the folder, writes a JPEG there and leaves showing it to the next paint.
QString folderOf(const QString &setting) {
  const QString folder = AsFolder(setting);
  return IsUnsetFolder(folder) ? QString() : folder;
}

}  // namespace

TDBPic::TDBPic(QWidget *parent) : QFrame(parent), m_picDir(QStringLiteral("c:\\pics1")) {
  // Qt does not erase the background of an opaque widget, so paintEvent has to cover the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

TDBPic::~TDBPic() = default;

void TDBPic::setText(const QString &text) {
  if (text == m_text)
    return;
  m_text = text;
  update();
}

void TDBPic::SetDataField(DataSource *source, const QString &fieldName) {
  if (!source) {
    delete bindingOf(this);
    return;
  }
  bindField(this, source, fieldName);
}

DataSource *TDBPic::dataSource() const {
  const FieldBinding *binding = bindingOf(this);
  return binding ? binding->dataSource() : nullptr;
}

QString TDBPic::DataField() const {
  const FieldBinding *binding = bindingOf(this);
  return binding ? binding->fieldName() : QString();
}

void TDBPic::SetPicDir(const QString &folder) {
  m_picDir = folder;
  update();
}

void TDBPic::SetMaintainAspect(bool on) {
  m_maintainAspect = on;
  // Keeping the aspect leaves margins the parent shows through; stretching covers everything.
  setAttribute(Qt::WA_OpaquePaintEvent, !on);
  update();
}

// An empty setting falls back to the built-in folder for showing; GetPasteFileName uses m_picDir
// as it is.
QString TDBPic::effectiveDir() const { return folderOf(m_picDir.isEmpty() ? QStringLiteral("C:\\Pics1\\") : m_picDir); }

QString TDBPic::GetPictureFileName() {
  const QString dir = effectiveDir();
  return dir.isEmpty() ? QString() : FindPictureFile(dir);
}

// Tries .bmp, .jpg and .ThumbNail in that order and takes the first match: with both 17.bmp and
// 17.jpg present, the bitmap is shown. A refused name is never searched for, and its problem text
// is kept for the tooltip. m_isJpeg is set here but not cleared, so paintEvent resets it before
// each lookup.
QString TDBPic::FindPictureFile(const QString &folder) {
  const QString name = m_text.trimmed();
  m_nameProblem = PictureNameProblem(name);
  if (name.isEmpty() || !m_nameProblem.isEmpty())
    return QString();
  const QString bmp = FindEntryNoCase(folder, name + QStringLiteral(".bmp"), false);
  if (!bmp.isEmpty())
    return bmp;
  const QString jpg = FindEntryNoCase(folder, name + QStringLiteral(".jpg"), false);
  if (!jpg.isEmpty()) {
    m_isJpeg = true;
    return jpg;
  }
  return FindEntryNoCase(folder, name + QStringLiteral(".ThumbNail"), false);
}

QString TDBPic::GetPasteFileName() const {
  const QString dir = folderOf(m_picDir);
  const QString name = m_text.trimmed();
  // The folder must exist already, as nothing here creates it. The empty result tells
  // PasteFromClipboard not to save.
  if (dir.isEmpty() || !QFileInfo(dir).isDir() || name.isEmpty() || !IsSafePictureName(name))
    return QString();
  return dir + name + QStringLiteral(".jpg");
}

// Runs on every paint that has a file, so it decodes again only when the path, modified time or
// size differs, or when a JPEG needs another scale for the present width. A photo 1600 pixels wide
// in a control 400 wide gives the ratio 4.0; a width of zero counts as 1 to avoid dividing by
// zero.
void TDBPic::loadIfChanged() {
  const QFileInfo info(m_fileName);
  const QDateTime modified = info.lastModified();
  const qint64 size = info.size();
  if (m_fileName == m_loadedFile && modified == m_loadedTime && size == m_loadedSize) {
    if (!m_loadError.isEmpty())
      return;  // the same broken file: its error stays on show without reading it again
    // Only the control's width can have changed, and with it the decode scale of a JPEG.
    if (!m_loadedJpeg || JpegScaleForRatio(double(m_fullSize.width()) / std::max(1, width())) == m_loadedScale)
      return;
  }
  // Recorded before the read, so a failed read is remembered too and is not tried again until the
  // file changes.
  m_loadedFile = m_fileName;
  m_loadedTime = modified;
  m_loadedSize = size;
  m_loadError.clear();
  m_image = QImage();
  m_fullSize = QSize();
  ++m_decodes;
  try {
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
      throw EImageError(QStringLiteral("Cannot read %1: %2").arg(m_fileName, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // JPEG data (a ".jpg", or a ".ThumbNail" holding one) is decoded at the scale the width needs.
    m_loadedJpeg = ReadJpegSize(bytes, m_fullSize);
    if (m_loadedJpeg) {
      // m_fullSize keeps the size from the JPEG data while m_image may be smaller, which is why
      // the size text is built from m_fullSize.
      m_loadedScale = JpegScaleForRatio(double(m_fullSize.width()) / std::max(1, width()));
      m_image = DecodeJpeg(bytes, m_loadedScale);
    } else {
      m_loadedScale = 1;
      if (!LoadImageData(m_image, bytes))
        throw EImageError(QStringLiteral("%1 is not a picture that can be read.").arg(m_fileName).toStdString());
      m_fullSize = m_image.size();
    }
  } catch (const std::exception &e) {
    // Dropping whatever was decoded makes a null image the sign of failure that paintEvent tests.
    m_image = QImage();
    m_loadError = QString::fromUtf8(e.what());
  }
}

void TDBPic::DrawNoPicture(QPainter &painter) {
  const QRect r = rect();
  painter.fillRect(r, palette().button());
  painter.setPen(palette().color(QPalette::WindowText));
  // A one-pixel pen draws one pixel beyond the given width and height, so the frame is shrunk to
  // keep its right and bottom edges inside the control.
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  painter.drawLine(r.topLeft(), r.bottomRight());
  painter.drawLine(r.bottomLeft(), r.topRight());
}

void TDBPic::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  m_isJpeg = false;
  // Looked up afresh at each paint, so a file added to or removed from the folder is noticed at
  // the next repaint.
  m_fileName = GetPictureFileName();
  if (m_fileName.isEmpty()) {
    m_sizeText = QStringLiteral("0 x 0");
    DrawNoPicture(painter);
    setToolTip(m_nameProblem.isEmpty() ? QStringLiteral("Right Click on Photo for Operations") : m_nameProblem);
    return;
  }
  loadIfChanged();
  if (m_image.isNull()) {
    m_sizeText = QStringLiteral("0 x 0");
    painter.fillRect(rect(), palette().window());
    painter.setPen(Qt::red);
    painter.drawText(QPoint(5, 5 + painter.fontMetrics().ascent()), QStringLiteral("ERROR READING FILE"));
    painter.drawText(QPoint(5, 25 + painter.fontMetrics().ascent()), m_fileName);
    painter.drawText(QPoint(5, 45 + painter.fontMetrics().ascent()), m_loadError);
  } else {
    m_sizeText = QStringLiteral("%1 x %2").arg(m_fullSize.width()).arg(m_fullSize.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int cw = width(), ch = height();
    if (m_maintainAspect && m_image.height() > 0) {
      const double r = double(m_image.width()) / m_image.height();
      // Fits the width first and falls back to the height when that would be too tall. An 800 by
      // 600 image in a 200 by 200 control becomes 200 by 150, placed 25 down; in a 200 by 100
      // control it becomes 133 by 100, placed 33 across.
      int dw = cw, dh = int(std::nearbyint(cw / r));
      if (ch < cw / r) {
        dw = int(std::nearbyint(ch * r));
        dh = ch;
      }
      // The margins beside a photo are plain: the empty-slot cross belongs to a slot with no photo.
      painter.fillRect(rect(), palette().window());
      painter.drawImage(QRect((cw - dw) / 2, (ch - dh) / 2, dw, dh), m_image);
    } else {
      painter.drawImage(rect(), m_image);
    }
  }
  QString hint = m_fileName + u'\n' + m_sizeText;
  const QFileInfo info(m_fileName);
  if (info.exists())
    hint += u'\n' + FormatFileSize(info.size()) + u'\n' +
            info.lastModified().toString(QStringLiteral("dd/MM/yyyy h:mm:ssap"));
  setToolTip(hint);
}

bool TDBPic::CopyToClipboard() {
  if (m_fileName.isEmpty())
    return false;
  // Read again from the file because m_image may be a reduced decode. Errors from loading pass on
  // to the caller.
  const QImage picture = LoadPicture(m_fileName);
  QGuiApplication::clipboard()->setImage(picture);
  return true;
}

// Looks at the clipboard alone: PasteFromClipboard can still refuse because of the name or the
// folder.
bool TDBPic::CanPaste() {
  const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
  if (mime && mime->hasImage())
    return true;
  const QString first = GetExplorerFileNameFromClipboard();
  return IsJpg(first);
}

bool TDBPic::PasteFromClipboard(int maxWidth, int maxHeight) {
  // The destructor asks for the repaint on every way out, exceptions included.
  struct Repaint {
    TDBPic *pic;
    ~Repaint() { pic->update(); }
  } repaint{this};
  const QString problem = PictureNameProblem(m_text.trimmed());
  if (!problem.isEmpty()) {
    showMessage(problem);
    return false;
  }
  QImage picture;
  const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
  // Image data wins over a copied file when the clipboard offers both.
  if (mime && mime->hasImage()) {
    picture = QGuiApplication::clipboard()->image();
  } else {
    const QString file = GetExplorerFileNameFromClipboard();
    if (file.isEmpty() || !QFileInfo(file).isFile())
      return false;
    picture = DecodeJpegFile(file);
  }
  if (picture.isNull())
    return false;
  const QString target = GetPasteFileName();
  if (target.isEmpty()) {
    showMessage(QStringLiteral("The picture cannot be saved: the pictures folder %1 does not exist.").arg(m_picDir));
    return false;
  }
  // Both limits must be above zero, else the picture keeps its size. One side over is enough: with
  // limits of 800 by 600, a 640 by 700 picture is scaled.
  if (maxWidth > 0 && maxHeight > 0 && (picture.width() > maxWidth || picture.height() > maxHeight))
    picture = ScaleBitmapXY(picture, maxWidth, maxHeight, rfLanczos3, fmFitShrinkOnly);
  SavePicture(picture, target, SetJPGOpts());
  return true;
}

PictureNameBinding::PictureNameBinding(TDBPic *pic, DataSource *source, const QString &fieldName)
    : FieldBinding(pic, source, fieldName), m_pic(pic) {
  // Called here and not left to the base constructor, during which a virtual call would not yet
  // reach this class's showValue.
  refresh();
}

void PictureNameBinding::showValue(const std::optional<db::Field> &field) {
  // The same name on the next record keeps the decoded picture: setText ignores an equal text.
  m_pic->setText(field ? field->asString() : QString());
}

IndicatorBinding::IndicatorBinding(tdbvImage *indicator, DataSource *source, const QString &fieldName)
    : FieldBinding(indicator, source, fieldName), m_indicator(indicator) {
  refresh();
}

void IndicatorBinding::showValue(const std::optional<db::Field> &field) {
  // No field and a null field both give an invalid value, which setValue shows as off.
  if (!field || field->isNull())
    m_indicator->setValue(QVariant());
  else if (field->type() == db::FieldType::Logical)
    m_indicator->setValue(QVariant(field->asBoolean()));
  else
    m_indicator->setValue(field->asString());
}

tdbvImage::tdbvImage(QWidget *parent) : QFrame(parent) {}

// Text is compared trimmed and in any case, so " yes " turns the indicator on; a number is
// compared as text, so 1 is on and 2 is off.
void tdbvImage::setValue(const QVariant &value) {
  bool set = false;
  if (value.metaType().id() == QMetaType::Bool) {
    set = value.toBool();
  } else if (value.isValid() && !value.isNull()) {
    const QString t = value.toString().trimmed().toUpper();
    set = t == QLatin1String("Y") || t == QLatin1String("T") || t == QLatin1String("TRUE") ||
          t == QLatin1String("YES") || t == QLatin1String("1");
  }
  if (set != m_set) {
    m_set = set;
    update();
  }
}

void tdbvImage::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // When off, the box takes the widget's own background colour and so shows no mark.
  painter.fillRect(rect(), m_set ? QColor(Qt::blue) : palette().color(backgroundRole()));
}

}  // namespace kivo

#include "moc_DBPic.cpp"
