// Pictures of a publishing run: the names a portal expects and the preparation of one picture
// (thumbnail and full picture) by the profile's picture settings.
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

// The ILS kinds of publishing profile.
bool IsIlsProfileKind(const QString &profileName);

// The name of picture n of `code` for the profile kind, without folder: "-" separates for the ILS
// kinds, "_" for the others; GLOBE's picture 1 has no number. The thumbnail adds "_s".
// R1234: GLOBE R1234.jpg, R1234_s.jpg, R1234_2.jpg; REALENZ R1234-3.jpg.
QString GetFilename(const QString &profileName, const QString &code, int n, bool thumbnail);

// One slot of the profile's picture settings.
struct PublishPictureSlot {
  bool useThumb = false;
  int thumbWidth = 0;
  int thumbHeight = 0;
  qint64 maxThumbSize = 0;
  bool usePic = false;
  int picOptions = 0;  // 3: "Don't Change"
  int picWidth = 0;
  int picHeight = 0;
  qint64 maxPicSize = 0;
};

struct PublishPictureJob {
  QString profileName;
  QString code;             // listing reference, or the agent's code
  int number = 1;           // picture number (GLOBE: 6 is the agent's own picture 1)
  QString folder;           // where the prepared files go
  QString picturesRoot;     // where the source pictures are (empty: the settings' pictures root)
  PublishPictureSlot slot;  // the caller picks slot 1 for the ILS kinds, slot n otherwise
};

// Prepares one picture: the thumbnail when the slot asks for it, then the picture itself. The
// source is the existing ".bmp" or ".jpg" of the code; none: nothing is written. "Don't Change"
// copies a JPEG as it is and writes a BMP as a JPEG of the same size (a ".jpg" name holds JPEG
// data). Returns the files written. Conversion errors raise the picture errors of IProcessing.
QStringList NewProcessImage(const PublishPictureJob &job);

}  // namespace kivo
