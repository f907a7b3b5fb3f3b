// The starting paper code of a listing's extra adverts.
#include "common/ExtraAdvertCode.h"

namespace kivo {

namespace {
const QString &advertPrefix() {
  static const QString prefix = QStringLiteral("ADVRT");
  return prefix;
}
}  // namespace

QString ExtraAdvertPaperCode(int adNo) {
  const QString number = QString::number(adNo);
  return advertPrefix().left(qMax(0, kAdPaperWidth - int(number.size()))) + number;
}

QString CutExtraAdvertPaperCode(int adNo) {
  return QString(advertPrefix() + QString::number(adNo)).left(kAdPaperWidth);
}

}  // namespace kivo
