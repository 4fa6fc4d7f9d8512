/*
 * Holds the fixed command texts and builds commands of the same form, with a checksum over the
 * text written so far.
 */
#include <cstdio>

#include "proto/Mlr.h"

const std::array<std::string_view, 9> MlrCommands = {
    "$PMLR,0E,01,01,0346\r\n",   "$PMLR,26,01,01,0339\r\n",   "$PMLR,24,02,0100,0398\r\n",
    "$PMLR,24,02,0101,0399\r\n", "$PMLR,24,02,0300,039A\r\n", "$PMLR,24,02,0301,039B\r\n",
    "$PMLR,24,02,0200,0399\r\n", "$PMLR,24,02,0201,039A\r\n", "$PMLR,06,00,02A9\r\n",
};

uint16_t MlrCommandChecksum(std::string_view text) {
  uint16_t sum = 0;
  for (unsigned char c : text) sum = static_cast<uint16_t>(sum + c);
  return sum;
}

std::string BuildMlrCommand(uint8_t code, std::string_view payload) {
  char hex[8];
  std::string text = "$PMLR,";
  // The mask keeps the length at two digits, so six characters and the zero byte fit in hex.
  std::snprintf(hex, sizeof hex, "%02X,%02X,", code, static_cast<unsigned>(payload.size() & 0xFF));
  text += hex;
  if (!payload.empty()) {
    for (unsigned char b : payload) {
      std::snprintf(hex, sizeof hex, "%02X", b);
      text += hex;
    }
    text += ',';
  }
  // The text must end in the comma here: "$PMLR,06,00," sums to 681, written 02A9.
  std::snprintf(hex, sizeof hex, "%04X", MlrCommandChecksum(text));
  text += hex;
  text += "\r\n";
  return text;
}
