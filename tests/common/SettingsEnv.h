// A throwaway settings world for a test: config folder, data root, user data and defaults file in
// a temporary folder, the global settings object reopened on them and reset afterwards.
#pragma once

#include "common/KivoINIFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace kivo::test {

class SettingsEnv : public ::testing::Test {
protected:
  QTemporaryDir tmp;

  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    set("KIVO_CONFIG_DIR", tmp.filePath(QStringLiteral("config")));
    set("KIVO_DATA_ROOT", tmp.filePath(QStringLiteral("root")));
    set("KIVO_REMOVABLE_DIR", tmp.filePath(QStringLiteral("media")));
    set("XDG_DATA_HOME", tmp.filePath(QStringLiteral("share")));
    set("KIVO_DEFAULTS_FILE", tmp.filePath(QStringLiteral("defaults.ini")));
    kivo::resetKivoIni();
  }

  void TearDown() override {
    kivo::resetKivoIni();
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->wasSet)
        qputenv(it->name, it->value);
      else
        qunsetenv(it->name);
    }
  }

  QString root() const { return tmp.filePath(QStringLiteral("root")) + u'/'; }
  QString config() const { return tmp.filePath(QStringLiteral("config")) + u'/'; }

  void writeFile(const QString &path, const QByteArray &bytes) const {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QByteArray readFile(const QString &path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  void set(const char *name, const QString &value) {
    saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv(name, value.toUtf8());
  }
  void unset(const char *name) {
    saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qunsetenv(name);
  }

private:
  struct Saved {
    const char *name;
    bool wasSet;
    QByteArray value;
  };
  std::vector<Saved> saved;
};

// Names each row of a table after its `name` column.
struct RowName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param> &row) const {
    return row.param.name;
  }
};

}  // namespace kivo::test
