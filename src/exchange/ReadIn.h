// Read-ins, the synchronisation server and System Maintenance as the rest of the program opens
// them, with the "Read in Data" hub. Screens not part of this version yet say so and report
// nothing done.
#pragma once

#include "transfer/LegacyTextFiles.h"
#include "transfer/ReadInContext.h"
#include "ui/KivostdForm.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class TReadinKivo;
}

namespace kivo {

// "Transfer Data from Synchro Server". False: nothing was read in.
bool ShowSyncroServerReadIn();

// The "Read in Data" hub: every file read-in by what it brings in, the transfer folder and the
// switches its readers share. Commands whose readers are not part of this version are disabled
// and say so in their hints.
//
//   T__dmRead &dm = Create_dmRead();
//   TReadinKivo hub;                 // reader mode when run as "readkivo" or with "--reader"
//   hub.AutoReadIn();                // a transfer disk is offered for reading first
//   Free_dmRead();
class TReadinKivo : public TStdForm {
  Q_OBJECT
public:
  explicit TReadinKivo(QWidget *parent = nullptr);
  // With the program file and arguments reader mode is decided on (tests).
  TReadinKivo(const QString &programFile, const QStringList &arguments, QWidget *parent = nullptr);
  ~TReadinKivo() override;

  // Shows the hub modally. When the removable-media folder holds a medium with "kivovd.trn" and
  // the transfer folder is that folder, first offers to read it with "kivobuy.txt" and
  // "SaleHist.txt" by itself. True when something was read in.
  bool AutoReadIn();

  ReadInContext &Context() { return m_context; }
  // Runs the command of that control or menu entry, as clicking it does.
  void RunCommand(const QString &command);
  // Enables the commands whose readers are registered; the others are disabled with a hint.
  void UpdateCommands();
  // Reads every ".trn" file of the transfer folder in name order, each parsed whole first; the
  // counts are shown at the end (also after an error) and the log kept in the settings folder.
  // True when a listing was added or updated.
  bool ReadListClick();

  // "Misc" > "Kivora": the legacy office's salespeople, solicitors, suburbs, buyers, the listings
  // buyers purchased, and sales history. A file given (the automatic read) is read as it is;
  // otherwise the fixed name in the transfer folder while unattended, else the file asked for.
  // The counts are shown at the end and the log kept in the settings folder. True when a row
  // was added or updated.
  bool LoadSperClick(const QString &file = QString());
  bool LoadSolClick(const QString &file = QString());
  bool LoadSubClick(const QString &file = QString());
  bool ReadBuyClick(const QString &file = QString());
  bool BReadBuyerPlusListingClick(const QString &file = QString());
  bool ReadHistoryClick(const QString &file = QString());

  // "Sales" and "Buyers / Contacts": sales statistics (REINZ residential and rural, Valpak-3,
  // Realty Data Systems) and contact lists (RPNZ, Palm Desktop). True when a row was added.
  bool ReadREINZClick();
  bool bREINZRuralClick();
  bool bVNZClick(const QString &file);
  bool bbRealtyDataSystemsClick(const QString &file);
  bool bRPNZClick(const QString &file);
  bool bPalmDesktopClick(const QString &file);
  // Fills the suburb-by-roll table from "vnzroll.txt" under the data root; false (said) when it
  // is missing.
  bool LoadRollTable();

protected:
  void FormCreate();
  void FormDestroy();

private:
  void bindCommands();
  void registerLegacyReaders();
  void registerStatReaders();
  // The file of a legacy reader, or empty when there is none to read (quietly).
  QString legacyFile(LegacyRead what, bool mayBeUnattended, const QString &given);
  bool readLegacyFile(LegacyRead what, const QString &file);

  std::unique_ptr<Ui::TReadinKivo> ui;
  ReadInContext m_context;
  bool m_readSomething = false;
};

// The main menu's hub: the read-in module made when missing, the hub shown through AutoReadIn,
// then both freed. True when something was read in.
bool RunReadInHub();

}  // namespace kivo
