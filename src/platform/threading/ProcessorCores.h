#pragma once

// The cores this process may run on (its affinity mask), which a container or
// taskset can make fewer than the machine has.
int availableProcessorCores();
