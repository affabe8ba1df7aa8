// The program's icon, drawn at 16 to 256 pixels square.
#pragma once

#include <QIcon>

QIcon LoadAppIcon();
