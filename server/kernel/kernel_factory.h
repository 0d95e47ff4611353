#pragma once
namespace talvex::kernel {

// Registers "KernelFactory" (instance name "Kernel"), which makes a new TKernel for each
// "CreateInstance". Call once at start-up; the broker activates it with the others.
void RegisterKernelFactory();

}  // namespace talvex::kernel
