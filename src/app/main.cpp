/*
 * Hands the arguments to runAbonix and returns its exit code.
 */
#include "Abonix.h"

int main(int argc, char **argv)
{
    return runAbonix(argc, argv);
}
