/*
 * Passes the arguments and standard streams to RunPelmora and returns its status.
 */
#include <iostream>

#include "runner/Commands.h"

int main(int argc, char** argv) { return Pelmora::Runner::RunPelmora(argc, argv, std::cout, std::cerr); }
