// The per-user data folder (where the grids' layout files live) in a temporary folder for one
// test, so a Gallery made and freed in a test never reads or writes the machine's own files.
// Where the test's settings already moved the config folder (a fixture's KIVO_CONFIG_DIR), the
// per-user folder lies below that temporary folder, and path() names it.
#pragma once

#include "common/PrivateFolder.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace kivo::test {

class GalleryUserFolder {
public:
  GalleryUserFolder() : m_wasSet(qEnvironmentVariableIsSet("XDG_DATA_HOME")), m_saved(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
  }
  ~GalleryUserFolder() {
    if (m_wasSet)
      qputenv("XDG_DATA_HOME", m_saved);
    else
      qunsetenv("XDG_DATA_HOME");
  }
  GalleryUserFolder(const GalleryUserFolder &) = delete;
  GalleryUserFolder &operator=(const GalleryUserFolder &) = delete;

  bool isValid() const { return m_dir.isValid(); }
  // The folder that holds the per-user "Vendra" folder now.
  QString path() const { return QDir::cleanPath(UserDataFolder() + QStringLiteral("..")); }

private:
  QTemporaryDir m_dir;
  bool m_wasSet;
  QByteArray m_saved;
};

}  // namespace kivo::test
