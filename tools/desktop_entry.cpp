// desktop_entry <program path> <icon name>
// Prints the program's desktop entry (the one it writes for nxm:// links) for an installed program, so that the
// install rule and the program write the same text.
#include <iostream>

#include "nexus/nxm_registration.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: desktop_entry <program path> <icon name>\n";
    return 2;
  }
  std::cout << aslt::desktop_entry_text(argv[1], argv[2]);
  return std::cout.flush() ? 0 : 1;
}
