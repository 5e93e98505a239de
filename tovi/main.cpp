/*
 * Hands the command line over and returns the exit status.
 */
#include "tovi/TOVICommand.h"

int main(int argc, char** argv) {
    return tovi::TOVICommand::main(argc, argv);
}
