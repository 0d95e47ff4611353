#pragma once
namespace talvex::directory {

// Registers "UserManagerFactory", "ResourcesFactory", "EquipmentFactory", "DocumentsFactory"
// and "VocsManagerFactory" (instance names "UserManager" ...), each making a new object of its
// own for every "CreateInstance". Call once at start-up, after the kernel's.
void RegisterDirectoryFactories();

}  // namespace talvex::directory
