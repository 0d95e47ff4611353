#pragma once
// Ports of loopback for tests and benchmarks that start a server process of their own.
namespace talvex::testing {

// A port of 127.0.0.1 that nobody uses at the moment.
int FreePort();
// A connected TCP socket to address:port (dotted IPv4; the caller closes it), or -1.
int ConnectTo(int port, const char* address = "127.0.0.1");

}  // namespace talvex::testing
