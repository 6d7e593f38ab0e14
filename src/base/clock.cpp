// The local time through the system's thread-safe call.
#include "base/clock.h"

#include "base/platform.h"

std::tm currentLocalTime() {
    std::tm local{};
    toLocalTime(std::time(nullptr), local);
    return local;
}
