// Every answer the program gets from "kivo.ini": each catalogued key read as its readers read it,
// and the e-mail settings through their object. Two snapshots compare what a change of the file
// means to the program, whatever its bytes.
#pragma once

#include "common/INISettingsEmail.h"
#include "common/KivoINIFile.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <string>

namespace kivo::test {

inline QMap<QString, QString> IniAnswers(const TKivoIni &ini) {
  QMap<QString, QString> answers;
  for (const IniEntry &e : IniCatalogue()) {
    const QString section = QString::fromLatin1(e.section);
    const QString key = QString::fromLatin1(e.key);
    QString answer;
    switch (e.type) {
    case IniType::Integer: answer = QString::number(ini.ReadCataloguedInteger(section, key)); break;
    case IniType::Bool:
      answer = ini.ReadCataloguedBool(section, key) ? QStringLiteral("true") : QStringLiteral("false");
      break;
    case IniType::Folder: answer = ini.ReadCataloguedFolder(section, key); break;
    case IniType::TrueFalse: answer = ini.ReadCataloguedString(section, key).toUpper(); break;
    case IniType::Text:
    case IniType::Date: answer = ini.ReadCataloguedString(section, key); break;
    }
    // Its readers only ask whether it says TRUE ("" and "FALSE" both hide the button).
    if (key == QLatin1String("OHContacts"))
      answer =
          answer.trimmed().toUpper() == QLatin1String("TRUE") ? QStringLiteral("TRUE") : QStringLiteral("not TRUE");
    answers.insert(section.toLower() + u'/' + key.toLower(), answer);
  }
  const TIniSettingsEmail &mail = ini.GetEmail();
  answers.insert(QStringLiteral("mail/address"), mail.GetAddress());
  answers.insert(QStringLiteral("mail/replyto"), mail.GetReplyTo());
  answers.insert(QStringLiteral("mail/server"), mail.GetSmtpServer());
  answers.insert(QStringLiteral("mail/user"), mail.GetUserID());
  answers.insert(QStringLiteral("mail/password"), mail.GetPassword());
  answers.insert(QStringLiteral("mail/letvendarahandle"), mail.GetLetVendaraHandle() ? "true" : "false");
  return answers;
}

// The answers that differ, one "key: before -> after" a line; empty when none does.
inline std::string IniAnswersDiff(const QMap<QString, QString> &before, const QMap<QString, QString> &after) {
  QStringList lines;
  QStringList keys = before.keys() + after.keys();
  keys.removeDuplicates();
  for (const QString &key : keys)
    if (before.value(key, QStringLiteral("(none)")) != after.value(key, QStringLiteral("(none)")))
      lines << key + QStringLiteral(": ") + before.value(key, QStringLiteral("(none)")) + QStringLiteral(" -> ") +
                   after.value(key, QStringLiteral("(none)"));
  return lines.join(u'\n').toStdString();
}

}  // namespace kivo::test
