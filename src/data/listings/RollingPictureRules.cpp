// The rolling picture show's rules: see RollingPictureRules.h.
#include "data/listings/RollingPictureRules.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace kivo {

// The file name is appended straight to ConfigDir(), so that path has to end with its separator.
QString RollingPicturesIniFileName() { return ConfigDir() + QStringLiteral("RollingPictures.ini"); }

// Each read passes the member's present value as the fallback, so a missing key leaves the default
// set in the struct. The key names must stay the same as those in SaveRollingPictureSettings, or a
// saved setting would not be found again.
RollingPictureSettings LoadRollingPictureSettings(const IniFile &ini, const QString &section) {
  RollingPictureSettings s;
  s.background = ini.readString(section, QStringLiteral("Background"), s.background);
  s.showPause = ini.readInteger(section, QStringLiteral("ShowPause"), s.showPause);
  s.step = ini.readInteger(section, QStringLiteral("Step"), s.step);
  s.delay = ini.readInteger(section, QStringLiteral("Delay"), s.delay);
  s.clearPreviousImage = ini.readBool(section, QStringLiteral("ClearPreviousImage"), s.clearPreviousImage);
  s.quickEffectsOnly = ini.readBool(section, QStringLiteral("QuickEffectsOnly"), s.quickEffectsOnly);
  s.autoChangeImage = ini.readBool(section, QStringLiteral("AutoChangeImage"), s.autoChangeImage);
  s.stretchImage = ini.readBool(section, QStringLiteral("StrethImage"), s.stretchImage);
  s.fineStretch = ini.readBool(section, QStringLiteral("FineStreth"), s.fineStretch);
  return s;
}

bool SaveRollingPictureSettings(IniFile &ini, const QString &section, const RollingPictureSettings &s) {
  // Each later write stands before "&& ok", so it still runs after an earlier one has failed.
  // Turned round, the first failure would skip all the keys after it.
  bool ok = ini.writeInteger(section, QStringLiteral("ShowPause"), s.showPause);
  ok = ini.writeInteger(section, QStringLiteral("Step"), s.step) && ok;
  ok = ini.writeInteger(section, QStringLiteral("Delay"), s.delay) && ok;
  ok = ini.writeBool(section, QStringLiteral("ClearPreviousImage"), s.clearPreviousImage) && ok;
  ok = ini.writeBool(section, QStringLiteral("QuickEffectsOnly"), s.quickEffectsOnly) && ok;
  ok = ini.writeBool(section, QStringLiteral("AutoChangeImage"), s.autoChangeImage) && ok;
  ok = ini.writeBool(section, QStringLiteral("StrethImage"), s.stretchImage) && ok;
  ok = ini.writeBool(section, QStringLiteral("FineStreth"), s.fineStretch) && ok;
  return ok;
}

// Returns bare file names, so the caller has to put the folder in front before loading one.
QStringList RollingPictureFiles(const QString &folder) {
  const QList<QByteArray> formats = QImageReader::supportedImageFormats();
  QStringList files;
  const QDir dir(folder);
  for (const QString &name : dir.entryList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase)) {
    // The suffix is what follows the last dot, lowered because Qt lists its formats in lower case:
    // "House.JPG" is looked up as "jpg". Only the name is tested; the file is not opened here.
    const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && formats.contains(suffix))
      files << name;
  }
  return files;
}

// The test on count also keeps the remainder from dividing by zero. A current of -1 gives 0, the
// first picture.
int NextPictureIndex(int current, int count) { return count > 0 ? (current + 1) % count : current; }

bool IsQuickTransitionStyle(int style) {
  return std::find(kQuickTransitionStyles.begin(), kQuickTransitionStyles.end(), style) != kQuickTransitionStyles.end();
}

