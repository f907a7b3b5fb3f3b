// When a listing's picture was last marked online for a publishing profile, for the portal
// exporters: one rule, the Gallery module's `PhotoOnlineSince`. The publishing run hands in its
// own Gallery module through the hook; an exporter run without one reads through a module of its
// own, made on first use.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace kivo {

class T__dmGallery;

class TExportPhotoOnline {
public:
  using Hook = std::function<QDateTime(const QString &ref, int n)>;

  TExportPhotoOnline();
  ~TExportPhotoOnline();

  // `hook` empty: the own module for `profileName`.
  void Reset(const QString &profileName, Hook hook);
  // Invalid when picture `n` of `ref` was never marked online.
  QDateTime Since(const QString &ref, int n);

private:
  QString profileName_;
  Hook hook_;
  std::unique_ptr<T__dmGallery> own_;
};

}  // namespace kivo
