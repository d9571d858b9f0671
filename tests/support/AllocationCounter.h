#pragma once
// Counts heap allocations made on the calling thread between start() and stop(): audio-thread
// code promises to allocate nothing. The address sanitizer keeps its own operator new, so under
// it nothing is counted and available() is false.

namespace AllocationCounter
{

bool available();
void start();
int stop(); // allocations since start()

} // namespace AllocationCounter
