/*
 * Forwards the name to the port without testing or opening it.
 */
#include "proto/Puerta.h"

void SetPortName(ISerialPort& port, const std::string& name) {
  port.SetPort(name);
}
