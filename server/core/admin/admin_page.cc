#include "server/core/admin/admin_page.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/core/admin/about_facts.h"
#include "server/core/admin/address_file.h"
#include "server/core/admin/admin_token.h"
#include "server/core/admin/admin_views.h"
#include "server/core/admin/log_view.h"
#include "server/core/host/notvisi_host.h"
#include "server/core/log/log_file.h"
#include "server/core/settings/system_info.h"
#include "server/core/users/users_registry.h"

namespace talvex::core {
namespace {

namespace fs = std::filesystem;

constexpr char kCookie[] = "talvex_admin";
constexpr char kHtml[] = "text/html; charset=utf-8";

// The value of the cookie `name` in a Cookie header ("a=1; b=2"), empty when absent.
std::string CookieValue(const std::string& header, std::string_view name) {
  std::size_t from = 0;
  while (from < header.size()) {
    std::size_t end = header.find(';', from);
    if (end == std::string::npos) end = header.size();
    std::string_view pair(header.data() + from, end - from);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    from = end + 1;
  }
  return "";
}

// The form fields of a urlencoded body; a query string does not count.
httplib::Params FormFields(const httplib::Request& request) {
  httplib::Params fields;
  if (request.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
    httplib::detail::parse_query_text(request.body, fields);
  }
  return fields;
}

// A refused request learns nothing and keeps nothing.
void Forbid(httplib::Response& response) {
  response.headers.erase("Set-Cookie");
  response.status = 403;
  response.set_content("403 Forbidden\n", "text/plain; charset=utf-8");
}

std::string Field(const httplib::Params& fields, const std::string& name) {
  const auto it = fields.find(name);
  return it != fields.end() ? it->second : "";
}

}  // namespace

struct AdminPage::Impl {
  TNotVisiHost& host;
  TUsers& users;
  const int port;
  const fs::path address_path;
  std::unique_ptr<AdminAddressFile> address_file;  // while the page runs
  const std::string token = NewAdminToken();
  httplib::Server server;
  std::thread listener;
  std::atomic<bool> listener_done{false};
  bool stopped = false;

  Impl(TNotVisiHost& h, TUsers& u, int p, fs::path file)
      : host(h), users(u), port(p), address_path(std::move(file)) {}

  PageFrame Frame() const { return {host.TrayHint(), host.TrayConnected(), token}; }

  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

  bool HostAllowed(const httplib::Request& request) const {
    const std::string host_header = request.get_header_value("Host");
    const std::string suffix = ":" + std::to_string(port);
    return host_header == "127.0.0.1" + suffix || host_header == "localhost" + suffix;
  }

  // Whether the request may see the page; a token given as a parameter also sets the cookie.
  bool Admit(const httplib::Request& request, httplib::Response& response) const {
    if (!HostAllowed(request)) return false;
    if (SameToken(CookieValue(request.get_header_value("Cookie"), kCookie), token)) return true;
    if (!SameToken(request.get_param_value("token"), token)) return false;
    response.set_header("Set-Cookie", std::string(kCookie) + "=" + token +
                                          "; Path=/; HttpOnly; SameSite=Strict");
    return true;
  }

  void Routes() {
    server.set_pre_routing_handler([this](const httplib::Request& request,
                                          httplib::Response& response) {
      // Nothing of the page for another origin: no caching, no framing, no scripts, no
      // referrer carrying the token away.
      response.set_header("Cache-Control", "no-store");
      response.set_header("Referrer-Policy", "no-referrer");
      response.set_header("X-Frame-Options", "DENY");
      response.set_header("Content-Security-Policy",
                          "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                          "frame-ancestors 'none'");
      if (Admit(request, response)) return httplib::Server::HandlerResponse::Unhandled;
      Forbid(response);
      return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(UsersView(), kHtml);
    });
    server.Get("/tray", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(TrayView(Frame()), kHtml);
    });
    server.Get("/servers", [this](const httplib::Request&, httplib::Response& response) {
      std::vector<std::string> lines;
      ListProcesses(lines);
      response.set_content(ServerListView(Frame(), lines), kHtml);
    });
    server.Get("/about", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(AboutView(Frame(), ReadAboutFacts(), Address()), kHtml);
    });
    server.Get("/log", [this](const httplib::Request& request, httplib::Response& response) {
      response.set_content(
          LogView(Frame(), ReadLogContent(LogFile().FileName()), request.get_param_value("find")),
          kHtml);
    });
    server.Post("/shutdown", [this](const httplib::Request& request, httplib::Response& response) {
      const httplib::Params form = FormFields(request);
      if (!SameToken(Field(form, "token"), token)) {
        Forbid(response);
        return;
      }
      const std::string answer = Field(form, "answer");
      if (answer == "no") {
        response.set_content(UsersView(), kHtml);
      } else if (answer == "yes" || users.GetCount() == 0) {
        host.PostAnsweredClose("страницы администратора");
        response.set_content(ClosingView(Frame()), kHtml);
      } else {
        response.set_content(CloseQuestionView(Frame()), kHtml);
      }
    });
  }

  std::string UsersView() {
    std::vector<std::string> lines;
    users.UsrMgrGetList(lines);
    return UserListView(Frame(), lines);
  }
};

AdminPage::AdminPage(TNotVisiHost& host, TUsers& users, int port, fs::path address_file)
    : impl_(std::make_unique<Impl>(host, users, port, std::move(address_file))) {
  httplib::Server& server = impl_->server;
  server.new_task_queue = [] { return new httplib::ThreadPool(2); };
  // One request per connection and short waits: two threads must not be held by idle or slow
  // connections, and Stop must not wait for them.
  server.set_keep_alive_max_count(1);
  server.set_read_timeout(5);
  server.set_write_timeout(5);
  server.set_payload_max_length(64 * 1024);
  // The port is this page's alone: the library's default also sets SO_REUSEPORT, with which a
  // second server bound the same port and the kernel shared the requests between the two pages
  // (each refusing the other's key). SO_REUSEADDR alone lets a restart bind at once past the
  // last run's closing connections, never beside a listener.
  server.set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  impl_->Routes();
  errno = 0;
  if (!server.bind_to_port("127.0.0.1", port)) {
    const int err = errno;
    throw std::runtime_error("127.0.0.1:" + std::to_string(port) +
                             (err == EADDRINUSE ? " is in use (another server's admin page?)"
                                                : std::string(" cannot be had: ") + std::strerror(err)));
  }
  // Listening before the file is written: the library lets a bound port go only by stopping
  // its listener, and a page that cannot have its file must let its port go. Nobody can be
  // served before the file holds the token.
  impl_->listener = std::thread([impl = impl_.get()] {
    impl->server.listen_after_bind();
    impl->listener_done = true;
  });
  // A stop before the listener runs would not reach it, and Stop would wait for ever.
  while (!server.is_running() && !impl_->listener_done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Only once the port is this page's, and only where no running server's file is: a start
  // that fails leaves a running server's file alone.
  try {
    impl_->address_file = std::make_unique<AdminAddressFile>(impl_->address_path);
    impl_->address_file->Write(impl_->Address() + "?token=" + impl_->token + "\n");
  } catch (...) {
    Stop();
    throw;
  }
}

AdminPage::~AdminPage() { Stop(); }

void AdminPage::Stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->server.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  impl_->address_file.reset();
}

std::string AdminPage::Address() const { return impl_->Address(); }

fs::path DefaultAdminAddressFile(const fs::path& program_folder, int port) {
  return program_folder / ("admin-page-" + std::to_string(port) + ".url");
}

}  // namespace talvex::core
