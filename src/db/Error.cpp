// The program's error family.
#include "db/Error.h"

namespace kivo {

// Builds each error with its summary also held as UTF-8 in what(), and lets a handler of any
// std::exception reach summary and detail through a dynamic_cast to Error.
Error::Error(const QString &message, QString detail)
    : std::runtime_error(message.toStdString()), m_message(message), m_detail(std::move(detail)) {}

QString errorMessage(const std::exception &error) {
  if (const auto *ours = dynamic_cast<const Error *>(&error))
    return ours->message();
  return QString::fromUtf8(error.what());
}

QString errorDetail(const std::exception &error) {
  if (const auto *ours = dynamic_cast<const Error *>(&error))
    return ours->detail();
  return QString();
}

}  // namespace kivo
