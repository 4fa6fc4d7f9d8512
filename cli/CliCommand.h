// The commands of tarvelo-cli: each is one function from its arguments (after the command's
// name) to the program's exit status, writing its result to standard output and its messages
// to standard error. The table in main.cpp lists them.
#pragma once

#include <QStringList>

// Exit statuses shared by every command; --help and the man page list them.
enum TCliExit : int {
  ceOK = 0,          // done: the whole flight written (and saved), or no check raised a warning
  ceFAILURE = 1,     // an unexpected failure of the program itself
  ceUSAGE = 2,       // the command line is wrong
  cePORT = 3,        // the port cannot be opened
  ceNO_LOGGER = 4,   // no logger answered within the timeout
  ceINCOMPLETE = 5,  // the download is incomplete, or a check raised a warning
  ceWRITE = 6,       // a file could not be written (or read, for check)
  ceNOT_SAVED = 7,   // --task was given but nothing was saved
  ceSIGHUP = 129,    // hung up (the terminal closed, the SSH link lost): the transfer was cancelled
  ceSIGINT = 130,    // interrupted (Ctrl+C): the transfer was cancelled
  ceSIGPIPE = 141,   // standard output could not be written (its reader gone, as after
                     // `| head`, or a full disk): every transfer under way was cancelled
  ceSIGTERM = 143,   // terminated: the transfer was cancelled
};

struct TCliCommand {
  const char* name;
  const char* summary;  // one line for the program's --help
  int (*run)(const QStringList& arguments);
};
