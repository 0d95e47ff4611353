// Filling an Access report table against the least a writer of its rows must do. Side by side in
// one run, both from 100,000 rows already in memory (report-template.mdb's Report table: text in
// Latin and Cyrillic, long, date, currency, double, memo, yes/no; 1 % of the memos longer than
// the inline size, so that they go to long-value pages):
//  - fill: open the template, empty the table and fill it, indexes included, save the file;
//  - rows only: convert the same values for their fields, encode them into Jet row bytes and
//    write those straight to a file (no pages, maps or indexes).
// Each side runs in a child process of its own, alternating, so that its peak memory (VmHWM
// growth over the process's state with the rows built) is its own. Goals: fill time at most 3
// times the rows-only time; the fill's peak memory at most 3 times the written file's size.
// Run: build/bench/jet_fill_bench [fixtures folder] (no database needed).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/jet/field_value.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/row_writer.h"

namespace talvex::jet {
namespace {

constexpr int kRows = 100000;
constexpr int kRounds = 3;

std::vector<std::string> Columns() { return {"NAME", "CNT", "DT", "AMOUNT", "RATE", "NOTE", "FLAG"}; }

std::vector<std::vector<Value>> MakeRows() {
  const char* names[] = {"Alpha", "бета", "Ёлка", "Мир", "Zeta", "щука", "Coop", "юла", "Эхо", "delta"};
  std::vector<std::vector<Value>> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    std::string note = i % 100 == 0 ? std::string(3000, 'n') : "заметка " + std::to_string(i);
    rows.push_back({std::string(names[i % 10]) + " " + std::to_string(i * 7919 % 100000),
                    std::int64_t{(i * 2654435761LL) % 2000000000 - 1000000000}, Date{-18000.0 + i * 0.73},
                    std::string(std::to_string(i % 99991) + ".25"), i * 0.001 - 30.5, std::move(note), i % 3 == 0});
  }
  return rows;
}

long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The least a writer must do: every value converted and its row encoded, the bytes written.
void RowsOnly(const TableDefinition& table, const std::vector<std::vector<Value>>& rows, const std::string& out) {
  const std::vector<std::string> columns = Columns();
  std::vector<std::size_t> field_of;
  for (const std::string& name : columns) field_of.push_back(table.FindColumn(name) - table.columns.data());
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  std::vector<FieldValue> fields(table.columns.size());
  for (const auto& row : rows) {
    std::fill(fields.begin(), fields.end(), FieldValue{});
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const Column& column = table.columns[field_of[k]];
      fields[field_of[k]] = ConvertValue(table, column, row[k]);
      if (column.IsLongValue()) fields[field_of[k]].stored = InlineLongValue(fields[field_of[k]].stored);
    }
    const std::string bytes = EncodeRow(table, fields);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

struct Outcome {
  double milliseconds = 0;
  long peak_kb = 0;
};

// Runs one side in a child; answers its time and its peak memory growth.
template <typename Side>
Outcome InChild(const std::vector<std::vector<Value>>& rows, Side side) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    (void)rows;
    const long before = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    side();
    Outcome outcome{std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                    PeakKilobytes() - before};
    (void)!::write(pipe_fds[1], &outcome, sizeof outcome);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  Outcome outcome;
  (void)!::read(pipe_fds[0], &outcome, sizeof outcome);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return outcome;
}

}  // namespace
}  // namespace talvex::jet

int main(int argc, char** argv) {
  using namespace talvex::jet;
  const std::string fixtures = argc > 1 ? argv[1] : TALVEX_ACCESS_FIXTURES;
  const std::string folder = std::filesystem::temp_directory_path() / ("jet_fill_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string filled = folder + "/filled.mdb", raw = folder + "/rows.bin";
  const std::vector<std::vector<Value>> rows = MakeRows();
  const TableDefinition table = JetFile::Open(fixtures + "/report-template.mdb").Table("Report");

  std::vector<Outcome> fills, plains;
  for (int round = 0; round < kRounds; ++round) {
    fills.push_back(InChild(rows, [&] {
      std::filesystem::copy_file(fixtures + "/report-template.mdb", filled, std::filesystem::copy_options::overwrite_existing);
      JetFile file = JetFile::Open(filled);
      file.FillTable("Report", Columns(), rows);
      file.Save(filled);
    }));
    plains.push_back(InChild(rows, [&] { RowsOnly(table, rows, raw); }));
  }
  auto median = [](std::vector<Outcome> v, auto field) {
    std::sort(v.begin(), v.end(), [&](const Outcome& a, const Outcome& b) { return a.*field < b.*field; });
    return v[v.size() / 2].*field;
  };
  const double fill_ms = median(fills, &Outcome::milliseconds), plain_ms = median(plains, &Outcome::milliseconds);
  const double fill_mb = median(fills, &Outcome::peak_kb) / 1024.0;
  const double file_mb = std::filesystem::file_size(filled) / 1048576.0;
  const double rows_mb = std::filesystem::file_size(raw) / 1048576.0;
  std::printf("fill 100,000 rows (indexes, pages, maps, save): %8.1f ms  peak +%.1f MB  file %.1f MB\n", fill_ms, fill_mb, file_mb);
  std::printf("rows only (convert, encode, write):             %8.1f ms  rows %.1f MB\n", plain_ms, rows_mb);
  std::printf("time ratio %.2f (goal <= 3)   peak memory / file size %.2f (goal <= 3)\n", fill_ms / plain_ms, fill_mb / file_mb);
  std::filesystem::remove_all(folder);
  return 0;
}
