// The picture controls: TDBPic shows the photo its field names, tdbvImage is a yes/no indicator.
#pragma once

#include "ui/DataBindings.h"

#include <QDateTime>
#include <QFrame>
#include <QImage>
#include <QSize>
#include <QString>

namespace kivo {

// Shows the picture file named by its text (the picture-name field of the current record):
// the first of <PicDir><name>.bmp, .jpg and .ThumbNail that exists, fitted into the control.
// Bound to a field (bindField(pic, &source, "Ref"), or SetDataField) it follows the source:
// scrolling, cancel, a field set by code and a closed or disabled source (no picture) show at
// once; a caller without a dataset sets the name directly with setText.
// The name is the trimmed text; a name that is no plain file name shows no picture and says why
// in the hint. The decoded picture is kept until the file, its time or size, or the decode scale
// changes, so painting never decodes again; large JPEGs are decoded at 1/2, 1/4 or 1/8 when the
// control is much narrower than the photo.
class TDBPic : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString PicDir READ PicDir WRITE SetPicDir)
  Q_PROPERTY(bool MaintainAspect READ MaintainAspect WRITE SetMaintainAspect)
public:
  explicit TDBPic(QWidget *parent = nullptr);
  ~TDBPic() override;

  // The field's display text (the picture name, untrimmed as stored).
  QString text() const { return m_text; }
  void setText(const QString &text);

  // The field the picture name comes from (see bindField); nullptr / empty when unbound.
  // Binding replaces any earlier binding; a null source unbinds (the text stays as it was).
  void SetDataField(DataSource *source, const QString &fieldName);
  DataSource *dataSource() const;
  QString DataField() const;

  // The pictures folder, "c:\pics1" by default; stored as given, used with a trailing "/".
  QString PicDir() const { return m_picDir; }
  void SetPicDir(const QString &folder);
  bool MaintainAspect() const { return m_maintainAspect; }
  void SetMaintainAspect(bool on);

  // The file found at the last paint (empty when none) and whether it is a ".jpg" file.
  QString FileName() const { return m_fileName; }
  bool IsJpeg() const { return m_isJpeg; }
  // The full size of the shown picture as "w x h" ("0 x 0" when none).
  QString SizeText() const { return m_sizeText; }

  // The picture file of the current text; a descendant may search another folder first.
  virtual QString GetPictureFileName();
  QString FindPictureFile(const QString &folder);
  // <PicDir><trimmed text>.jpg when PicDir exists as a folder and the name is usable; else empty.
  QString GetPasteFileName() const;

  // Puts the shown file on the clipboard as a picture; false when there is none. Load errors
  // raise EImageError.
  bool CopyToClipboard();
  // The clipboard holds a picture, or file names of which the first ends in ".jpg".
  static bool CanPaste();
  // Saves the clipboard's picture (or the first JPEG file named on it) as this record's
  // ".jpg", scaled to fit width x height when both are above 0 and the picture is larger; a
  // refused name or a missing folder is reported through the dialogs service (false). Decode
  // and save errors raise EImageError.
  bool PasteFromClipboard(int maxWidth, int maxHeight);

  // How often a picture file was decoded (the cache's misses).
  int decodeCount() const { return m_decodes; }
  // The size the picture was decoded at (smaller than SizeText for a JPEG decoded at a fraction).
  QSize decodedSize() const { return m_image.size(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void DrawNoPicture(class QPainter &painter);
  void loadIfChanged();
  QString effectiveDir() const;

  QString m_text;
  QString m_picDir;
  bool m_maintainAspect = false;
  QString m_fileName;
  bool m_isJpeg = false;
  QString m_sizeText = QStringLiteral("0 x 0");
  QString m_nameProblem;

  // The decoded picture and what it was decoded from.
  QImage m_image;
  QString m_loadedFile;
  QDateTime m_loadedTime;
  qint64 m_loadedSize = -1;
  int m_loadedScale = 0;
  bool m_loadedJpeg = false;
  QSize m_fullSize;
  QString m_loadError;
  int m_decodes = 0;
};

// Shows a field's value as the picture name of a TDBPic; the control never changes the field.
class PictureNameBinding : public FieldBinding {
  Q_OBJECT
public:
  PictureNameBinding(TDBPic *pic, DataSource *source, const QString &fieldName);

protected:
  void showValue(const std::optional<db::Field> &field) override;
  void writeValue(db::Field &) override {}
  void showReadOnly(bool) override {}

private:
  TDBPic *m_pic;
};

// A data-aware yes/no indicator: blue when its value is true, its own colour otherwise.
class tdbvImage : public QFrame {
  Q_OBJECT
public:
  explicit tdbvImage(QWidget *parent = nullptr);
  // The field's value: true for a logical true or a text "Y"/"T"/"TRUE"/"YES"/"1" (any case).
  void setValue(const QVariant &value);
  bool isSet() const { return m_set; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool m_set = false;
};

// Shows a field's value on a tdbvImage (blank, unset, without a current record).
class IndicatorBinding : public FieldBinding {
  Q_OBJECT
public:
  IndicatorBinding(tdbvImage *indicator, DataSource *source, const QString &fieldName);

protected:
  void showValue(const std::optional<db::Field> &field) override;
  void writeValue(db::Field &) override {}
  void showReadOnly(bool) override {}

private:
  tdbvImage *m_indicator;
};

}  // namespace kivo
