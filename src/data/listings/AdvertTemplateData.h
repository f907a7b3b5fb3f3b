// Advert template lines in named groups (ADVERTTEMPLATEHEADER, ADVERTTEMPLATEITEMS), and their
// ".Adverts" files: one line of text per template line in line order, each ended by CR LF,
// Windows-1252, nothing else; the group's name is the file name without ".Adverts".
//
//   T__dmAdvertTemplates &t = CreateAdvertTemplates();
//   int g = t.NewGroup("Kitchens");
//   t.AppendLine(g, "Modern kitchen with island bench");
//   t.ExportGroup(g, "/tmp/Kitchens.Adverts");            // 1
//   t.ImportFile("/tmp/KITCHENS.adverts");                 // lines appended to "Kitchens"
//
// A line's order is unique in its group: a line added, imported or moved whose order is already
// taken there gets the group's last order plus one. Every change of several rows is one
// transaction, so a failure leaves the groups as they were (DbError is passed on).
#pragma once

#include "db/Table.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace kivo {

class T__dmAdvertTemplates : public QObject {
  Q_OBJECT
public:
  explicit T__dmAdvertTemplates(QObject *parent = nullptr);
  ~T__dmAdvertTemplates() override;

  db::Table tATHeader;  // groups by Code
  db::Table tATItems;   // lines by GroupID;LineOrder

  // A new group with the next group code (an empty description too); its Code.
  int NewGroup(const QString &description);
  void RenameGroup(int code, const QString &description);
  // Deletes every line of the group, then the group.
  void DeleteGroup(int code);
  // The Code of the group of that description (any case); 0 when none.
  int FindGroup(const QString &description);

  // The group's lines in line order.
  QStringList Lines(int groupId);
  // The highest LineOrder of the group; 0 when it has none.
  int LastLineOrder(int groupId);
  // A new line of the group: order from the line counter, or the group's last plus one when the
  // counter's is taken there. Returns its LineOrder.
  int AppendLine(int groupId, const QString &text);
  void SetLineText(int groupId, int lineOrder, const QString &text);
  void DeleteLine(int groupId, int lineOrder);
  // Moves a line to another group (same group: unchanged); it keeps its order unless the order is
  // taken there. Returns the order it has afterwards.
  int MoveLine(int groupId, int lineOrder, int toGroupId);
  // Exchanges the order of a line with the line before (up) or after it; false (nothing changed)
  // at the first / last line or when the line is not found.
  bool MoveLineUp(int groupId, int lineOrder);
  bool MoveLineDown(int groupId, int lineOrder);

  // Writes the group's lines to `file`; the number written. DbError-free: false file errors are
  // returned as -1 with `error` set.
  int ExportGroup(int groupId, const QString &file, QString *error = nullptr);
  // Reads `file` into the group named by the file (created when no group has that name in any
  // case); every line, empty ones too, appended in file order. Returns the group's Code, or 0 with
  // `error` set when the file cannot be read.
  int ImportFile(const QString &file, QString *error = nullptr);

private:
  bool exchange(int groupId, int lineOrder, bool up);
  bool lineExists(int groupId, int lineOrder);
  int freeOrder(int groupId, int wanted);
};

T__dmAdvertTemplates *dmAdvertTemplates();
T__dmAdvertTemplates &CreateAdvertTemplates();
void FreeAdvertTemplates();

// The group name a ".Adverts" file stands for: its name without that extension (any case).
QString AdvertGroupNameOfFile(const QString &file);

}  // namespace kivo
