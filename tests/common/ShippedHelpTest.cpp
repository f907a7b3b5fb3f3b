// The help pages at start: a new data folder's help folder gets the shipped pages, an office's
// edited page stays, a page it lost comes back, and an unset help folder gets nothing.
#include "TempSettings.h"

#include "common/KivoINIFile.h"
#include "common/ShippedFiles.h"
#include "common/ShippedHelp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace kivo;

namespace ShippedHelpTest_ {

QByteArray contentOf(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace ShippedHelpTest_

using namespace ShippedHelpTest_;

class ShippedHelp : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(settings.isValid()); }
  test::TempSettings settings;
  const QString shippedPage = ShippedDataFolder() + QStringLiteral("help/ReportDesigner.html");
};

TEST_F(ShippedHelp, AFreshDataFolderGetsTheShippedPagesInTheDefaultHelpFolder) {
  ASSERT_TRUE(QFile::exists(shippedPage)) << shippedPage.toStdString();
  // The setting's default, "c:\vendra\help\", is a folder under the data root.
  const QString help = settings.root() + QStringLiteral("vendra/help/");
  ASSERT_EQ(kivoIni().ReadCataloguedFolder(QStringLiteral("Setup"), QStringLiteral("helpDir")), help);
  ASSERT_FALSE(QDir(help).exists());

  EXPECT_EQ(InstallShippedHelpFiles(), QStringList{QStringLiteral("ReportDesigner.html")});
  const QByteArray page = contentOf(help + QStringLiteral("ReportDesigner.html"));
  EXPECT_EQ(page, contentOf(shippedPage));
  EXPECT_TRUE(page.contains("<html") || page.contains("<HTML") || page.contains("<!DOCTYPE"));
}

TEST_F(ShippedHelp, AnEditedPageIsKeptAndALostOneComesBack) {
  const QString help = settings.root() + QStringLiteral("office help/");
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("helpDir"), help);
  ASSERT_EQ(InstallShippedHelpFiles().size(), 1);
  const QString page = help + QStringLiteral("ReportDesigner.html");
  {
    QFile edited(page);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("<html>our own notes</html>");
  }
  // The next start copies nothing over it.
  EXPECT_TRUE(InstallShippedHelpFiles().isEmpty());
  EXPECT_EQ(contentOf(page), "<html>our own notes</html>");
  // A page the office lost comes back as shipped.
  ASSERT_TRUE(QFile::remove(page));
  EXPECT_EQ(InstallShippedHelpFiles(), QStringList{QStringLiteral("ReportDesigner.html")});
  EXPECT_EQ(contentOf(page), contentOf(shippedPage));
}

TEST_F(ShippedHelp, AHelpFolderSetToNothingGetsNothingAndAnUnwritableOneDoesNotStopTheStart) {
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("helpDir"), QString());
  EXPECT_TRUE(InstallShippedHelpFiles().isEmpty());
  EXPECT_FALSE(QFile::exists(QStringLiteral("/ReportDesigner.html")));

  // A plain file where the folder should be: the pages cannot go in, and nothing is thrown.
  const QString blocked = settings.root() + QStringLiteral("blocked");
  ASSERT_TRUE(QDir().mkpath(settings.root()));
  {
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("helpDir"), blocked + QStringLiteral("/help/"));
  EXPECT_NO_THROW(EXPECT_TRUE(InstallShippedHelpFiles().isEmpty()));
}
