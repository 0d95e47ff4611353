#pragma once
namespace talvex::kernel {

inline constexpr char kKernelFactoryName[] = "KernelFactory";
inline constexpr char kKernelInstanceName[] = "Kernel";
inline constexpr char kKernelFactoryRepositoryId[] = "IDL:TalvexServer/KernelFactory:1.0";

// Registers "KernelFactory" (instance name "Kernel"), which makes a new TKernel for each
// "CreateInstance". Call once at start-up; the broker activates it with the others.
void RegisterKernelFactory();

}  // namespace talvex::kernel
