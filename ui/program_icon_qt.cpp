/*
 * Returns the compiled-in icon resource as the Qt ProgramIcon type.
 */
#include "ui/program_icon_qt.h"

#include <QString>

ProgramIcon LoadProgramIcon() { return QIcon(QStringLiteral(":/icon/128")); }
