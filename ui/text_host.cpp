/*
 * Turns the bytes that a run left in the host into text, in the encoding the caller passes.
 */
#include "text_host.h"

#include <QStringList>

#include "platform.h"

namespace {

QString Decode(const std::string& bytes, bool utf8) {
  return praatwiel::DecodeBytes(bytes, utf8 ? praatwiel::TextEncoding::Utf8 : praatwiel::TextEncoding::Windows1252);
}

}  // namespace

QStringList TextHost::SentenceTexts(bool utf8) const {
  QStringList texts;
  for (const std::string& sentence : sentences) texts << Decode(sentence, utf8);
  return texts;
}

QString TextHost::MessageText(bool utf8) const {
  // Only this order, \n before \r, becomes a space; a lone \n stays.
  return Decode(message, utf8).replace(QStringLiteral("\n\r"), QStringLiteral(" "));
}
