#pragma once
// How the process's allocator is tuned for the server's load.
//   - Large buffers of whole query results (data set packets, packed tables of many rows):
//     glibc serves blocks past 128 KiB with a fresh mmap each and returns them at once, so
//     every packet of a large result pays its page faults anew (measured: 1.6 times the work
//     itself). Such blocks come from the heaps instead, and free memory goes back to the
//     system from the server's periodic tick.
//   - A crowd of clients: glibc gives threads up to eight heaps (arenas) per core, and the free
//     top of a thread's heap goes back to the system neither at a free below the trim
//     threshold nor by malloc_trim. A thousand clients served by two hundred threads left some
//     sixty heaps holding 70 MB after they had gone. Two to four heaps serve them as fast
//     (measured: the same calls a second as eight on an 8-core machine), and what live blocks
//     the crowd left behind pins fewer pages: after 5,000 login and logout cycles the RSS
//     stayed 5.9 MB above idle with four heaps, 7.1 MB with eight.
namespace talvex::host {

// Call once, first thing in main (the benchmarks too, to measure what the server runs).
void TuneAllocator();

// Returns the heaps' free memory to the system (malloc_trim), so that a burst of large results
// does not keep the process large. Cheap enough for a periodic timer.
void ReturnFreeMemory();

}  // namespace talvex::host
