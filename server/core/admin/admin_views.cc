/*
 * Builds the admin page's views as HTML strings: Page wraps one dialog in the shared head, style,
 * tray header and menu, Dialog gives that dialog a captioned section, and each public view fills
 * one dialog. Shown texts go through HtmlEscape, while the fixed markup, ids and captions written
 * here go in as they are. The frame's token enters only hidden form fields, so the close form in
 * the menu and the close question both post it.
 */
#include "server/core/admin/admin_views.h"

#include "platform/text/format.h"
#include "server/core/admin/html_text.h"
#include "server/core/host/notvisi_host.h"

namespace talvex::core {
namespace {

// One stylesheet inlined into every page's head, so a view needs no second request.
constexpr char kStyle[] =
    "body{font-family:'DejaVu Sans',sans-serif;margin:0;background:#eef0ee;color:#000}"
    "header{background:#32451a;color:#fff;padding:6px 12px}"
    "header .icon{display:inline-block;width:12px;height:12px;border-radius:6px;"
    "margin-right:6px;vertical-align:middle}"
    ".icon.on{background:#7cd35a}.icon.off{background:#d34a3a}"
    "header .state{margin-left:16px;font-size:90%}"
    "nav{display:flex;gap:4px;padding:4px 12px;background:#dde2dc;border-bottom:1px solid #999}"
    "nav a,nav button,.buttons a,.buttons button{font:inherit;font-size:90%;padding:2px 10px;"
    "border:1px solid #888;background:#f7f7f7;color:#000;text-decoration:none;cursor:pointer}"
    "nav a.default{font-weight:bold}nav form{margin:0}"
    "main{padding:12px}"
    ".dialog{background:#fff;border:1px solid #888;padding:0 12px 12px;max-width:980px}"
    ".dialog h1{font-size:110%;margin:0 -12px 8px;padding:4px 12px;background:#d4d8d0}"
    ".lines{border:1px solid #999;min-height:120px;margin:0;padding:4px;list-style:none;"
    "font-family:'DejaVu Sans Mono',monospace;font-size:85%;white-space:pre;overflow:auto}"
    ".buttons{margin-top:8px;display:flex;gap:6px;justify-content:flex-end}.buttons form{margin:0}"
    "pre.log{border:1px solid #999;padding:4px;font-size:80%;overflow:auto;max-height:70vh}"
    "mark{background:#ffe066}.message{padding:6px 0}"
    "a.about{display:block;color:#000;text-decoration:none;width:346px;border:2px solid #fff;"
    "outline:1px solid #666;background:#fff;padding:8px}"
    ".about .version,.weblink{color:#32451a;font-weight:bold}.about .version{text-align:right}"
    ".about th{text-align:left;font-weight:normal;padding-right:8px;white-space:nowrap}"
    ".about .notice{font-size:80%;margin-top:10px}.weblink{text-decoration:underline}";

// The logo as inline SVG markup, inserted unescaped at the top of the about box.
constexpr char kLogo[] =
    "<svg width=\"330\" height=\"60\" viewBox=\"0 0 330 60\" role=\"img\" aria-label=\"Talvex\">"
    "<rect x=\"1\" y=\"1\" width=\"58\" height=\"58\" rx=\"10\" fill=\"#32451a\"/>"
    "<path d=\"M14 16h32v8H34v24h-8V24H14z\" fill=\"#fff\"/>"
    "<text x=\"72\" y=\"42\" font-size=\"30\" font-family=\"DejaVu Sans\" fill=\"#32451a\">"
    "Talvex</text></svg>";

// A hidden form field holding the frame's token, escaped as an attribute value; every form that
// posts to /shutdown carries it.
std::string TokenField(const PageFrame& frame) {
  return "<input type=\"hidden\" name=\"token\" value=\"" + HtmlEscape(frame.token) + "\">";
}

// Wraps `dialog` in the full document: the title reads like "Протокол работы сервера - Сервер
// <name>", frame.connected picks the icon's on or off class and the state text, and the menu ends
// in the close form with the token.
std::string Page(const PageFrame& frame, std::string_view title, std::string_view dialog) {
  std::string html =
      "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" +
      HtmlEscape(title) + " - " + HtmlEscape(text::Format("Сервер %s", {kServerName})) +
      "</title><style>" + kStyle + "</style></head><body><header><span id=\"icon\" class=\"icon " +
      (frame.connected ? "on" : "off") + "\"></span><span id=\"hint\">" + HtmlEscape(frame.hint) +
      "</span><span class=\"state\">" +
      (frame.connected ? "База данных подключена" : "Нет связи с базой данных") +
      "</span></header><nav>"
      "<a href=\"/about\">О программе...</a>"
      "<a href=\"/servers\">Список серверов</a>"
      "<a href=\"/\">Пользователи...</a>"
      "<a class=\"default\" href=\"/log#end\">Протокол...</a>"
      "<form method=\"post\" action=\"/shutdown\">" +
      TokenField(frame) + "<button>Завершение работы</button></form></nav><main>";
  // The dialog is already HTML and goes in unescaped; callers build it from escaped parts.
  html += dialog;
  html += "</main></body></html>";
  return html;
}

// The caption is escaped; the id and the body go in as given, the body being HTML that the caller
// built.
std::string Dialog(std::string_view id, std::string_view caption, std::string_view body) {
  return "<section class=\"dialog\" id=\"" + std::string(id) + "\"><h1>" + HtmlEscape(caption) +
         "</h1>" + std::string(body) + "</section>";
}

// Each line becomes one escaped list item; an empty vector gives an empty list, which the style
// still gives a minimum height.
std::string Lines(const std::vector<std::string>& lines) {
  std::string html = "<ul class=\"lines\">";
  for (const std::string& line : lines) html += "<li>" + HtmlEscape(line) + "</li>";
  return html + "</ul>";
}

}  // namespace

// The tray alone: the frame with an empty dialog.
std::string TrayView(const PageFrame& frame) { return Page(frame, "Сервер", ""); }

// Refresh reloads "/", this view's own path; Close goes to the tray view.
std::string UserListView(const PageFrame& frame, const std::vector<std::string>& lines) {
  constexpr char kCaption[] = "Подключенные пользователи";
  return Page(frame, kCaption,
              Dialog("users", kCaption,
                     Lines(lines) +
                         "<div class=\"buttons\"><a href=\"/\">Обновить</a>"
                         "<a href=\"/tray\">Закрыть</a></div>"));
}

std::string ServerListView(const PageFrame& frame, const std::vector<std::string>& lines) {
  constexpr char kCaption[] = "Список подключенных серверов";
  return Page(frame, kCaption,
              Dialog("servers", kCaption,
                     Lines(lines) +
                         "<div class=\"buttons\"><a href=\"/servers\">Обновить</a></div>"));
}

std::string AboutView(const PageFrame& frame, const AboutFacts& facts,
                      std::string_view web_address) {
  // Caption and id are literals from this function; only the value is escaped.
  const auto row = [](std::string_view caption, std::string_view id, std::string_view value) {
    return "<tr><th>" + std::string(caption) + "</th><td id=\"" + std::string(id) + "\">" +
           HtmlEscape(value) + "</td></tr>";
  };
  // A click anywhere on the box closes it.
  const std::string box =
      "<a class=\"about\" id=\"about\" href=\"/tray\">" + std::string(kLogo) +
      "<div class=\"version\" id=\"version\">Версия: " + kServerVersion +
      "</div><div>Система:</div><table>" + row("Сетевой польз.:", "net-user", facts.net_user) +
      row("Владелец.:", "owner", facts.owner) + row("Память:", "memory", facts.memory) +
      row("ОС:", "os", facts.os) +
      "</table><p class=\"notice\">Сервер приложений Talvex. Эта страница открыта только на "
      "машине сервера и только тем, кто может прочесть файлы его протокола.</p></a>"
      "<p><a class=\"weblink\" id=\"weblink\" href=\"" +
      HtmlEscape(web_address) + "\">" + HtmlEscape(web_address) + "</a></p>";
  // The about box takes the dialog's place, so it has no caption bar of its own.
  return Page(frame, "О программе", box);
}

std::string LogView(const PageFrame& frame, const LogContent& log, std::string_view find) {
  constexpr char kCaption[] = "Протокол работы сервера";
  std::string body;
  // Each of the three states gives its own body; only kRead shows the search form and the log
  // itself.
  switch (log.state) {
    case LogContent::State::kMissing:
      body = "<p class=\"message\" id=\"message\">Файла протокола не существует.</p>";
      break;
    // The reason is the system's message and is escaped like any shown text.
    case LogContent::State::kFailed:
      body = "<p class=\"message\" id=\"message\">Ошибка при чтении протокола:<br>" +
             HtmlEscape(log.text) + "</p>";
      break;
    case LogContent::State::kRead: {
      bool found = false;
      // found comes back true when at least one match was marked; for an empty find it stays
      // false.
      const std::string marked = MarkMatches(log.text, find, found);
      // A GET form: the search text comes back as ?find=, and #found names the id that MarkMatches
      // gives the first match.
      body =
          "<form class=\"buttons\" method=\"get\" action=\"/log#found\">"
          "<a href=\"/log#end\" title=\"Обновить протокол\">Обновить</a>"
          "<input type=\"search\" name=\"find\" value=\"" +
          HtmlEscape(find) + "\"><button title=\"Поиск в протоколе\">Найти</button></form>";
      // The not-found message needs both a search and no match; an empty find marks nothing yet
      // shows no message.
      if (!find.empty() && !found) {
        body += "<p class=\"message\" id=\"message\">" +
                HtmlEscape(text::Format("Текст \"%s\" не найден.", {find})) + "</p>";
      }
      // marked is already escaped; the end anchor after the text is what the menu's /log#end link
      // and Refresh aim at, the newest lines.
      body += "<pre class=\"log\" id=\"log\">" + marked + "<a id=\"end\"></a></pre>";
      break;
    }
  }
  return Page(frame, kCaption, Dialog("log-viewer", kCaption, body));
}

// Both buttons post to /shutdown with the token and answer=yes or answer=no, so the request says
// which one was pressed.
std::string CloseQuestionView(const PageFrame& frame) {
  constexpr char kCaption[] = "Завершение работы";
  return Page(
      frame, kCaption,
      Dialog("question", kCaption,
             "<p class=\"message\" id=\"message\">" +
                 HtmlEscape(text::Format(
                     "Обнаружены подключенные клиенты. Завершить работу сервера %s?",
                     {kServerName})) +
                 "</p><form class=\"buttons\" method=\"post\" action=\"/shutdown\">" +
                 TokenField(frame) +
                 "<button name=\"answer\" value=\"yes\">Да</button>"
                 "<button name=\"answer\" value=\"no\">Нет</button></form>"));
}

// Only a message: no form beyond the menu's, so this view itself changes nothing.
std::string ClosingView(const PageFrame& frame) {
  constexpr char kCaption[] = "Завершение работы";
  return Page(frame, kCaption,
              Dialog("closing", kCaption,
                     "<p class=\"message\" id=\"message\">" +
                         HtmlEscape(text::Format("Сервер %s завершает работу.", {kServerName})) +
                         "</p>"));
}

}  // namespace talvex::core
