#pragma once
// The program icon, compiled in as ":/icon/128". Window thread.
#include <QIcon>

using ProgramIcon = QIcon;

ProgramIcon LoadProgramIcon();
