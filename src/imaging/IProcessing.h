// Picture files: the naming rule of every record's photos, picture kinds, BMP/JPEG conversion,
// scaling with a filter kernel, padding to an aspect ratio, JPEG under a byte limit, thumbnails.
//
// The naming rule: a record's photos are named by its picture name (a listing's reference, a
// sale's or property's picture field, "nopic" for the placeholder). Picture 1 is
// <root><name>.bmp or <root><name>.jpg, picture n from 2 to 19 the same in <root>Pic<n>/; when
// both files exist the ".bmp" one is the picture. Folder and file names are found without regard
// to case ("Pic2", "PIC2" and "pic2" are one folder), as the Windows copies that wrote them saw
// them.
//
// Picture names come from data, so before one touches the disk it must be a plain file name: no
// folder separator, no "..", not a lone ".", no control character (PictureNameProblem). A refused name finds no
// picture and creates nothing.
#pragma once

#include "common/Useful.h"  // FindEntryNoCase
#include "imaging/JpegCodec.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <stdexcept>

namespace kivo {

// Raised by ConvJPGSpeicial for a source that is neither a ".jpg" nor a ".bmp" file.
class ERescaleProblem : public std::runtime_error {
public:
  ERescaleProblem() : std::runtime_error("Image is not a Jpeg or BMP") {}
};

// New-file kinds of CheckForPic: what to answer when the picture does not exist.
enum NewPicKind : int { npBmp = 0, npJpg = 1, npNone = 2 };
// Fit modes of the scaling.
enum FitMode : int { fmStretch = 0, fmFit = 1, fmFitShrinkOnly = 2 };
// Picture kinds by file name.
enum ImageKindCode : int { ikBitmap = 0, ikJpeg = 1, ikOther = 2, ikPng = 3 };

constexpr int kMaxPictures = 19;

// --- Picture names ---

// Why the picture name cannot be a file name, as a message for the user; empty when it can.
// An empty name is no problem (it simply names no picture).
QString PictureNameProblem(const QString &name);
inline bool IsSafePictureName(const QString &name) { return PictureNameProblem(name).isEmpty(); }

// The pictures root of the settings ([Setup] PicturesDir) with a trailing "/"; empty when unset.
QString PicturesRoot();

// The file of picture n of the name under the settings' pictures root: the existing ".bmp" file,
// else the existing ".jpg" file. When neither exists: with kind npBmp or npJpg the picture's
// folder is created (with any missing parents) and the file the caller should write is answered
// (".bmp" or ".jpg"); with npNone nothing is created and the answer is empty. An empty or refused
// name, a number below 1 or an unset root answer empty; `error` (when given) receives the reason
// for a refused name.
QString CheckForPic(const QString &name, int n, int kind, QString *error = nullptr);
// The same rule under the given root.
QString CheckForPicIn(const QString &name, const QString &root, int n, int kind, QString *error = nullptr);
// The existing picture n under the given root (a "/" is added to it); empty when none. Creates
// nothing.
QString CheckForPicOther(const QString &name, const QString &root, int n);
// A picture just written as "<folder>/<name>.jpg" (a download, a conversion) is the picture of its
// name: a "<name>.bmp" beside it (found without regard to case), which the naming rule would keep
// showing, is removed. True when one was removed; nothing is done for a file that is no ".jpg".
bool DropPictureReplacedBy(const QString &writtenJpg);
// How many pictures exist from 1 upwards without a gap, at most 19.
int CheckForPicNumber(const QString &name);
int CheckForPicNumberIn(const QString &name, const QString &root);
// The last-written time of picture n; invalid when it does not exist.
QDateTime CheckForPicDate(const QString &name, int n);
// The first free name of prefix + zero-padded number (8 characters in all when the prefix is
// shorter: "MAP" gives MAP00001, MAP00002, ...): free when no picture 1 of it exists in `folder`,
// or in the pictures root when `folder` is empty. Empty for a prefix that is no safe picture name.
QString NewPictureName(const QString &prefix, const QString &folder = QString());

// --- Kinds and conversions ---

bool IsBmp(const QString &fileName);
bool IsJpg(const QString &fileName);
bool IsPNG(const QString &fileName);
int ImageKind(const QString &fileName);

// The workstation's JPEG settings: [Setup] JPGQuality (60 when empty) and [setup] IsJPGProgressive.
JpegOptions SetJPGOpts();

// Reads picture data Qt's own readers know by its mark (BMP, PNG) with that reader, anything else
// as Qt decides; false when it is not a picture Qt can read.
bool LoadImageData(QImage &image, const QByteArray &data);
// Loads a picture file: JPEG data through libjpeg (at 1/scale), anything else through Qt's
// readers. EImageError when it cannot be read.
QImage LoadPicture(const QString &fileName, int scale = 1, QSize *fullSize = nullptr);
// Saves as BMP or JPEG by the target's name (any other name: Qt's writer for its extension);
// replaces the file whole. EImageError on failure.
void SavePicture(const QImage &picture, const QString &fileName, const JpegOptions &options);

// False when the source does not exist; otherwise converts (overwriting the target) and returns
// true. Decode and save errors raise EImageError.
bool JpgToBmp(const QString &source, const QString &target);
bool BmpToJpg(const QString &source, const QString &target);
// Same kind: a plain copy over the target; BMP->JPEG and JPEG->BMP converted; other pairs ignored.
void CopyAutoConv(const QString &source, const QString &target);

// --- Geometry ---

// The size ScaleBitmapXY gives a picture of `size`; `copy` (when given) tells whether it keeps
// the picture unchanged (both factors exactly 1).
QSize ScaledSize(const QSize &size, int width, int height, int fit, bool *copy = nullptr);
// A new picture scaled to width x height with the filter (0..6) and fit mode:
// - both 0: unchanged; only a width (height 0) or only a height: both sides by that factor;
// - both given: stretch (fit 0), fit inside keeping proportions (fit 1, small pictures grow),
//   or as fit 1 but a picture that already fits keeps its size (fit 2).
// Sides are rounded half to even and are at least 1. The input is untouched.
QImage ScaleBitmapXY(const QImage &picture, int width, int height, int filter, int fit);
// ScaleBitmapXY encoded as JPEG at quality 70.
QByteArray ScaleGraphicXY(const QImage &picture, int width, int height, int filter, int fit);

// The quality search for a byte limit: binary search over 10..100 (at most seven trial
// encodings, 100 never tried); the best is the largest encoding at most `limit` bytes. When no
// trial fits, quality 10 is answered. `encoded` receives the encoding at the answered quality.
int FindJpegQualityForLimit(const QImage &picture, qint64 limit, bool progressive, QByteArray *encoded = nullptr,
                            int *trials = nullptr);
// Loads source (".jpg" or ".bmp", else ERescaleProblem), scales it (JPEGs much larger than the
// result are decoded at 1/2, 1/4 or 1/8 first), encodes it at the settings' quality or, with a
// byte limit above 0, at the quality of the search, writes it to the target (which may be the
// source) and returns the quality used.
int ConvJPGSpeicial(const QString &source, const QString &target, int width, int height, int filter, int fit,
                    qint64 byteLimit);

// Pads the picture with `fill` to the width/height ratio when its own ratio differs by more
// than `tolerance`: keeping its width (centred vertically) when it is at least that wide, else
// keeping its height (centred horizontally). `holder` receives the padded or the unchanged
// picture; true when padded.
bool AdjustAspect(const QImage &picture, QImage &holder, const QColor &fill, double tolerance, double ratio);
// A BMP or JPEG file padded with white to the ratio (tolerance 0.1) and saved under its name;
// other kinds are left alone. Always true; load and save errors raise EImageError.
bool FixAspectRatio(const QString &fileName, double ratio);
// Width / height of the picture file; 0 when it cannot be read.
double GetAspecRatio(const QString &fileName);
// The picture file's size; EImageError when it cannot be read.
void GetGraphicResolution(const QString &fileName, int &width, int &height);
// A copy of the rectangle's pixels.
QImage GetSubBitmap(const QImage &picture, const QRect &rect);
// A thumbnail of about width x height from a JPEG file: decoded at a reduced scale chosen from
// its width / `width`, fitted with Lanczos3 and padded with white to the box's ratio. Null when
// the file does not exist; EImageError when it does not decode.
QImage JpegSpeedRead(const QString &fileName, int width, int height);

}  // namespace kivo
