#pragma once
namespace talvex::docformz {

// Registers "DocFormzFactory" (instance name "DocFormz"), which makes a new TDocFormz for each
// "CreateInstance". Call once at start-up, after the kernel's.
void RegisterDocFormzFactory();

}  // namespace talvex::docformz
