// A test whose "KIVO" alias is a plain folder under its own temporary settings: for the files the
// system keeps beside its data (publishing profiles and the like). The alias is put back as it was
// after the test, so tests that share the process's databases are not disturbed.
#pragma once

#include "TempSettings.h"

#include "db/Connection.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <utility>

namespace kivo::test {

class KivoFolderFixture : public ::testing::Test {
protected:
  // The folder is `subfolder` below the temporary settings' folder.
  explicit KivoFolderFixture(QString subfolder) : m_subfolder(std::move(subfolder)) {}

  void SetUp() override {
    ASSERT_TRUE(settings.isValid());
    hadAlias = db::aliasExists(QStringLiteral("KIVO"));
    if (hadAlias)
      saved = db::aliasConfig(QStringLiteral("KIVO"));
    folder = settings.path() + u'/' + m_subfolder + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    db::configureAlias(QStringLiteral("KIVO"), db::AliasConfig::plainFolder(folder));
  }
  void TearDown() override {
    if (hadAlias)
      db::configureAlias(QStringLiteral("KIVO"), saved);
    else
      db::removeAlias(QStringLiteral("KIVO"));
  }

  TempSettings settings;
  QString folder;  // ends in "/"
  bool hadAlias = false;
  db::AliasConfig saved;

private:
  QString m_subfolder;
};

}  // namespace kivo::test
