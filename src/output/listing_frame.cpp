// Placeholder: replaced by the real implementation.
#include "output/listing_frame.h"
void writeListing(Run&, OutputFile&, const std::string&) {}
