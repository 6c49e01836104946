#include "image/disk_prompt.h"

#include <cstdio>

#include "platform/services.h"

void prompt_next_disk() {
    std::fputs("Insert next disk and hit a key when ready.", stderr);
    console_discard_keys();
    console_wait_key();
    std::fputs("\n", stderr);
}
