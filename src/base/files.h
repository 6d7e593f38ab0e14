// The file system as the run sees it: whole-file reads (file_reading.h), and the listing
// held for the run with the checked swap of the new file (replace_step.h).
#pragma once

#include "base/file_reading.h"
#include "base/replace_step.h"
