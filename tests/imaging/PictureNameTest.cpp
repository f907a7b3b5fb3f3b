// Which picture names may become file names, and what the refusal shows of a refused one.
#include "imaging/IProcessing.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Checks which picture names PictureNameProblem refuses, with the exact wording of each refusal,
// and that IsSafePictureName agrees with it by accepting just the names without a problem.
struct NameCase {
  QString name;
  QString problem;  // empty: the name is accepted
};

TEST(PictureName, RefusesSeparatorsParentsAndControlCharactersShowingThemAsQuestionMarks) {
  // An empty name is accepted. The name with both a backslash and a tab is reported for the
  // separator, yet its tab is still shown as a question mark. 0x7F counts as a control character,
  // while 0x80 is neither masked nor the cause of the refusal in its row, which is the line feed.
  const NameCase cases[] = {
      {QString(), QString()},
      {QStringLiteral("AB12"), QString()},
      {QStringLiteral("re 104.a"), QString()},
      {QStringLiteral("pics/AB12"),
       QStringLiteral("The picture name \"pics/AB12\" holds a folder separator and cannot be used as a file name.")},
      {QStringLiteral("pics\\AB\t12"),
       QStringLiteral("The picture name \"pics\\AB?12\" holds a folder separator and cannot be used as a file name.")},
      {QStringLiteral("."),
       QStringLiteral("The picture name \".\" names the folder itself and cannot be used as a file name.")},
      {QStringLiteral(".AB"), QString()},
      {QStringLiteral("..AB"),
       QStringLiteral("The picture name \"..AB\" holds \"..\" and cannot be used as a file name.")},
      {QStringLiteral("AB") + QChar(0x1f) + QStringLiteral("12") + QChar(0x7f),
       QStringLiteral("The picture name \"AB?12?\" holds a control character and cannot be used as a file name.")},
      {QStringLiteral("AB\n") + QChar(0x80),
       QStringLiteral("The picture name \"AB?") + QChar(0x80) +
           QStringLiteral("\" holds a control character and cannot be used as a file name.")},
  };
  for (const NameCase &c : cases) {
    EXPECT_EQ(PictureNameProblem(c.name), c.problem) << c.name.toStdString();
    EXPECT_EQ(IsSafePictureName(c.name), c.problem.isEmpty()) << c.name.toStdString();
  }
}

}  // namespace
