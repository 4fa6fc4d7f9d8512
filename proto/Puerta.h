// Naming the serial port from the text the operator picked.
#pragma once

#include <string>

#include "proto/SerialPort.h"

// Takes effect at the port's next Open; an empty name is passed on as it is.
void SetPortName(ISerialPort& port, const std::string& name);
