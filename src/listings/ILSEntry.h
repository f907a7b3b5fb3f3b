// "Internet Listing System Entry": a listing's REALENZ_MAIN row (pricing, subdivision, class,
// sale type, levels, bathrooms, features by property class) and its photos marked online.
//
//   ShowILSEntry("A00012");   // edits the row or starts one; OK posts, anything else cancels
//
// The features frame is built from the record writer's heading tables, one field per feature of
// the chosen class; switching class keeps what was typed in the other class's fields in the row.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include <memory>

class QWidget;

namespace Ui {
class TfILSEntry;
}

namespace kivo {

class DataSource;
class DatasetModel;

class TfILSEntry : public QDialog {
  Q_OBJECT
public:
  explicit TfILSEntry(QWidget *parent = nullptr);
  ~TfILSEntry() override;

  // Loads the current tMain row into the widgets ("Editing Record" or "New Record").
  void LoadRow(bool existing);
  // The class whose frame shows (1, 2 or 3).
  int FrameClass() const { return m_frameClass; }

protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void buildFrame(int listingType);
  void storeFrame();
  void storeRow();
  void updatePriceBoxes();
  void fillListingTypes();
  void classChosen(int listingType);
  void photoGroupChosen();
  void reUpload();
  void deleteRow();
  void lookupSubDivision();
  void ok();

  std::unique_ptr<Ui::TfILSEntry> ui;
  DataSource *m_photoSource = nullptr;
  DatasetModel *m_photoModel = nullptr;
  QWidget *m_frame = nullptr;
  int m_frameClass = 0;
  bool m_loading = false;
};

// Opens the entry for a listing reference, modally.
void ShowILSEntry(const QString &ref);
// The subdivision picker; the chosen SubdivisionNumber, or -1 when cancelled.
int ShowRealENZSubDivLookup();

}  // namespace kivo
