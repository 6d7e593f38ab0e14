// The tool's name and version as shown in the banner, the usage text and the title line.
#pragma once

inline constexpr const char* bannerText = "KORVAND 2.2 (7 July 2016)";
