/*
 * Prints a notice and exits with status 0, opening no window.
 */
#include <cstdio>

int main() {
  std::puts("tarvelo: the main window is not built yet.");
  return 0;
}
