// The logger list of the import's tests and fuzz target: instruments listed as they are and
// in other letter case with blanks, pilots by their names in any order, a competitor with two
// loggers, two competitors of the same names, a blank row. Header only, for the fuzz targets
// too.
#pragma once

#include "lists/LoggerList.h"

inline TLoggerList ImportLoggers() {
  TLoggerList list;
  list.rows = {
      {"FLAB9D", "001", "Anna Example"},
      {" xsx001 ", "002", "Yannick Lagger"},
      {"0042", "003", "Example, Bert"},
      {"0043", "004", "Carla Doe"},
      {"0044", "004", "Carla Doe"},  // the second logger of competitor 004
      {"0045", "005", "Dan Twin"},
      {"0046", "006", "Twin Dan"},  // another competitor of the same names
      {"", "", ""},
  };
  return list;
}
