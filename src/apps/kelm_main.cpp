// kelm: the command-line tool. Standard output and error are the console; the signal handlers
// are installed by the commands that work the card.

#include <unistd.h>

#include <iostream>
#include <ostream>

#include "cli/console.h"
#include "cli/kelm_app.h"

int main(int argc, char* argv[]) {
    kelm::cli::HoldClosedStandardDescriptors();
    kelm::cli::DescriptorOutput descriptor(STDOUT_FILENO);
    std::ostream out(&descriptor);
    kelm::cli::Console console{out, std::cerr, isatty(STDERR_FILENO) == 1};
    const int status = kelm::cli::RunKelm(argc, argv, console);
    return kelm::cli::FinishOutput(console, out, descriptor, status);
}
