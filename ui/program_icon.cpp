/*
 * Builds a QIcon from the icon's compiled-in resource path.
 */
#include "ui/program_icon.h"

#include <QString>

QIcon LoadProgramIcon() { return QIcon(QStringLiteral(":/icon/128")); }
