// Shows an error that stopped a task, the one way screens do:
//
//   try { m_server.DownloadLetter(folder, name, path); }
//   catch (const std::exception &e) { showTaskError(QStringLiteral("%1 could not be fetched").arg(name), e); }
//
// shows the error box "fresh.rtf could not be fetched: <message>" through the dialogs service, with
// the error's detail (kivo::Error::detail(): the engine's or server's own words, the table, the file)
// behind the box's "Show Details..." button; the prompt carries it in fields["detail"].
#pragma once

#include <QString>

#include <exception>

namespace kivo {

// The key of the detail in the prompt's fields.
inline constexpr char kErrorDetailField[] = "detail";

// "<task>: <message>", or the message alone when `task` is empty.
QString taskErrorText(const QString &task, const std::exception &error);

// Shows `error` (kivo::Error's message, what() of any other) as an error box with an OK button,
// after `task` when one is given ("The listing could not be saved"), with its detail available.
void showTaskError(const QString &task, const std::exception &error, const QString &caption = QString());
// The message alone.
void showTaskError(const std::exception &error);

}  // namespace kivo
