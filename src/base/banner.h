// The tool's name and version as it shows them in its banner and listing titles. The
// version number is the project's own (CMakeLists.txt), handed in by the build.
#pragma once

#ifndef KORVAND_VERSION
#error "KORVAND_VERSION is set by the build from the project's version"
#endif

inline constexpr const char* bannerText = "KORVAND " KORVAND_VERSION " (7 July 2016)";
