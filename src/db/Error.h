// The one family of errors the program raises for a user to read. Every error of the database,
// the synchronisation server, mail and the read-ins derives from kivo::Error: message() is the
// summary the user reads (what() holds the same text as UTF-8), detail() what an engineer needs to
// follow it up (the engine's own text and code, the table, field or file, the server's answer),
// shown on request beside the summary.
//
//   try { records.Write(place, [&] { dm.Listings.post(); }); }
//   catch (const kivo::Error &e) { qWarning() << e.message() << e.detail(); }
//
// A screen shows one through showTaskError (ui/TaskError.h); code that handles any exception
// reads it through errorMessage() and errorDetail(), which answer what() for one outside the family.
#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace kivo {

class Error : public std::runtime_error {
public:
  explicit Error(const QString &message, QString detail = QString());

  // The summary the user reads.
  const QString &message() const noexcept { return m_message; }
  // What an engineer needs; empty when the summary says it all.
  const QString &detail() const noexcept { return m_detail; }

protected:
  void setDetail(QString detail) { m_detail = std::move(detail); }

private:
  QString m_message;
  QString m_detail;
};

// message() of a kivo::Error; what() (as UTF-8) of any other exception.
QString errorMessage(const std::exception &error);
// detail() of a kivo::Error; empty for any other exception.
QString errorDetail(const std::exception &error);

}  // namespace kivo
