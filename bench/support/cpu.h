// Where a benchmark runs and what it costs the processor.
#pragma once

namespace bench {

// Pins the calling thread, and the threads it creates afterwards, to the
// last processor it may run on; returns that processor, or -1.
int pin_to_one_cpu();
// Lets the calling thread run anywhere but on cpu.
void keep_off_cpu(int cpu);
// User plus system time of this process so far, in seconds.
double cpu_seconds();

}  // namespace bench
