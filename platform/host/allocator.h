#pragma once
// How the process's allocator treats the large buffers of whole query results (data set
// packets, packed tables of many rows). glibc serves blocks past 128 KiB with a fresh mmap
// each and returns them at once, so every packet of a large result pays its page faults anew
// (measured: 1.6 times the work itself). The server keeps such blocks in its heap instead and
// hands free memory back to the system from its periodic tick.
namespace talvex::host {

// Blocks up to 32 MiB come from the heap; up to 64 MiB free at a heap's top stay for reuse.
// Call once, first thing in main (the benchmarks too, to measure what the server runs).
void TuneAllocatorForLargeResults();

// Returns the heaps' free memory to the system (malloc_trim), so that a burst of large results
// does not keep the process large. Cheap enough for a periodic timer.
void ReturnFreeMemory();

}  // namespace talvex::host
