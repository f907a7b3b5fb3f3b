// SKELETON: filled in on the fldent branch.
#include "common/RichText2PlainText.h"

namespace kivo {

QString RichTextToPlainText(const QString &richText) { return richText; }

}  // namespace kivo
