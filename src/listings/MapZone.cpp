// "Map Zone": the provider's page in the browser engine (loaded with the page), filled through
// JavaScript.
#include "listings/MapZone.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/listings/ListingActions.h"
#include "ui/OnDemandModule.h"
#include "ui/webget.h"

#include "ui_MapZone.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kivo {

namespace mapzone {

// The values travel into the page as JSON literals, never as script text.
QString fillScript(const QString &number, const QString &name) {
  // Number "12" and name "Queen Street" become ["12","Queen Street"]. A quote or backslash in a
  // name is escaped by the JSON writer, so it cannot end the string early.
  const QString values = QString::fromUtf8(QJsonDocument(QJsonArray{number, name}).toJson(QJsonDocument::Compact));
  // The function is called at once with the array as v, so v[0] is the number and v[1] the name.
  // Every form on the page is searched for the two field names; a page without them is left as it
  // is, and script errors are swallowed.
  return QStringLiteral(
             "(function(v){try{for(const f of document.forms){for(const e of f.elements){"
             "if(e.name==='stNumber')e.value=v[0];else if(e.name==='nameOfSt')e.value=v[1];}}}"
             "catch(x){}})(") +
         values + QStringLiteral(");");
}

}  // namespace mapzone

TfMapZone::TfMapZone(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfMapZone>()) {
  ui->setupUi(this);
  setWindowState(windowState() | Qt::WindowMaximized);
  m_settings = ReadMapZoneSettings();
  // The default fetch; SetFetch replaces it. The message pointer may be null, so the text is
  // copied only when the caller asked for it.
  m_fetch = [](const QString &source, const QString &target, QString *message) {
    const WebGetResult r = WebGetFile(source, target, true);
    if (message)
      *message = r.message;
    return r.ok;
  };
  ui->bbUseThisMap->setDefaultAction(ui->aUseThisMap);
  // Stays off until updateUseThisMap() finds a map in a page body that has finished loading.
  ui->aUseThisMap->setEnabled(false);
  ui->Gauge->setVisible(false);
  // "In Browser" is a developer's aid: shown only in developer mode.
  ui->bbInBrowser->setVisible(kivoIni().readBool(QStringLiteral("Setup"), QStringLiteral("DeveloperMode"), false));

  // The page area holds the engine's view, or the reason it cannot.
  auto *area = new QVBoxLayout(ui->WebPanel);
  area->setContentsMargins(0, 0, 0, 0);
  // The label has to exist before the engine is created, because showPageProblem() writes to it,
  // both from the failure callback and directly when there is no engine.
  m_problem = new QLabel(ui->WebPanel);
  m_problem->setObjectName(QStringLiteral("lPageProblem"));
  m_problem->setAlignment(Qt::AlignCenter);
  m_problem->setWordWrap(true);
  m_problem->setVisible(false);
  area->addWidget(m_problem);
  QString problem;
  m_page = CreateWebPageEngine(ui->WebPanel, &problem);
  if (m_page) {
    m_page->onLoadStarted = [this] { loadStarted(); };
    m_page->onLoadProgress = [this](int progress) { loadProgress(progress); };
    m_page->onLoadFinished = [this](bool ok) { loadFinished(ok); };
    m_page->onFailure = [this](const QString &why) { showPageProblem(why); };
  } else {
    showPageProblem(problem);
  }
  connect(ui->bbNewSearch, &QPushButton::clicked, this, [this] { NewSearch(); });
  connect(ui->bbBack, &QPushButton::clicked, this, [this] {
    if (m_page)
      m_page->back();
  });
  connect(ui->bbInBrowser, &QPushButton::clicked, this, [this] { InBrowser(); });
  connect(ui->aUseThisMap, &QAction::triggered, this, [this] { UseThisMap(); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfMapZone::~TfMapZone() {
  // Left to the page area, the page would go only in the base class destructor, after ui and
  // m_body are already destroyed, while its callbacks still hold this pointer. Deleting a null
  // page does nothing.
  delete m_page;  // the page stops reporting before the controls it reports to go
}

void TfMapZone::SetCallData(const QString &target, const QString &streetNumber, const QString &streetName) {
  m_target = target;
  // The number and name are stored in reduced form and go into the page when the load finishes, so
  // this must be called before NewSearch().
  m_streetNumber = MapZoneStreetNumber(streetNumber);
  m_streetName = MapZoneStreetName(streetName);
  m_result = false;
}

void TfMapZone::NewSearch() {
  const QString page = MapZoneGeocodePage(m_settings);
  if (page.isEmpty()) {
    messageDlg(QStringLiteral("The map provider's address is not set up ([Maps] MapZoneHost and "
                              "MapZoneOrganisation in the settings)."),
               MsgType::Warning, Ok);
    return;
  }
  if (!m_page) {
    messageDlg(QStringLiteral("The map page cannot be shown: ") + m_pageProblem, MsgType::Warning, Ok);
    return;
  }
  // The page exists at this point, so a problem text means it failed earlier. The label gives way
  // to the view again before the address is loaded.
  if (!m_pageProblem.isEmpty()) {  // a new search gets a new page process
    m_pageProblem.clear();
    m_problem->setVisible(false);
    m_page->widget()->setVisible(true);
  }
  m_page->setUrl(QUrl(page));
}

void TfMapZone::showPageProblem(const QString &problem) {
  m_pageProblem = problem.isEmpty() ? QStringLiteral("The browser engine stopped.") : problem;
  m_loading = false;
  // The body is emptied before updateUseThisMap(), so a map from the page that failed cannot be
  // taken. In the constructor this runs with no page: the hint to try again is then left out and
  // there is no view to hide.
  m_body.clear();
  ui->Gauge->setVisible(false);
  updateUseThisMap();
  m_problem->setText(QStringLiteral("The map page cannot be shown.\n\n") + m_pageProblem +
                     (m_page ? QStringLiteral("\n\n\"New Search\" tries again.") : QString()));
  m_problem->setVisible(true);
  if (m_page)
    m_page->widget()->setVisible(false);
}

void TfMapZone::InBrowser() {
  // With an engine this is the page being shown; without one it is the provider's start page. The
  // address also goes to the clipboard.
  const QUrl url = m_page ? m_page->url() : QUrl(MapZoneGeocodePage(m_settings));
  QGuiApplication::clipboard()->setText(url.toString());
  OpenUrl(url);
}

void TfMapZone::loadStarted() {
  // The body of the previous page is still held while the next one loads, so this flag is what
  // keeps its map from being taken in the meantime.
  m_loading = true;
  updateUseThisMap();
}

void TfMapZone::loadProgress(int progress) {
  ui->Gauge->setMaximum(100);
  ui->Gauge->setValue(qBound(0, progress, 100));
  // A page that reports 100 has finished loading, as one that reports 0 has not begun.
  ui->Gauge->setVisible(MapZoneGaugeShown(progress) && progress < 100);
}

void TfMapZone::loadFinished(bool) {
  m_loading = false;
  ui->Gauge->setVisible(MapZoneGaugeShown(-1));
  // Only the start page gets the number and name; pages reached from it are left alone. The
  // filling script is sent before the body is asked for. The load's success flag is ignored, so
  // the body is read after a failed load too.
  if (m_page->url() == QUrl(MapZoneGeocodePage(m_settings)))
    fillFields();
  readBody();
}

void TfMapZone::fillFields() { m_page->runJavaScript(mapzone::fillScript(m_streetNumber, m_streetName), {}); }

void TfMapZone::readBody() {
  // The script's answer arrives later through a callback, when the dialog may already be gone; the
  // guarded pointer is then null and the answer is dropped.
  QPointer<TfMapZone> self(this);
  m_page->runJavaScript(QStringLiteral("document.body ? document.body.innerHTML : ''"), [self](const QVariant &body) {
    if (!self)
      return;
    self->m_body = body.toString();
    self->updateUseThisMap();
    Q_EMIT self->bodyRead();
  });
}

void TfMapZone::updateUseThisMap() { ui->aUseThisMap->setEnabled(!m_loading && MapZoneBodyHasMap(m_body)); }

void TfMapZone::UseThisMap() {
  // This method is public, so a direct call has to meet the same condition as the button.
  if (!ui->aUseThisMap->isEnabled())
    return;
  QString problem;
  const QString path = MapZoneImagePath(m_body, &problem);
  // Here and after a failed fetch the dialog stays open, so the user can look for another map.
  if (path.isEmpty()) {
    messageDlg(problem, MsgType::Warning, Ok);
    return;
  }
  if (!TakeMapZoneImage(MapZoneImageUrl(m_settings, path), m_target, m_fetch, &problem)) {
    messageDlg(QStringLiteral("The map could not be taken: ") + problem, MsgType::Warning, Ok);
    return;
  }
  // Set only once the image is in the target file; closing the dialog any other way leaves it
  // false, which is what ShowMapZone() then returns.
  m_result = true;
  accept();
}

bool ShowMapZone(const QString &target, const QString &caption, const QString &streetNumber,
                 const QString &streetName) {
  TfMapZone form;
  form.SetCallData(target, streetNumber, streetName);
  form.setWindowTitle(caption);
  form.NewSearch();
  form.exec();
  return form.Result();
}

}  // namespace kivo

#include "moc_MapZone.cpp"