// quickOnly narrows the Random mode alone; Turn steps through all the styles and Manual keeps the
// current one.
int ChooseTransitionStyle(StyleMode mode, int current, bool quickOnly, const std::function<int(int)> &random) {
  switch (mode) {
  case StyleMode::Random:
    if (quickOnly)
      return kQuickTransitionStyles[static_cast<size_t>(random(static_cast<int>(kQuickTransitionStyles.size())))];
    // random answers 0..149 here, so adding 1 gives styles 1..150 and never 0, the custom style.
    return 1 + random(kMaxTransitionStyle);
  // Style 150 is followed by 1, and so is a current style outside the range, such as 0.
  case StyleMode::Turn: return current >= kMaxTransitionStyle || current < 1 ? 1 : current + 1;
  case StyleMode::Manual: break;
  }
  return current;
}

// One picture is enough to keep the timer running. While a transition is being drawn it must rest,
// or the next change could start in the middle of it.
bool ChangeTimerShouldRun(bool transitionRunning, bool autoChange, StyleMode mode, int pictureCount) {
  return !transitionRunning && autoChange && mode != StyleMode::Manual && pictureCount > 0;
}

// --- Transitions

TransitionFamily TransitionFamilyOf(int style) {
  // This test also guards the table below: style 0 would give the index -1.
  if (style < 1 || style > kMaxTransitionStyle)
    return TransitionFamily::Custom;
  static constexpr TransitionFamily order[] = {TransitionFamily::Wipe, TransitionFamily::Slide,
                                               TransitionFamily::Blinds, TransitionFamily::Fade,
                                               TransitionFamily::Zoom};
  // The family repeats every five styles: style 7 gives (7 - 1) % 5 = 1, a slide.
  return order[(style - 1) % 5];
}

int TransitionVariant(int style) { return style < 1 ? 0 : ((style - 1) / 5) % 4; }

namespace RollingPictureRules {

// The rectangle of `area` that `to` covers after `progress` percent of a wipe from one side.
QRect wipeRect(const QRect &area, int variant, int progress) {
  const int w = area.width() * progress / 100, h = area.height() * progress / 100;
  switch (variant) {
  case 0: return QRect(area.left(), area.top(), w, area.height());
  // QRect::right() is left + width - 1, hence the + 1. With left 10, width 100 and progress 30 the
  // rectangle starts at 80 and ends at 109, the last column of the area.
  case 1: return QRect(area.right() + 1 - w, area.top(), w, area.height());
  case 2: return QRect(area.left(), area.top(), area.width(), h);
  default: return QRect(area.left(), area.bottom() + 1 - h, area.width(), h);
  }
}

}  // namespace RollingPictureRules

