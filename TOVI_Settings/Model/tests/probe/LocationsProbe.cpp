#include "TOVI_Settings/Model/Locations.h"

#include <iostream>

// Prints the program's bundle and the input method bundle it finds, one a line
// ("-" for none), for tests that place this program inside a bundle tree.
int main() {
    std::cout << tovi::Locations::mainBundleURL().string() << '\n'
              << tovi::Locations::inputMethodApp().value_or("-").string() << '\n';
}
