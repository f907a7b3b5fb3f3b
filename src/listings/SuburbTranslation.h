// "Suburb Translation": the office's suburbs mapped to the Allvane portal's suburb and region
// (SUBURBTRANSLATION), edited in a grid with a navigator; "Lookup Suburb" fills the current row
// from the portal's region and suburb list. The REAXML export reads the table through
// TranslateToAllvaneSuburb.
//
//   ShowSuburbTranslation(parent);   // modal
#pragma once

#include "db/Table.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfSuburbTranslation;
}

namespace kivo {

class DataSource;

// Puts the row into edit state (unless it is already being edited or inserted) and gives it the
// portal's suburb and region; the row is posted when the user posts or leaves it.
void ApplyPortalSuburb(db::Dataset &translations, const QString &region, const QString &suburb);

class TfSuburbTranslation : public QDialog {
  Q_OBJECT
public:
  explicit TfSuburbTranslation(QWidget *parent = nullptr);
  ~TfSuburbTranslation() override;

  db::Table &Translations() { return m_table; }
  // The picker of the portal's suburbs: region and suburb out, true on OK. Defaults to the
  // region and suburb list window.
  std::function<bool(QString &region, QString &suburb)> PickSuburb;

  void sbLookupSuburbClick();

protected:
  void done(int result) override;

private:
  void step(const std::function<void()> &move);
  std::unique_ptr<Ui::TfSuburbTranslation> ui;
  db::Table m_table{QStringLiteral("SUBURBTRANSLATION")};
  DataSource *m_source = nullptr;
};

void ShowSuburbTranslation(QWidget *parent = nullptr);

}  // namespace kivo
