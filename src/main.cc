#include "cli/commands/root.h"

int main(int argc, char** argv) { return quillo::cli::Execute(argc, argv); }
