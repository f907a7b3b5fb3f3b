// "Maintain Advert Publications" (ADPAPER through the global data module) and the row editor
// "Modify Advert Publication", whose e-mail template takes tags dragged from "Available Fields".
//
//   ShowMaintAdPub();    // modal; the list form is kept for the run
#pragma once

#include "ui/KivostdForm.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfMaintAdPub;
class TfModifyAdPub;
}  // namespace Ui

namespace kivo {

class DataSource;

// The tags a publication's template may hold, in the order offered.
const QStringList &AdPubTemplateTags();

class TfModifyAdPub : public QDialog {
  Q_OBJECT
public:
  explicit TfModifyAdPub(DataSource *source, QWidget *parent = nullptr);
  ~TfModifyAdPub() override;

  // A tag dropped on the template at the viewport point: the caret goes to the character under
  // it, the tag is put in there, the template is written to its field and the caret left after
  // the tag.
  void DropTagAt(const QString &tag, const QPoint &viewportPos);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::unique_ptr<Ui::TfModifyAdPub> ui;
};

// The row editor on the current ADPAPER row; true when closed with OK.
bool ShowModifyAdPub(QWidget *parent = nullptr);

class TfMaintAdPub : public TStdForm {
  Q_OBJECT
public:
  explicit TfMaintAdPub(QWidget *parent = nullptr);
  ~TfMaintAdPub() override;

  void InsertClick();
  void EditClick();
  void DeleteClick();
  // The row editor; the default shows TfModifyAdPub (tests answer it).
  std::function<bool()> ModifyRow;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void modify();
  std::unique_ptr<Ui::TfMaintAdPub> ui;
  DataSource *m_source = nullptr;
};

extern QPointer<TfMaintAdPub> MaintAdPub;
void ShowMaintAdPub();

}  // namespace kivo
