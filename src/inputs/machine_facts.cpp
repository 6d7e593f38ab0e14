// The facts of the two machines (machine_facts.h).
#include "inputs/machine_facts.h"

const InlineParameters SYSTEM_INLINE_ROUTINES[3] = {
    {"ROMJSB", 1, 1, true, 004776, 006223},
    {"ERROR", 0, 1, true, 006615, 010224},
    {"ERROR+", 0, 1, false, 006611, 010220},
};
