// The per-user data folder (where the grids' layout files live) in a temporary folder for one
// test, so a Gallery made and freed in a test never reads or writes the machine's own files.
#pragma once

#include <QByteArray>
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
  QString path() const { return m_dir.path(); }

private:
  QTemporaryDir m_dir;
  bool m_wasSet;
  QByteArray m_saved;
};

}  // namespace kivo::test
