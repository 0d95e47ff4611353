#pragma once
// Start-up registration of the server's interfaces with the broker layer.
namespace talvex::remote {

// For each interface, in the server's order: the stub class, the repository id and the
// skeleton under the interface's IID. Call once, before the broker activates the factories.
void RegisterInterfaces();

}  // namespace talvex::remote
