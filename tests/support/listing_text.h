// Listings as tests expect them: the fixed opening that every listing starts with, and
// the lines of a listing text.
#pragma once

#include <string>
#include <vector>

// The title (with its date and time as maskTimestamp leaves them), the help block and the
// separator after it.
std::vector<std::string> listingOpening(const std::string& inputName);

// The lines of a text whose lines each end in CR LF; a last line without CR LF counts too.
std::vector<std::string> splitCrlf(const std::string& text);
