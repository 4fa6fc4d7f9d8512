// The core keeps texts as bytes (the logger's sentences, the lists' cells, the messages); Qt
// shows QStrings. This is the one conversion between them, Latin-1: every byte is one
// character and comes back as the same byte, so nothing typed or received changes on its way
// through a widget.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

// Bytes to the text a widget shows.
QString QtText(std::string_view bytes);
// A widget's text back to bytes; a character beyond Latin-1 (pasted in) becomes '?'.
std::string TextBytes(const QString& text);
// A name as a list or a flight file holds it, to be read (not edited and written back): UTF-8
// when the bytes are UTF-8, else Latin-1, as the core reads names (types/BaseLetters.h).
QString QtNameText(std::string_view bytes);
// A path as the system names it (bytes in the local encoding) to the text a widget shows, and
// a path a widget or a dialog gives back to the system's name.
QString FileText(const std::filesystem::path& path);
std::filesystem::path FilePath(const QString& text);
