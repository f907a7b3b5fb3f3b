// A program that reads one password from the user's keyring as Kivo does and prints the answer
// ("done", "not found" or "no keyring"), then "secret service client loaded" or "secret service
// client not loaded": whether the Secret Service's client library came into the process.
#include "common/SecretStore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  kivo::KeyringSecretStore store(QStringLiteral("Kivo Keyring Probe"), 3000);
  QString password;
  const char *answer = "no keyring";
  switch (store.read(QStringLiteral("probe|database|password"), password)) {
  case kivo::SecretStore::Answer::Done: answer = "done"; break;
  case kivo::SecretStore::Answer::NotFound: answer = "not found"; break;
  case kivo::SecretStore::Answer::NoKeyring: break;
  }
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly))
    return 2;
  const bool loaded = maps.readAll().contains("libsecret-1");
  std::printf("%s\nsecret service client %s\n", answer, loaded ? "loaded" : "not loaded");
  return 0;
}
