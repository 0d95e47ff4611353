#include "server/kernel/change_log_reader.h"

#include <vector>

#include "server/core/log/log_lines.h"

namespace talvex::kernel {
namespace {

constexpr std::string_view kDone = "Выполнено:";
constexpr std::string_view kRecordWord = "**Модификация";
constexpr std::string_view kDocumentPrefix = "ID=";
constexpr std::string_view kPropertyPrefix = "PROP=";
// Words of a done line: mark, date, time, SID, "Выполнено:", then the text.
constexpr std::size_t kDoneWord = 4;
constexpr std::size_t kTextWord = 5;

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    pos = end;
  }
  return words;
}

// A done line of SQLUser. Continuation lines are indented, and lines of the other writers
// carry a blank mark: both start with a blank.
bool IsDoneLine(std::string_view line, const std::vector<std::string_view>& words) {
  return !line.empty() && line.front() != ' ' && words.size() > kDoneWord &&
         words[kDoneWord] == kDone;
}

bool IsRecordLine(const std::vector<std::string_view>& words) {
  if (words.size() <= kTextWord + 2 || words[kTextWord] != kRecordWord) return false;
  const std::string_view what = words[kTextWord + 1];
  return (what == "значения:" || what == "ссылки:") &&
         words[kTextWord + 2].starts_with(kDocumentPrefix);
}

// The text of a done line: every word from the text on, each after one blank, read back from
// the escapes the line layout wrote (a value's line breaks and backslashes).
std::string DoneText(const std::vector<std::string_view>& words) {
  std::string text;
  for (std::size_t i = kTextWord; i < words.size(); ++i) {
    text += ' ';
    text += words[i];
  }
  return core::UnescapeControls(text);
}

std::string WordAfter(const std::vector<std::string_view>& words, std::size_t index,
                      std::string_view prefix) {
  if (index >= words.size() || !words[index].starts_with(prefix)) return {};
  return std::string(words[index].substr(prefix.size()));
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int TwoDigits(std::string_view text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

}  // namespace

void ReadChangeRecords(std::istream& in, const std::function<void(const ChangeRecord&)>& each) {
  std::optional<ChangeRecord> record;  // a record waiting for its value and kind lines
  bool valid = false;
  int wanted = 0;  // done lines the waiting record still needs
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string_view> words = Words(line);
    if (!IsDoneLine(line, words)) continue;
    if (wanted > 0) {
      (wanted == 2 ? record->value : record->kind) = DoneText(words);
      if (--wanted == 0 && valid) each(*record);
      continue;
    }
    if (!IsRecordLine(words)) continue;
    record.emplace();
    record->date = std::string(words[1]) + " " + std::string(words[2]);
    record->document_id = WordAfter(words, kTextWord + 2, kDocumentPrefix);
    record->docprop_id = WordAfter(words, kTextWord + 3, kPropertyPrefix);
    valid = AllDigits(record->document_id) && AllDigits(record->docprop_id);
    wanted = 2;
  }
  if (in.bad()) throw std::ios_base::failure("read error");
}

std::optional<text::TDateTime> DayFolderDate(std::string_view name) {
  if (name.size() != 10 || name[2] != '-' || name[5] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
  }
  const int day = TwoDigits(name.substr(0, 2));
  const int month = TwoDigits(name.substr(3, 2));
  const int year = TwoDigits(name.substr(6, 2)) * 100 + TwoDigits(name.substr(8, 2));
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > text::DaysInAMonth(year, month)) {
    return std::nullopt;
  }
  return text::EncodeDate(year, month, day);
}

}  // namespace talvex::kernel
