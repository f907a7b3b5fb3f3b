/*
 * Prepares one picture of a listing or agent for a portal: NewProcessImage finds the source file,
 * builds the target names with GetFilename, and writes a thumbnail, a full picture or both as the
 * slot asks. The profile name, compared without regard to case, decides the naming and GLOBE's
 * agent slot. Nothing is kept between calls, so the job must carry everything but the default
 * pictures root.
 */
#include "data/publishing/PublishPictures.h"

#include "imaging/IProcessing.h"

#include <QDir>
#include <QFile>

namespace kivo {

bool IsIlsProfileKind(const QString &profileName) {
  return profileName.compare(QLatin1String("REALENZ"), Qt::CaseInsensitive) == 0 ||
         profileName.compare(QLatin1String("NALVO"), Qt::CaseInsensitive) == 0;
}

QString GetFilename(const QString &profileName, const QString &code, int n, bool thumbnail) {
  const bool globe = profileName.compare(QLatin1String("GLOBE"), Qt::CaseInsensitive) == 0;
  const QString separator = IsIlsProfileKind(profileName) ? QStringLiteral("-") : QStringLiteral("_");
  QString name = code;
  // Code JS with n = 1 gives JS.jpg for GLOBE but JS_1.jpg for TRADEME.
  if (!(globe && n == 1))
    name += separator + QString::number(n);
  if (thumbnail)
    name += QStringLiteral("_s");
  return name + QStringLiteral(".jpg");
}

QStringList NewProcessImage(const PublishPictureJob &job) {
  QStringList written;
  // The code becomes part of a path below, so an unusable one ends the job before any file is
  // looked up or written.
  if (!IsSafePictureName(job.code) || job.code.isEmpty())
    return written;
  const bool globe = job.profileName.compare(QLatin1String("GLOBE"), Qt::CaseInsensitive) == 0;
  // GLOBE's slot 6 is the agent's photo: the agent's own picture 1, named as picture 1.
  const int number = globe && job.number == 6 ? 1 : job.number;
  const QString source = job.picturesRoot.isEmpty() ? CheckForPic(job.code, number, npNone)
                                                    : CheckForPicIn(job.code, job.picturesRoot, number, npNone);
  if (source.isEmpty())
    return written;
  const QString folder = job.folder.endsWith(QChar('/')) ? job.folder : job.folder + QChar('/');
  const PublishPictureSlot &slot = job.slot;
  if (slot.useThumb) {
    const QString thumb = folder + GetFilename(job.profileName, job.code, number, true);
    ConvJPGSpeicial(source, thumb, slot.thumbWidth, slot.thumbHeight, 5, fmFitShrinkOnly, slot.maxThumbSize);
    written << thumb;
  }
  if (slot.usePic) {
    const QString target = folder + GetFilename(job.profileName, job.code, number, false);
    if (slot.picOptions == 3) {
      if (IsBmp(source)) {
        // Unchanged size, but JPEG data: the portal opens ".jpg" files as JPEG.
        SavePicture(LoadPicture(source), target, SetJPGOpts());
      } else {
        // QFile::copy refuses to overwrite, so a target left by an earlier run has to go first.
        QFile::remove(target);
        if (!QFile::copy(source, target))
          throw EImageError(QStringLiteral("Could not copy %1 to %2").arg(source, target).toStdString());
      }
    } else {
      ConvJPGSpeicial(source, target, slot.picWidth, slot.picHeight, 5, fmFitShrinkOnly, slot.maxPicSize);
    }
    written << target;
  }
  return written;
}

}  // namespace kivo
