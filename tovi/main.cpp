#include "tovi/TOVICommand.h"

#include <malloc.h>

int main(int argc, char** argv) {
    // librime deploys on its maintenance thread while this thread waits: with
    // one malloc arena that thread reuses the memory the preparation freed
    // instead of growing an arena of its own.
    mallopt(M_ARENA_MAX, 1);
    return tovi::TOVICommand::main(argc, argv);
}
