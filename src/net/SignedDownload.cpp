// Minisign signatures verified with libsodium's Ed25519 and BLAKE2b.
#include "net/SignedDownload.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sodium.h>

namespace kivo {

namespace {

// With this id a decoded public key has 2 + 8 + 32 = 42 bytes and a decoded signature 2 + 8 + 64 =
// 74.
constexpr int kKeyIdBytes = 8;

// "Ed" + key id + public key.
struct MinisignKey {
  QByteArray id;
  QByteArray key;
};

// Strict decoding: a stray character fails the whole line instead of being skipped. Empty text
// decodes to empty bytes and succeeds, so callers must check the length themselves.
bool decodeBase64(const QByteArray &text, QByteArray &out) {
  const auto result = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!result)
    return false;
  out = *result;
  return true;
}

bool parseKey(const QString &text, MinisignKey &key) {
  // The setting may hold the whole key file or only its base64 line.
  QByteArray line;
  // The last line that is neither blank nor a comment wins. When there is none, `line` stays empty
  // and the length test below refuses it.
  for (const QByteArray &l : text.toLatin1().split('\n'))
    if (!l.trimmed().isEmpty() && !l.trimmed().startsWith("untrusted comment:"))
      line = l.trimmed();
  QByteArray raw;
  if (!decodeBase64(line, raw) || raw.size() != 2 + kKeyIdBytes + int(crypto_sign_PUBLICKEYBYTES) ||
      !raw.startsWith("Ed"))
    return false;
  key.id = raw.mid(2, kKeyIdBytes);
  key.key = raw.mid(2 + kKeyIdBytes);
  return true;
}

// BLAKE2b-512 of the file, read in pieces.
bool hashFile(const QString &file, QByteArray &digest) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly))
    return false;
  crypto_generichash_state state;
  digest.resize(crypto_generichash_BYTES_MAX);
  // No key is passed, which makes this a plain hash; its length is the 64 bytes `digest` was sized
  // to.
  crypto_generichash_init(&state, nullptr, 0, digest.size());
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  for (;;) {
    // Memory use stays at one 65536-byte buffer whatever the file's size: 150000 bytes are hashed
    // as 65536, 65536 and 18928, and the next read gives 0 and ends the loop.
    const qint64 n = in.read(buffer.data(), buffer.size());
    // A read error must fail here, or the digest would cover only the part read so far.
    if (n < 0)
      return false;
    if (n == 0)
      break;
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(buffer.constData()), quint64(n));
  }
  crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(digest.data()), digest.size());
  return true;
}

// libsodium reads 64 signature bytes and 32 key bytes without knowing the arrays' sizes, so
// callers must have checked those lengths first.
bool verifyDetached(const QByteArray &signature, const QByteArray &message, const QByteArray &key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                     reinterpret_cast<const unsigned char *>(message.constData()),
                                     quint64(message.size()),
                                     reinterpret_cast<const unsigned char *>(key.constData())) == 0;
}

}  // namespace

// Returns an empty string only after both signatures have verified; every other way out gives a
// message for the user. The cheap checks of key, signature file and key id come before the
// downloaded file is read.
QString VerifyMinisign(const QString &file, const QString &signatureFile, const QString &publicKey) {
  // May be called repeatedly: libsodium returns 1 when it is already set up, so only a negative
  // value is a failure.
  if (sodium_init() < 0)
    return QStringLiteral("The signature cannot be checked: the cryptography library did not start.");
  const QString name = QFileInfo(file).fileName();
  if (publicKey.trimmed().isEmpty())
    return QStringLiteral(
               "No public key of the maker is set ([Update] PublicKey in kivo.ini), so %1 cannot be "
               "checked.")
        .arg(name);
  MinisignKey key;
  if (!parseKey(publicKey, key))
    return QStringLiteral("The maker's public key ([Update] PublicKey in kivo.ini) is not a minisign public key.");

  QFile sigFile(signatureFile);
  if (!sigFile.exists())
    return QStringLiteral("%1 came without its signature, so it cannot be trusted.").arg(name);
  // A signature file is four short lines: anything large is not one.
  if (!sigFile.open(QIODevice::ReadOnly) || sigFile.size() > 64 * 1024)
    return QStringLiteral("The signature of %1 cannot be read.").arg(name);
  QList<QByteArray> lines = sigFile.readAll().split('\n');
  // Lines end in "\n" or "\r\n"; the trusted comment is signed as it stands, blanks included.
  for (QByteArray &l : lines)
    if (l.endsWith('\r'))
      l.chop(1);
  // A final line break leaves an empty piece after the split, so four lines ending in "\n" arrive
  // as five.
  while (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  const QByteArray trustedPrefix = "trusted comment: ";
  QByteArray sig, global;
  // The line count is tested first, which makes the indexes that follow valid. The exact lengths
  // checked here are what verifyDetached() relies on.
  if (lines.size() < 4 || !lines[0].startsWith("untrusted comment:") || !lines[2].startsWith(trustedPrefix) ||
      !decodeBase64(lines[1], sig) || !decodeBase64(lines[3], global) ||
      sig.size() != 2 + kKeyIdBytes + int(crypto_sign_BYTES) || global.size() != int(crypto_sign_BYTES))
    return QStringLiteral("The signature of %1 is damaged.").arg(name);
  const QByteArray algorithm = sig.left(2);
  if (algorithm != "Ed" && algorithm != "ED")
    return QStringLiteral("The signature of %1 is of a kind this program does not know.").arg(name);
  // The id only tells which key was used and gives a clearer message; the proof is the signature
  // check below.
  if (sig.mid(2, kKeyIdBytes) != key.id)
    return QStringLiteral("%1 was signed with another key than the maker's: it is not trusted.").arg(name);
  const QByteArray signature = sig.mid(2 + kKeyIdBytes);

  QByteArray message;
  // "ED" signs the file's 64-byte hash, so the file is read in pieces; "Ed" signs the file's own
  // bytes, which must all be in memory at once.
  if (algorithm == "ED") {
    if (!hashFile(file, message))
      return QStringLiteral("%1 cannot be read.").arg(name);
  } else {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
      return QStringLiteral("%1 cannot be read.").arg(name);
    message = in.readAll();
  }
  if (!verifyDetached(signature, message, key.key))
    return QStringLiteral("%1 does not match its signature: it may have been damaged or changed.").arg(name);
  // The trusted comment is signed together with the signature.
  const QByteArray comment = lines[2].mid(trustedPrefix.size());
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix.
  // The first check covers the file alone, so a changed comment is noticed only here.
  if (!verifyDetached(global, signature + comment, key.key))
    return QStringLiteral("The signature of %1 has been changed.").arg(name);
  return QString();
}

}  // namespace kivo
