// Placeholder: replaced by the real implementation.
#include "annotations/annotation_list.h"
Annotation* insertAnnotation(AnnotationList&, const Options&, uint8_t, uint8_t, const char*, uint32_t, const char*, uint16_t) { return nullptr; }
void setLabel(AnnotationList&, Annotation&, const char*) {}
int countLabel(const AnnotationList&, const char*) { return 0; }
Annotation* findEquSymbol(const AnnotationList&, const char*) { return nullptr; }
Annotation* findDadSymbol(const AnnotationList&, const char*) { return nullptr; }
Annotation* findAtKey(const AnnotationList&, uint32_t) { return nullptr; }
void copyName(char (&field)[NAME_MAX_LENGTH + 1], const char*) { field[0] = 0; }
