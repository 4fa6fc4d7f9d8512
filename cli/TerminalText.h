// What the command line writes goes to a terminal, or to a pipe or a file a script reads. Its
// texts come from files, lists and loggers: a file's A record or pilot may hold an escape
// sequence that sets the terminal's title or clears its screen, a name may be Latin-1 bytes.
// Here they become text a terminal shows as it stands: UTF-8 kept, any other byte read as
// Latin-1 and written as UTF-8, and each control character (C0, DEL, C1) written as "\x1B",
// as the journal writes it. This is the one conversion of the core's bytes for the terminal.
#pragma once

#include <string>
#include <string_view>

// One field (a serial number, a message): every control character escaped, line ends too.
std::string TerminalText(std::string_view bytes);
// A whole output of lines (a renderer's text, whose fields are escaped already): line feeds
// and tabs kept, every other control character escaped.
std::string TerminalLines(std::string_view bytes);

// Writes `bytes` as they are to standard output and flushes them; false when they could not
// be written (the reader gone, as after `| head`, a full disk). The command then ends with
// ceSIGPIPE, cancelling whatever is under way.
bool WriteOut(std::string_view bytes);