void DrawTransitionFrame(QPainter &painter, const QRect &area, const QImage &from, const QImage &to, int style,
                         int progress) {
  progress = std::clamp(progress, 0, 100);
  const TransitionFamily family = TransitionFamilyOf(style);
  const int variant = TransitionVariant(style);
  // The finished frame is drawn whole here, before save(), so this return leaves no saved painter
  // state behind.
  if (family == TransitionFamily::Custom || progress >= 100) {
    painter.drawImage(area.topLeft(), to);
    return;
  }
  painter.save();
  switch (family) {
  case TransitionFamily::Wipe: {
    // covered is in the painter's coordinates while `to` starts at 0,0, so the source rectangle is
    // moved back by the area's corner.
    const QRect covered = RollingPictureRules::wipeRect(area, variant, progress);
    painter.drawImage(area.topLeft(), from);
    // An empty source rectangle would mean "the whole picture" to the painter.
    if (!covered.isEmpty())
      painter.drawImage(covered.topLeft(), to, covered.translated(-area.topLeft()));
    break;
  }
  case TransitionFamily::Slide: {
    // `to` slides in from one side over `from`, which stays.
    const QRect covered = RollingPictureRules::wipeRect(area, variant, progress);
    painter.drawImage(area.topLeft(), from);
    QPoint source;
    // The source is the edge of `to` that enters first. From the left, at 25 percent of 200
    // pixels, the strip is 50 wide and shows `to` from x = 150. From the right or the bottom the
    // leading edge is at 0, so the default point serves.
    switch (variant) {
    case 0: source = QPoint(area.width() - covered.width(), 0); break;
    case 2: source = QPoint(0, area.height() - covered.height()); break;
    default: break;
    }
    if (!covered.isEmpty())
      painter.drawImage(covered.topLeft(), to, QRect(source, covered.size()));
    break;
  }
  case TransitionFamily::Blinds: {
    const bool horizontal = variant % 2 == 0;
    // Variants 0 and 1 have 16 slats, 2 and 3 have 8; the even ones lie horizontally.
    const int count = variant < 2 ? 16 : 8;
    painter.drawImage(area.topLeft(), from);
    const int span = horizontal ? area.height() : area.width();
    for (int i = 0; i < count; ++i) {
      // Multiplying before dividing spreads the remainder and leaves no gaps: 100 pixels in 16
      // slats gives 0..6, 6..12, 12..18, 18..25, and the last one ends at 100.
      const int start = span * i / count, end = span * (i + 1) / count;
      const int open = (end - start) * progress / 100;
      const QRect slat = horizontal ? QRect(area.left(), area.top() + start, area.width(), open)
                                    : QRect(area.left() + start, area.top(), open, area.height());
      if (!slat.isEmpty())
        painter.drawImage(slat.topLeft(), to, slat.translated(-area.topLeft()));
    }
    break;
  }
  case TransitionFamily::Fade: {
    if (variant % 2 == 1 && progress < 50) {
      // Through black: the old picture fades out in the first half, the new one in the second.
      painter.fillRect(area, Qt::black);
      painter.setOpacity(1.0 - progress / 50.0);
      painter.drawImage(area.topLeft(), from);
    } else if (variant % 2 == 1) {
      painter.fillRect(area, Qt::black);
      painter.setOpacity((progress - 50) / 50.0);
      painter.drawImage(area.topLeft(), to);
    } else {
      // The new picture is laid over the old one at full strength, so the two blend without
      // darkening.
      painter.drawImage(area.topLeft(), from);
      painter.setOpacity(progress / 100.0);
      painter.drawImage(area.topLeft(), to);
    }
    break;
  }
  case TransitionFamily::Zoom: {
    painter.drawImage(area.topLeft(), from);
    // A small area can round down to nothing, as 1 percent of 80 pixels does; the frame is then
    // the old picture alone.
    const QSize size(area.width() * progress / 100, area.height() * progress / 100);
    if (size.isEmpty())
      break;
    QPoint at;
    switch (variant) {
    case 0: at = area.center() - QPoint(size.width() / 2, size.height() / 2); break;
    case 1: at = area.topLeft(); break;
    case 2: at = QPoint(area.right() + 1 - size.width(), area.top()); break;
    default: at = QPoint(area.left(), area.bottom() + 1 - size.height()); break;
    }
    // Unsmoothed on purpose: a frame must stay within the frame time on a full-HD window.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(at, size), to);
    break;
  }
  case TransitionFamily::Custom: break;
  }
  // Takes back the opacity and render hint set above, so the caller's next drawing is not
  // affected.
  painter.restore();
}

QImage LayOutPicture(const QImage &picture, const QImage &background, const QSize &size, bool stretch, bool fine) {
  // A size of zero is raised to 1 by 1, since a painter cannot work on a null image.
  QImage canvas(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  // A background larger than the canvas gets a negative offset and loses the same amount on both
  // sides: 1000 on 800 pixels starts at -100.
  if (!background.isNull())
    painter.drawImage(QPoint((canvas.width() - background.width()) / 2, (canvas.height() - background.height()) / 2),
                      background);
  if (!picture.isNull()) {
    // Without stretch the picture keeps its own size and is cropped when too large. With it, 400
    // by 200 on an 800 by 600 canvas becomes 800 by 400, placed at y = 100.
    QSize shown = picture.size();
    if (stretch)
      shown.scale(canvas.size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((canvas.width() - shown.width()) / 2, (canvas.height() - shown.height()) / 2), shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, fine);
    painter.drawImage(target, picture);
  }
  painter.end();
  return canvas;
}

}  // namespace kivo
