// "Maintain Salespeople" / "Maintain Solicitors": the contacts of status "SP" or "SOL" with the
// salesperson's office settings (SPERS), login password and photos, and "Change Code".
//
//   ShowMaintSPSol("SP", "KH");    // salespeople, on KH
//   ShowMaintSPSol("SOL", "");     // solicitors
//
// One form for both, kept for the run; its mode (an enum, the caption follows) is set by each
// call. The contact row and its SPERS row are edited and posted together. The office pages show
// only while the office acts (TPermission.SperCode "O"); codes are changed only by the office.
#pragma once

#include "data/contacts/SperCodeChange.h"
#include "db/Table.h"
#include "ui/KivostdForm.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TMaintSPSol;
}

namespace kivo {

class DataSource;
class TDBPic;

class TMaintSPSol : public TStdForm {
  Q_OBJECT
public:
  explicit TMaintSPSol(QWidget *parent = nullptr);
  ~TMaintSPSol() override;

  // Sets the mode, opens the rows on `code` (when given and found) and shows the form modally.
  void Execute(SPSolMode mode, const QString &code);
  // Sets the mode and positions the rows without showing (Execute's first half).
  void Prepare(SPSolMode mode, const QString &code);
  SPSolMode Mode() const { return m_mode; }

  db::Table SPSol{QStringLiteral("CONTACT"), this};
  db::Table tSperExtra{QStringLiteral("SPERS"), this};

  // The buttons' work, also for tests.
  void NewPerson();
  void DeletePerson();
  void ChangeCode();
  void ChangePassword();
  void LookupPerson();
  void ShowCommissionPage();
  // The photo menu's items on picture 1 or 2.
  void ViewPicture(int n);
  void CopyPicture(int n);
  void EditPicture(int n);
  void PastePicture(int n);
  void DeletePicture(int n);
  void FixPictureAspect(int n);
  TDBPic *Picture(int n) const;
  // The file picture n shows now; empty when none.
  QString PictureFile(int n) const;

protected:
  void done(int result) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void guarded(const std::function<void()> &step);
  void showRecord();
  void showPictureMenu(int n, const QPoint &at);
  void repaintPictures();

  std::unique_ptr<Ui::TMaintSPSol> ui;
  DataSource *m_source = nullptr;
  DataSource *m_extraSource = nullptr;
  SPSolMode m_mode = SPSolMode::Salespeople;
  bool m_showing = false;
};

extern QPointer<TMaintSPSol> MaintSPSol;

// The kept form on the kind ("SOL": solicitors, anything else: salespeople) and code.
void ShowMaintSPSol(const QString &kind, const QString &code);

}  // namespace kivo
