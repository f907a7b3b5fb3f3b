// One advertising insertion to be created for several listings, as the "Add Advertising
// Insertions" dialog fills it and the Gallery's batch action uses it.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace kivo::db {
class Dataset;
}

namespace kivo {

struct TAdInsData {
  double Date = 0;  // day number (see data/DayNumber.h)
  QString Description;
  QString PaperCode;
  float Cost = 0;
  QStringList Messages;  // filled by the caller's processing
};

// The Code of every publication, in the table's order.
QStringList AdPaperCodes(db::Dataset &adPaper);

// The cost box's text as a number: "." is the decimal point whatever the desktop's language;
// 0 when the text is not a number.
float AdInsCost(const QString &text);

// Whether the cost box holding `text` takes a typed character: once the text holds a ".", only
// digits (and backspace) are taken.
bool AdInsCostKeyAccepted(const QString &text, QChar typed);

// Fills `data` from the dialog's values. The description names the publication whose Code is
// `paperCode` ("Advert in <Paper> - <Description>"), found in `adPaper` (its current row moves
// there); a code that names no publication gives "Advert in <code>", never another row's names.
void FillAdInsData(TAdInsData &data, const QDate &date, const QString &paperCode, const QString &costText,
                   db::Dataset &adPaper);

}  // namespace kivo
