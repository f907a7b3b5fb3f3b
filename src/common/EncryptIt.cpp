// The keyed byte scramble and the one-way login scramble.
#include "common/EncryptIt.h"

#include "common/IniFile.h"

namespace kivo {

namespace {

// Both directions step through the bytes with a running key that this function advances. It is
// always fed the scrambled byte, which each side has, so both get the same key sequence.
// TrivialEncrypt uses no key and treats each byte by itself.
quint16 nextKey(quint16 key, unsigned char byte) {
  // 16-bit wrap-around is the format: compute in 32 bits and keep the low half.
  return static_cast<quint16>((static_cast<quint32>(key) + byte) * kScrambleKeyMultiplier + kScrambleKeyAddend);
}

}  // namespace

QByteArray Encrypt(const QByteArray &text, quint16 key) {
  QByteArray out(text);
  for (qsizetype i = 0; i < out.size(); ++i) {
    // Only the key's high byte is mixed in: key 0x1234 gives 0x12.
    const auto o = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ (key >> 8));
    out[i] = static_cast<char>(o);
    key = nextKey(key, o);
  }
  return out;
}

QByteArray Decrypt(const QByteArray &text, quint16 key) {
  QByteArray out(text);
  for (qsizetype i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    out[i] = static_cast<char>(b ^ (key >> 8));
    key = nextKey(key, b);
  }
  return out;
}

QByteArray TrivialEncrypt(const QByteArray &text) {
  QByteArray out(text);
  for (qsizetype i = 0; i < out.size(); ++i) {
    int b = static_cast<unsigned char>(text[i]);
    // Folds ASCII letters to upper case, so "a" and "A" give the same result.
    if (b >= 'a' && b <= 'z')
      b -= 'a' - 'A';
    out[i] = static_cast<char>((b * kLoginMultiplier) % kLoginModulus + 1);
  }
  return out;
}

QString TrivialEncrypt(const QString &text) { return decodeWindows1252(TrivialEncrypt(encode8BitText(text))); }

}  // namespace kivo
