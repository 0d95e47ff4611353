#pragma once
// The tray's menu and dialogs for a server without a desktop: a small web page on
// 127.0.0.1:<port> (views in admin_views.h) that shows the host's tray state, the users
// registry's list, the machine's processes, the about box and the server log, and closes the
// server through the host.
//
// The tray was open only to the desktop user of the server's machine; the page keeps that
// audience. Every request needs the token made at start-up (the query parameter "token", or
// the cookie that a request with it sets: HttpOnly, SameSite=Strict) and a Host header of
// 127.0.0.1:<port> or localhost:<port> (no DNS rebinding); else it gets 403 and nothing runs.
// The token is never logged: it is written, with the page's address, to an owner-only file
// that the program names, outside every folder a remote operation reads. Only a POST that
// carries the token in its form closes the server; no GET changes anything.
//
// Threads: the page serves from a pool of two threads of its own; they read the host and the
// registry (both safe from any thread) and post the close to the host's loop.
#include <filesystem>
#include <memory>
#include <string>

namespace talvex::core {

class TNotVisiHost;
class TUsers;

class AdminPage {
 public:
  // Listens on 127.0.0.1:port, which no other socket may share, and then writes
  // "http://127.0.0.1:<port>/?token=<token>" and a line break to `address_file` (mode 0600,
  // replacing what was there unless a running server holds it: address_file.h). Throws
  // std::runtime_error, `address_file` untouched, when the port cannot be had (its text says
  // when another program holds it), when a running server holds the file (its text names that
  // server's process), or when the file cannot be written.
  AdminPage(TNotVisiHost& host, TUsers& users, int port, std::filesystem::path address_file);
  // Stop.
  ~AdminPage();
  AdminPage(const AdminPage&) = delete;
  AdminPage& operator=(const AdminPage&) = delete;

  // Stops serving (a request under way is finished first) and removes the address file that
  // this page wrote (a file someone else put there since stays).
  // REQUIRES: the host and the registry outlive this call.
  void Stop();

  // "http://127.0.0.1:<port>/", without the token.
  std::string Address() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The address file of a page on `port` whose program sits in `program_folder`, when the
// command line names none: "admin-page-<port>.url" there, so that servers with pages of their
// own each have their own file; the program folder's files no remote operation reads (unlike
// the log folder, where the users' protocol files are served from).
std::filesystem::path DefaultAdminAddressFile(const std::filesystem::path& program_folder,
                                              int port);

}  // namespace talvex::core
