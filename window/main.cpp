/*
 * Hands the arguments to TarveloMain and returns its exit code.
 */
#include "window/QtStartup.h"

int main(int argc, char** argv) {
  return TarveloMain(argc, argv);
}
