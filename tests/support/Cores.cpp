/*
 * Counts the processors in the scheduler's affinity mask on Linux, otherwise those the hardware
 * reports, never below 1.
 */
#include "support/Cores.h"

#include <sched.h>

#include <thread>

int CoresOfThisProcess() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}
