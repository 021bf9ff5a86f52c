// kelm: the command-line tool. Standard output and error are the console; the signal handlers
// are installed by the commands that work the card.

#include <unistd.h>

#include <iostream>

#include "cli/kelm_app.h"

int main(int argc, char* argv[]) {
    kelm::cli::Console console{std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
    return kelm::cli::RunKelm(argc, argv, console);
}
