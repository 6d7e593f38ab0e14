// Placeholder: replaced by the real implementation.
#include "annotations/listing_reader.h"
void readListing(Run&, char*, size_t, LineTable&) {}
