// How many processors this process may run on (its affinity, which `taskset` narrows), for
// tests that run several downloads side by side and must not starve them on a small machine.
#pragma once

// At least 1.
int CoresOfThisProcess();
