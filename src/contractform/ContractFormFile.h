// The ".wpf" file of templates and saved contracts: versioned XML with each page's scan embedded,
// so one file carries the whole form.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <contractform version="1">
//    <options>SettingsFile=Default</options>
//    <page caption="Details" width="210" height="297">
//     <background>iVBORw0KGgo...</background>            (base64 of the scan's own file bytes)
//     <object kind="text" name="VendorName" x="30" y="52.5" width="80" height="6" font="Liberation Sans"
//             size="10" bold="0" italic="0" underline="0" halign="0" valign="0" wrap="1" input="1"
//             group="" checked="0" linewidth="0.3">
//      <text>J Smith</text>
//      <formattedtext>{\rtf1 ...}</formattedtext>
//     </object>
//    </page>
//   </contractform>
//
// Numbers are written with "." in their shortest exact form, so every value reads back the same.
// Files from elsewhere are held to limits (file size, pages, objects, text, scan size); a damaged,
// foreign or newer file is refused with a message and the form passed in is left as it was. The
// old form editor's binary files are recognised and refused: their layout cannot be read.
#pragma once

#include "contractform/ContractForm.h"

#include <QString>

#include <functional>

namespace kivo {

struct ContractFileLimits {
  qint64 maxFileBytes = 96LL * 1024 * 1024;
  int maxPages = 32;
  int maxObjectsPerPage = 5000;
  int maxTextChars = 256 * 1024;  // one object's text or formatted text, and the options
  qint64 maxBackgroundBytes = 32LL * 1024 * 1024;
  int maxBackgroundSide = 16000;  // pixels of a scan, each way (A4 at 1200 dpi fits)
  double maxPageMm = 2000;        // a page's width and height
};

enum class ContractFileError {
  None,
  CannotOpen,
  TooLarge,
  OldBinary,
  Foreign,
  Newer,
  Damaged,
  OverLimit,
  WriteFailed,
  Cancelled
};

struct ContractFileResult {
  ContractFileError error = ContractFileError::None;
  QString message;  // what the user is told; empty when ok
  explicit operator bool() const { return error == ContractFileError::None; }
};

// The newest format version this program writes and reads.
constexpr int kContractFormatVersion = 1;

// Reads the file into `form`, which changes only when the whole file was read.
ContractFileResult LoadContractForm(const QString &fileName, TWPForm &form, const ContractFileLimits &limits = {});
// The same from bytes; `fileName` only names the file in messages.
ContractFileResult ReadContractForm(const QByteArray &bytes, const QString &fileName, TWPForm &form,
                                    const ContractFileLimits &limits = {});

// The form as the file's bytes.
QByteArray WriteContractFormBytes(const TWPForm &form);

// Writes the file in one step: the old file stays whole until the new one is complete. `progress`
// (may be empty) hears the bytes written so far and the total, and answers false to stop: the save
// is then cancelled and the old file stays.
ContractFileResult SaveContractForm(const TWPForm &form, const QString &fileName,
                                    const std::function<bool(qint64, qint64)> &progress = {});

// True for the old form editor's binary files (Delphi's component stream, or the pack's own marks
// near the start): a layout this program cannot read.
bool IsOldBinaryContractForm(const QByteArray &head);

}  // namespace kivo
