// T__dmTaskTemplates: task templates (TASKTEMPLATEHEADER and its TASKTEMPLATEITEMS, joined by
// ShortCode), applying one to a contact or listing, building one from activities, and the task
// template file ("*.tasks"), the client datasets' data packet of one template's items.
//
//   T__dmTaskTemplates &m = CreateTaskTemplateData();
//   QList<TTemplateLine> lines = m.TemplateLines("FUP1", QDate(2024, 5, 5));
//   int made = m.ApplyTemplate("FUP1", contact, listing, lines);   // one transaction
//   m.ExportTemplate("FUP1", "/tmp/Follow up.tasks");
//   m.ImportTemplateFile("/tmp/Follow up.tasks");                    // asks through the dialogs
//
// Every change of several rows (apply, import with overwrite or rename, copy, delete) is one
// transaction: a failure leaves the templates and activities as they were. Codes are values, so
// any character ("'", "\"") is only data.
#pragma once

#include "data/contacts/TaskTemplateFile.h"
#include "db/DataPacket.h"
#include "db/Table.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

namespace kivo {

// One line of the templater: an item of the template on its date.
struct TTemplateLine {
  int lineOrder = 0;
  QString description;
  QDateTime when;
  bool ticked = false;
};

// The start date plus DaysAfterStart days, the fraction giving the time of day (to the second).
QDateTime TemplateItemDateTime(const QDate &start, double daysAfterStart);
// Days from the start date to a date and time, with the time as the fraction.
double DaysAfterStart(const QDate &start, const QDateTime &when);
// "ddd" of the date; and the date in the short form with the time unless it is midnight.
QString TemplateItemWeekday(const QDateTime &when);
QString TemplateItemWhen(const QDateTime &when);
// "New" in the items: the last LineOrder down to a multiple of 100, plus 100.
int NextTemplateLineOrder(int lastLineOrder);

class T__dmTaskTemplates : public QObject {
  Q_OBJECT
public:
  // Opens the header and item tables; DbError when they cannot be opened.
  explicit T__dmTaskTemplates(QObject *parent = nullptr);
  ~T__dmTaskTemplates() override;

  db::Table tTTHeader{QStringLiteral("TASKTEMPLATEHEADER")};
  db::Table tTTItems{QStringLiteral("TASKTEMPLATEITEMS")};  // the current header's items

  // Whether a header has that ShortCode (bound; exact).
  static bool TemplateExists(const QString &shortCode);
  // Places the header on the ShortCode; false when there is none.
  bool LocateTemplate(const QString &shortCode);

  // The template's items in LineOrder from that start, ticked as their ByDefault says.
  QList<TTemplateLine> TemplateLines(const QString &shortCode, const QDate &start);
  // Creates an uncompleted activity for each ticked line, in one transaction, and answers how
  // many. DbError (nothing created) when the template or the item of a ticked line is gone.
  int ApplyTemplate(const QString &shortCode, int contact, int listing, const QList<TTemplateLine> &lines);

  // A new template of that code, description and target with one item per activity row
  // (`rows`: values of Date_, Time_, TypeID, Description, ShowOn in selection order). False,
  // after "Error, shortcode already exists", when the code is taken. One transaction.
  struct TActivityRow {
    QDate date;
    QTime time;
    QString typeId, description, showOn;
  };
  bool CreateFromActivities(const QString &shortCode, const QString &description, const QString &target,
                            const QDate &start, const QList<TActivityRow> &rows);

  // "Copy": a code of exactly 4 characters not yet used gets a copy of the template's items and
  // a header without description or target. False when refused (an existing code says "Error,
  // shortcode already exists"). One transaction.
  bool CopyTemplate(const QString &fromShortCode, const QString &newShortCode);
  // Deletes the template's items and header together.
  void DeleteTemplate(const QString &shortCode);

  // The template's items as a data packet, every field in the table's order.
  db::DataPacket ExportPacket(const QString &shortCode);
  // Saves them as a task template file, replacing it atomically: the XML data packet unless our
  // binary form is asked for. Reading goes by content, so either form imports under any name.
  void ExportTemplate(const QString &shortCode, const QString &fileName, TemplateFileForm form = TemplateFileForm::Xml);

  enum class ImportResult { Imported, NothingToImport, Stopped };
  // Reads the file (a file that cannot be read is named with the reason) and imports it under
  // the file's name without folder and extension.
  ImportResult ImportTemplateFile(const QString &fileName);
  // Imports a packet under `name` (the synchronisation read-in's entry): fields matched by name
  // without regard to case, a missing one refusing the packet by name; an existing code asks
  // overwrite (Yes), another code (No) or Abort. The new template's Target is "L".
  ImportResult ImportTemplateData(const db::DataPacket &packet, const QString &name);

private:
  void InsertHeader(const QString &shortCode, const QString &description, const QString &target);
  static void DeleteRows(const QString &shortCode);
};

// The one module: created on first use and kept for the run.
T__dmTaskTemplates &CreateTaskTemplateData();
T__dmTaskTemplates *TaskTemplateData();
void FreeTaskTemplateData();

}  // namespace kivo
