// What the Read in Data hub and its readers share, without widgets: the transfer folder, the
// switches, reader mode, the suburb-by-roll table, and the dispatch table of the hub's commands.
//
//   ReadInContext context(QCoreApplication::applicationFilePath(), QCoreApplication::arguments());
//   context.setReader("ReadListClick", [&](const QString &file) { return readTransferFiles(); });
//   for (const ReadInDispatch &d : ReadInDispatchTable())
//     button(d.command)->setEnabled(context.available(d));   // readers not here stay disabled
//
// A command runs its reader when one is registered under the dispatch row's reader name; the
// others are not available in this version yet.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

// One command of the hub: the control or menu entry (by object name), its caption, the reader it
// starts, and the file dialog it asks with first (no filter: it asks for no file).
struct ReadInDispatch {
  QString command;
  QString caption;
  QString reader;
  QString filter;
  QString folder;  // the dialog's initial folder: "a:\" the removable-media folder, empty cleared
  QString defaultExt;
  bool hiddenInReaderMode = false;
};

// Every command of the hub, in the order the form shows them (buttons, then the menus).
const QList<ReadInDispatch> &ReadInDispatchTable();
// The row of `command` (a control or menu entry's object name); nullptr when there is none.
const ReadInDispatch *FindReadInDispatch(const QString &command);

class ReadInContext {
public:
  // A reader: given the chosen file (empty when its command asks for none); true when it read
  // something in.
  using Reader = std::function<bool(const QString &file)>;

  ReadInContext(const QString &programFile, const QStringList &arguments);

  // The program runs as the office's reader: its file is named "readkivo" (any case and
  // extension; "READKIVO.EXE" of old) or it was started with "--reader".
  static bool IsReaderMode(const QString &programFile, const QStringList &arguments);

  bool ReaderMode() const { return m_readerMode; }
  // The transfer folder, without a trailing separator: in reader mode "Olddat" under the data
  // root, otherwise the removable-media folder, so that a transfer disk is read by itself.
  const QString &TrnDir() const { return m_trnDir; }
  void SetTrnDir(const QString &folder);
  // The transfer folder is the removable-media folder (the old "A:").
  bool TrnDirIsRemovableMedia() const;
  // A file of the transfer folder, found without regard to case; empty when there is none.
  QString TransferFile(const QString &name) const;

  bool ReadAlterations = false;
  bool TenCharacterDates = false;
  // One value for the whole program: legacy readers take their files from the transfer folder
  // under their fixed names instead of asking.
  static bool Unattended();
  static void SetUnattended(bool on);

  // The suburb of a roll number (1 to 40000); empty outside that range or when none is known.
  QString RollSuburb(int roll) const;
  void SetRollSuburb(int roll, const QString &suburb);

  void setReader(const QString &name, Reader reader);
  bool available(const ReadInDispatch &d) const { return hasReader(d.reader); }
  // A reader registered empty is taken away again.
  bool hasReader(const QString &name) const {
    const auto it = m_readers.constFind(name);
    return it != m_readers.cend() && bool(*it);
  }
  // Runs the reader; false when it is not registered (nothing is read).
  bool run(const QString &name, const QString &file);
  // The initial folder of a dialog folder as the table names it ("a:\", "c:\", empty).
  QString DialogFolder(const QString &folder) const;

private:
  bool m_readerMode = false;
  QString m_trnDir;
  QStringList m_rolls;
  QHash<QString, Reader> m_readers;
};

// A dialog filter as the hub's table writes it ("Text|*.txt;*.csv|All Files|*.*") in the form the
// file prompts take ("Text (*.txt *.csv);;All Files (*.*)").
QString QtFileFilter(const QString &filter);

// What a command that is not available yet says as its hint.
QString NotAvailableYetHint(const QString &caption);

}  // namespace kivo
