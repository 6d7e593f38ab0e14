// The tool's name and version as it shows them in its banner and listing titles.
#pragma once

inline constexpr const char* bannerText = "KORVAND 2.2 (7 July 2016)";
