#pragma once
// What the server tells about the machine it runs on (the about box and the server list of
// the admin console).
#include <string>
#include <vector>

namespace talvex::core {

// The machine's processes by process id, one line each:
//   "<pid> - <name>( Размер:<virtual size> HandleCount:<open files>
//    PageFileBytes:<bytes in swap> WorkingSet:<resident bytes>)"
// (one line; sizes in bytes, 0 where /proc does not tell, as for other users' open files
// without the right to see them). A process that ends while the list is made is left out; a
// failure to read /proc adds the line "Ошибка" and ends the list.
void ListProcesses(std::vector<std::string>& list);

// The operating system's name, e.g. "Debian GNU/Linux 12 (bookworm)"; "Unknown" when the
// system does not say.
std::string GetOSName();
// Whether the platform is of the Windows NT family: never, here.
bool IsWinNT();
// The machine's NIS domain, else the domain part of its host name; empty when it has neither.
std::string GetNetDomainName();

}  // namespace talvex::core
