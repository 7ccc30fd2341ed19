#pragma once
// The program icon, compiled in as ":/icon/128". Window thread.
#include <QIcon>

QIcon LoadProgramIcon();
