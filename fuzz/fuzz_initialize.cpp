// The start of every fuzz target: the tool's messages would flood the fuzzer's console.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    return 0;
}
