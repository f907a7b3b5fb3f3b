// The Image Manager's decisions that need no window: which file a save writes and how, the
// converter's format rows, the resize dialog's arithmetic, loading a picture by its kind and the
// folder listing of a record's picture files.
#pragma once

#include "imaging/ImageDepth.h"
#include "imaging/JpegCodec.h"

#include <QString>
#include <QStringList>

namespace kivo {

// The open and save filters in Qt's form ("Name (*.a *.b);;...").
QString ImageManagerOpenFilter();
// Only what "Save As" writes is offered.
QString ImageManagerSaveFilter();

enum class ManagerFileKind { Jpeg, Bmp, Refused };

// What "Save As" does with the chosen name: ".jpg" writes JPEG, ".bmp" a bitmap (any case); a name
// without an extension gets ".jpg" (the dialog's default) in `target`; anything else is refused.
ManagerFileKind SaveAsKind(const QString &chosen, QString &target);
// The message for a refused name.
QString RefusedSaveAsMessage(const QString &chosen);

// The "Save" target: folder + picture name + ".bmp" or ".jpg" (`folder` ends in "/").
QString SaveTarget(const QString &folder, const QString &pictureName, bool bitmap);

// Writes the picture as JPEG (with `options`) or as a bitmap of its own depth, each through a
// temporary file renamed over the target. EImageError when it cannot be written; `kind` must not be
// Refused (std::invalid_argument).
void WriteManagerPicture(const DepthImage &picture, const QString &target, ManagerFileKind kind,
                         const JpegOptions &options);

// Loads a picture by the kind of its name: a bitmap keeps its depth; JPEG and PNG come in as 24 bits.
// A name of another kind loads nothing (null picture, `error` says so); a file that cannot be read
// or decoded also gives a null picture with the reason in `error`.
DepthImage LoadManagerPicture(const QString &fileName, QString &error);

// One row of the converter's format list.
struct ConverterFormat {
  const char *item;
  PixelLayout layout;
  bool coloursEnabled;  // the colours bar
  int coloursMax;       // its range 1..coloursMax and position when enabled
  const char *label;    // Label2 when the bar is disabled (else "Colors: <position>")
  bool greyEnabled;     // false: cleared and disabled
  bool ditherEnabled;   // false: cleared and disabled
};
constexpr int kConverterFormats = 7;
const ConverterFormat &ConverterFormatAt(int index);  // 0..6, clamped
constexpr int kConverterStartFormat = 2;              // "DIB 8bpp"

// Keep Aspect Ratio: the other side for a changed side, `changed` / `oldChanged` × `oldOther`
// rounded; `oldOther` when the old side is 0.
int KeptAspectSide(int changed, int oldChanged, int oldOther);
// The track bar (1..1000, 1000 is full size): position × old side div 1000.
int TrackBarSide(int position, int oldSide);
// The percentage shown beside it: position / 10 as "%0.1f%".
QString TrackBarPercent(int position);
// A size edit's value: the whole number it holds, 1 for a text that is none (or below 1).
int SizeEditValue(const QString &text);

// The record's picture files in `folder`: every file named picture name + "." + anything, without
// regard to case, sorted.
QStringList PictureFilesOf(const QString &folder, const QString &pictureName);

}  // namespace kivo
