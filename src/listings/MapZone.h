// "Map Zone": the map provider's geocoding page in an embedded browser. The listing's street
// number and name are filled into the page; once the page shows a map, "Use This Map" takes it
// into the pictures folder.
//
//   if (ShowMapZone(pics + "MAP00007.jpg", "Finding Map For: 12 Queen Street", "12a", "Queen Street"))
//     link the map (the file exists and is a picture)
#pragma once

#include "data/listings/MapZoneRules.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TfMapZone;
}

class QLabel;

namespace kivo {

class WebPageEngine;

class TfMapZone : public QDialog {
  Q_OBJECT
public:
  explicit TfMapZone(QWidget *parent = nullptr);
  ~TfMapZone() override;

  Ui::TfMapZone *form() const { return ui.get(); }

  // The call data: the target ".jpg", and the street number and name as given (reduced here).
  void SetCallData(const QString &target, const QString &streetNumber, const QString &streetName);
  QString StreetNumber() const { return m_streetNumber; }
  QString StreetName() const { return m_streetName; }
  bool Result() const { return m_result; }
  // The provider (read from the settings on creation).
  void SetSettings(const MapZoneSettings &settings) { m_settings = settings; }
  // How the map is fetched (default: the download window, unattended).
  void SetFetch(MapZoneFetch fetch) { m_fetch = std::move(fetch); }

  void NewSearch();
  void UseThisMap();
  void InBrowser();
  // The page's body text as last read.
  QString Body() const { return m_body; }
  // Why the page cannot be shown (the browser engine could not start or its page process
  // ended), as the page area shows it; empty while the page works.
  QString PageProblem() const { return m_pageProblem; }

Q_SIGNALS:
  // The page's body was read again (after a load finished); the fields are filled by then.
  void bodyRead();

private:
  void loadStarted();
  void loadProgress(int progress);
  void loadFinished(bool ok);
  void fillFields();
  void readBody();
  void updateUseThisMap();
  void showPageProblem(const QString &problem);

  std::unique_ptr<Ui::TfMapZone> ui;
  WebPageEngine *m_page = nullptr;  // owned by the page area; nullptr when the engine is missing
  QLabel *m_problem = nullptr;
  QString m_pageProblem;
  MapZoneSettings m_settings;
  MapZoneFetch m_fetch;
  QString m_target;
  QString m_streetNumber;
  QString m_streetName;
  QString m_body;
  bool m_loading = false;
  bool m_result = false;
};

// Shows the form modally on the provider's page and answers whether a map was taken into
// `target` (downloaded and a picture).
bool ShowMapZone(const QString &target, const QString &caption, const QString &streetNumber, const QString &streetName);

}  // namespace kivo
