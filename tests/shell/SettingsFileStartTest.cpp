// Start-up over a kivo.ini it cannot use: junk is named and kept aside before the data folder is
// asked for, a file it may not read stops the start, and a good file is made private to its owner.
#include "StartupFixture.h"

#include "common/KivoINIFile.h"
#include "shell/CheckAlias.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace kivo;
using kivo::test::ScriptedDialogs;

namespace settings_file_start_test {

class SettingsFileStart : public kivo::test::StartupTest {
protected:
  void putSettings(const QByteArray &bytes) {
    resetKivoIni();
    QFile f(KivoIniFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QStringList keptAside() const {
    return QDir(QFileInfo(KivoIniFileName()).absolutePath())
        .entryList({QStringLiteral("kivo.ini.bad-*")}, QDir::Files | QDir::Hidden);
  }
};

TEST_F(SettingsFileStart, JunkIsNamedAndKeptAsideBeforeTheDataFolderIsAskedFor) {
  // The office's settings with a block of binary data written over their start.
  static const char raw[] = "\0\0\0\0\x13\x37[Database]\nEngine=PostgreSQL\nHost=office-server\n";
  putSettings(QByteArray(raw, sizeof raw - 1));
  ScriptedDialogs dialogs;
  dialogs.expect("message", QDir::toNativeSeparators(KivoIniFileName())).type(MsgType::Warning);
  dialogs.expect("input", "Where is your data Directory?").answer(Cancel);
  dialogs.expect("message", AliasProblemMessage());
  // With the folder not given, the first database open ends the start.
  dialogs.expect("message", "Vendara will now close").type(MsgType::Error);
  EXPECT_EQ(startup->Run(), TStartup::Outcome::Failed);
  dialogs.verify();
  ASSERT_GE(dialogs.seen().size(), 2);
  EXPECT_EQ(dialogs.seen().at(0).caption, QStringLiteral("Settings file"));
  EXPECT_EQ(dialogs.seen().at(1).kind, QStringLiteral("input"));
  ASSERT_EQ(keptAside().size(), 1);
  EXPECT_TRUE(dialogs.seen().at(0).text.contains(keptAside().front()));
  // Nothing of the junk was taken for settings.
  EXPECT_TRUE(kivoIni().readString(QStringLiteral("Database"), QStringLiteral("Engine")).isEmpty());
}

TEST_F(SettingsFileStart, SettingsItMayNotReadStopTheStartBeforeTheSplash) {
  resetKivoIni();
  ASSERT_TRUE(QFile::remove(KivoIniFileName()));
  ASSERT_TRUE(QDir().mkpath(KivoIniFileName()));  // cannot be opened for reading, even by root
  ScriptedDialogs dialogs;
  dialogs.expect("message", QDir::toNativeSeparators(KivoIniFileName())).type(MsgType::Error);
  EXPECT_EQ(startup->Run(), TStartup::Outcome::Failed);
  EXPECT_NE(startup->ExitCode(), 0);
  dialogs.verify();
  EXPECT_EQ(startup->Splash(), nullptr);
  EXPECT_FALSE(dialogs.saw("input"));
}

TEST_F(SettingsFileStart, AWorldReadableFileIsPrivateAfterAStart) {
  const QByteArray before = [] {
    QFile f(KivoIniFileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  ASSERT_FALSE(before.isEmpty());
  ASSERT_EQ(::chmod(QFile::encodeName(KivoIniFileName()).constData(), 0644), 0);
  ScriptedDialogs dialogs;  // a good file starts without a word
  EXPECT_EQ(startup->Run(), TStartup::Outcome::Ready);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(KivoIniFileName()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(keptAside().isEmpty());
}

}  // namespace settings_file_start_test
