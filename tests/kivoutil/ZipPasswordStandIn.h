// A zip password store in memory standing in for the user's keyring: what it holds, by key.
#pragma once

#include "kivoutil/ZipPasswordStore.h"

#include <QMap>

namespace kivo::test {

class ZipPasswordStandIn : public kivoutil::ZipPasswordStore {
public:
  Answer read(const QString &key, QString &password) override {
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
      return Answer::NotFound;
    password = *it;
    return Answer::Done;
  }
  Answer write(const QString &key, const QString &password) override {
    entries.insert(key, password);
    return Answer::Done;
  }
  Answer remove(const QString &key) override {
    entries.remove(key);
    return Answer::Done;
  }

  QMap<QString, QString> entries;
};

}  // namespace kivo::test
