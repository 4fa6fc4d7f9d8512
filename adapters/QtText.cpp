/*
 * Converts between the core's byte strings and QString: Latin-1 for texts that must come back
 * unchanged, code points for names, the system's file-name encoding for paths.
 */
#include "adapters/QtText.h"

#include <QByteArray>
#include <QFile>

#include "types/BaseLetters.h"

QString QtText(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string TextBytes(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString QtNameText(std::string_view bytes) {
  // Goes through whole code points, so a character above U+FFFF becomes a surrogate pair in the
  // QString.
  const std::u32string characters = TextCharacters(bytes);
  return QString::fromUcs4(characters.data(), static_cast<qsizetype>(characters.size()));
}

QString FileText(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

std::filesystem::path FilePath(const QString& text) {
  return std::filesystem::path(QFile::encodeName(text).toStdString());
}
