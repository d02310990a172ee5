/*
 * Hands everything after the program name to the parser, then runs it.
 */
#include "arguments.h"
#include "operations.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    return docsmith::run(
        docsmith::parseArguments({ argv + 1, argv + argc }), stdout, stderr, docsmith::Ending::EndProcess);
}
