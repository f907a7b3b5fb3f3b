// "Maintain Misc Items": the second board of System Maintenance, with more editors and the bulk
// repairs of the data (maintenance/MiscTools does the work).
//
//   ShowMaintainMisc();   // modal, freed afterwards
#pragma once

#include "ui/KivostdForm.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfMaintainMisc;
class TfReSaveProperty;
class TfActivityPurge;
class TfReUploadPhotos;
}  // namespace Ui

namespace kivo {

enum class TResaveKind;

class TfMaintainMisc : public QDialog {
  Q_OBJECT
public:
  explicit TfMaintainMisc(QWidget *parent = nullptr);
  ~TfMaintainMisc() override;

  void AdvertFixClick();
  void DeleteDuplicateActivityClick();
  void GenerateListedActivityClick();
  void LoadVisionPhotosClick();
  void CreateRestatchClick();

private:
  std::unique_ptr<Ui::TfMaintainMisc> ui;
};

void ShowMaintainMisc();

// One form for re-saving PROPERTY, CONTACT or ADTEXT through their record rules.
class TfReSaveProperty : public QDialog {
  Q_OBJECT
public:
  TfReSaveProperty(TResaveKind kind, QWidget *parent = nullptr);
  ~TfReSaveProperty() override;

  // "Begin": every row saved again, the gauge following, until the end or "Cancel".
  void BeginClick();
  // Called after each row (tests cancel from here); null by default.
  std::function<void(int done)> onStep;

protected:
  void reject() override;

private:
  std::unique_ptr<Ui::TfReSaveProperty> ui;
  TResaveKind m_kind;
  bool m_running = false;
  bool m_cancelled = false;
};

void ShowResaveProperty();
void ShowResaveContact();
void ShowResaveAdtext();

// "Activity Purge": activities up to a date counted or deleted, all or of chosen kinds.
class TfActivityPurge : public QDialog {
  Q_OBJECT
public:
  explicit TfActivityPurge(QWidget *parent = nullptr);
  ~TfActivityPurge() override;
  void GoClick();
  // The statement "Go" runs with the choices made.
  QString Statement() const;

private:
  void updateEnabled();
  std::unique_ptr<Ui::TfActivityPurge> ui;
};

// The form is made once and kept.
void ShowPergeActivity();

// "Re-Upload Photos": forgets which photos were sent to one web site.
class TfReUploadPhotos : public QDialog {
  Q_OBJECT
public:
  explicit TfReUploadPhotos(QWidget *parent = nullptr);
  ~TfReUploadPhotos() override;
  void OKClick();

private:
  std::unique_ptr<Ui::TfReUploadPhotos> ui;
};

}  // namespace kivo
