// Pictures of the program's windows (`tarvelo --screenshot DIR`): the guide's illustrations.
#pragma once

#include <QString>

class TTarvelo;

// Pictures of the main window and of both editors, as PNG files in `dir`; false when one
// cannot be written.
bool TakeScreenshots(TTarvelo& tarvelo, const QString& dir);
