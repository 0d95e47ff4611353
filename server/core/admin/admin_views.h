#pragma once
// The admin page's views as HTML: plain documents without scripts, every shown text escaped.
// Each shows the tray (its hint, its icon's state and its menu) above one dialog.
//
// Paths: "/" the user list (the start, as a click on the tray icon opened it), "/tray" the
// tray alone, "/servers" the server list, "/about" the about box, "/log" the log viewer
// ("?find=" searches), POST "/shutdown" the close with its question.
#include <string>
#include <string_view>
#include <vector>

#include "server/core/admin/about_facts.h"
#include "server/core/admin/log_view.h"

namespace talvex::core {

// What every view shows above its dialog.
struct PageFrame {
  std::string hint;        // the tray hint
  bool connected = false;  // the tray icon: the main session connected
  std::string token;       // goes into the forms that change something
};

std::string TrayView(const PageFrame& frame);
// "Подключенные пользователи": one line per active client.
std::string UserListView(const PageFrame& frame, const std::vector<std::string>& lines);
// "Список подключенных серверов": one line per process of the machine.
std::string ServerListView(const PageFrame& frame, const std::vector<std::string>& lines);
// The about box; `web_address` is the link at its foot.
std::string AboutView(const PageFrame& frame, const AboutFacts& facts,
                      std::string_view web_address);
// "Протокол работы сервера" with the matches of `find` marked (no search when empty).
std::string LogView(const PageFrame& frame, const LogContent& log, std::string_view find);
// The question before closing a server with connected clients.
std::string CloseQuestionView(const PageFrame& frame);
// What the page answers once the close is on its way.
std::string ClosingView(const PageFrame& frame);

}  // namespace talvex::core
