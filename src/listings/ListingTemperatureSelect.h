// "Find By Temperature": the Gallery's temperature condition, kept in its name=value list.
//
//   TfListingTemperature form;
//   if (SelectListingTemperature(form, sel.ExtraSQL))
//     refresh();     // ExtraSQL holds "SQL", "Equality" and "Temperature", or nothing ("All")
//
// The rows are the global data module's temperature list (Code, shown by Description).
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TfListingTemperature;
}

namespace kivo {

class TfListingTemperature : public QDialog {
  Q_OBJECT
public:
  explicit TfListingTemperature(QWidget *parent = nullptr);
  ~TfListingTemperature() override;

  // Loads the list's choice, shows the form modally; true on OK and on "All / Clear Selection".
  bool Execute(QStringList &extraSQL);

private:
  std::unique_ptr<Ui::TfListingTemperature> ui;
  bool m_all = false;
};

bool SelectListingTemperature(TfListingTemperature &form, QStringList &extraSQL);

}  // namespace kivo
