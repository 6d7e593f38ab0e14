// The calendar: the current time as the local time of the machine.
#pragma once

#include <ctime>

std::tm currentLocalTime();
