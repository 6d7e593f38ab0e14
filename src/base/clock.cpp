// The local time through the system's thread-safe call (each system names it its own way).
#include "base/clock.h"

std::tm currentLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}
