// A throwaway settings world for one test: config folder, data root and per-user data folder in a
// temporary folder, the settings object reopened on them; all put back when it goes.
//
//   kivo::test::TempSettings settings;            // a member of the fixture
//   kivoIni().writeString("Setup", "WPDir", settings.root() + "wp");
#pragma once

#include "common/KivoINIFile.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <vector>

namespace kivo::test {

class TempSettings {
public:
  TempSettings() {
    set("KIVO_CONFIG_DIR", dir_.path() + QStringLiteral("/config"));
    set("KIVO_DATA_ROOT", dir_.path() + QStringLiteral("/root"));
    set("XDG_DATA_HOME", dir_.path() + QStringLiteral("/share"));
    resetKivoIni();
  }
  ~TempSettings() {
    resetKivoIni();
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->wasSet)
        qputenv(it->name, it->value);
      else
        qunsetenv(it->name);
    }
  }
  TempSettings(const TempSettings &) = delete;
  TempSettings &operator=(const TempSettings &) = delete;

  bool isValid() const { return dir_.isValid(); }
  // The temporary folder, and the data root inside it (with a trailing "/").
  QString path() const { return dir_.path(); }
  QString root() const { return dir_.path() + QStringLiteral("/root/"); }

private:
  struct Saved {
    const char *name;
    bool wasSet;
    QByteArray value;
  };
  void set(const char *name, const QString &value) {
    saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv(name, value.toUtf8());
  }

  QTemporaryDir dir_;
  std::vector<Saved> saved_;
};

}  // namespace kivo::test
