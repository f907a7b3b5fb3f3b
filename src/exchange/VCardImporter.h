// "Import VCard(s)": contacts read in from one or more vCard files. Every card of every chosen file
// is read; a file that cannot be read is named and changes nothing; each contact is written on its
// own and matched against every contact, so reading the same files again adds no one.
//
//   TfVCardImporter importer;
//   importer.Start();        // asks for the files, then runs by itself and closes
#pragma once

#include "ui/TransferAbstractClass.h"

#include <QString>
#include <QStringList>

namespace kivo {

class TfVCardImporter : public TfTransferAbstractClass {
  Q_OBJECT
public:
  explicit TfVCardImporter(QWidget *parent = nullptr);
  ~TfVCardImporter() override;

  // Asks for the files ("VCards|*.vcf|All Files|*.*", several at once) and, when some were chosen,
  // shows the window modally; it begins by itself. True when a contact was added or updated.
  bool Start();
  // Shows the window modally on these files, beginning by itself (what Start does after asking).
  bool Run(const QStringList &files);

  // The log of the last run, as kept in the settings folder.
  QString LogText() const { return m_logText; }

protected:
  void aBeginExecute() override;

private:
  QStringList m_files;
  QString m_logText;
  bool m_changed = false;
};

// The hub's "VCard(s)" entry: the read-in module made when missing, then the importer.
bool ImportVCards();

}  // namespace kivo
