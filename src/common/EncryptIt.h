// The string scramblers behind stored passwords: a keyed reversible byte scramble and the one-way
// scramble of login passwords. Both are obfuscation with fixed constants, not encryption: the
// constants are part of the stored format and must never change, or stored values stop reading.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kivo {

// Constants of the stored format.
inline constexpr quint16 kScrambleKeyMultiplier = 52845;
inline constexpr quint16 kScrambleKeyAddend = 22719;
inline constexpr int kLoginMultiplier = 37;
inline constexpr int kLoginModulus = 251;  // every login byte lies in 1..kLoginModulus

// Each byte is XORed with the high byte of the running key; the key then advances by the output
// byte (Encrypt) or the input byte (Decrypt), so Decrypt(Encrypt(t, k), k) == t.
QByteArray Encrypt(const QByteArray &text, quint16 key);
QByteArray Decrypt(const QByteArray &text, quint16 key);

// One-way: ASCII letters upper-cased, then each byte b becomes (b * multiplier) % modulus + 1.
QByteArray TrivialEncrypt(const QByteArray &text);
// For texts: the characters as the Windows copies stored them (Windows-1252, UTF-8 for what that
// code page cannot hold), the result decoded as Windows-1252 so that it compares equal to a value
// carried over from the old tables.
QString TrivialEncrypt(const QString &text);

}  // namespace kivo
