// The code pages of rich text: which one a font's character set or the document names, decoding
// bytes in it, and the Symbol font's own encoding. Shared by the plain-text and the full reader.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class QStringDecoder;

namespace kivo::rtfcodepages {

constexpr int kSymbolCodePage = -1;  // the code page of the Symbol font's own encoding

// The code page a font's character set stands for; 0 where the document's own code page holds.
int codePageOfCharset(qint64 charset);
// Whether a byte starts a two-byte character in a double-byte code page.
bool isLeadByte(int codePage, unsigned char b);
// The Unicode character of a Symbol font byte (0x20 to 0xFE); 0 where the font has none.
char16_t symbolCharacter(unsigned b);

// Decodes bytes of any code page the files use; Windows-1252 for pages no codec serves.
class CodePageDecoder {
public:
  CodePageDecoder();
  ~CodePageDecoder();
  QString decode(int codePage, const QByteArray &bytes);

private:
  QHash<int, std::shared_ptr<QStringDecoder>> m_decoders;
};

}  // namespace kivo::rtfcodepages
