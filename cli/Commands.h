// The commands of tarvelo-cli, one file each; main.cpp lists them in its table.
#pragma once

#include <QStringList>

// tarvelo-cli download: one logger downloaded as the window downloads it (DownloadCommand.cpp).
int RunDownload(const QStringList& arguments);
// tarvelo-cli desk: logger after logger on each of several ports, until interrupted
// (DeskCommand.cpp).
int RunDeskCommand(const QStringList& arguments);
// tarvelo-cli ports: the serial ports present and whether this user may open them
// (PortsCommand.cpp).
int RunPorts(const QStringList& arguments);
