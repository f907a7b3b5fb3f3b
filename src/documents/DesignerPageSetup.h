// "Page Setup" of the report designer: paper (a named size or a custom one in tenths of a
// millimetre), orientation, duplex, margins, columns for labels and cards with the gap between
// them, and the report's title. OK is only possible while the values make a usable page; the
// reason shows under them as they are typed.
#pragma once

#include "report/ReportDefinition.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TDesignerPageSetup;
}

namespace kivo {

class TDesignerPageSetup : public QDialog {
  Q_OBJECT
public:
  explicit TDesignerPageSetup(QWidget *parent = nullptr);
  ~TDesignerPageSetup() override;

  void SetPageSetup(const report::PageSetup &page);
  // The page as entered (a named paper's size is its own); the settings it does not show are
  // kept from SetPageSetup.
  report::PageSetup PageSetup() const;
  // Why the page cannot be used, empty when it can.
  QString Problem() const;
  void accept() override;

private:
  void paperChanged();
  void check();

  std::unique_ptr<Ui::TDesignerPageSetup> ui;
  report::PageSetup m_page;
};

}  // namespace kivo
