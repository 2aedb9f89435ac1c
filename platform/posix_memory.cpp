// The POSIX layer's memory: the one block the program's table lives in.
#include "platform/platform.h"

#include <stdlib.h>

namespace platform {

void* memory_block(size_t size) {
    // Held here, so that LeakSanitizer finds the block still reachable when the program ends.
    static void* block = nullptr;
    block = malloc(size);
    return block;
}

} // namespace platform
