// The report run against its own database work done by hand, in one run: GetBodyDoc over 1,000
// head documents of 20 properties, each referencing 2 documents of 20 properties (one level of
// references), against the same per-document statements (kind, status, values) run directly
// as prepared queries over the same documents, reading every row. Both sides work inside an
// open transaction, as clients' sessions mostly are.
//   - In process through TReportXls, registered as a client's object is (goal: at most 1.3
//     times the statements).
//   - Over IIOP through TReportXlsStub to the kernel's test server, printed beside it.
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/report_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/statement_set.h"
#include "platform/host/allocator.h"
#include "platform/orb/caller.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/registration_key.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/settings/pack_stream.h"
#include "server/core/settings/settings.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"
#include "server/reports/report_xls.h"
#include "server/reports/tests/report_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace kt = talvex::kernel::testing;
using talvex::Variant;
using talvex::bench::Recorder;
using talvex::bench::Stopwatch;
using talvex::db::Query;
using talvex::db::Session;
using talvex::remote::IReportXls;

constexpr int kHeads = 1000;
constexpr int32_t kFirstHead = 100000;
constexpr int32_t kHeadKind = 46001, kRefKind = 46002, kTemplateKind = 46003;
constexpr int32_t kTemplate = 46501, kFilterContent = 46502;
constexpr int32_t kLinks = 46120;  // the heads' reference property

// Kinds HEAD (19 plain properties and LINKS) and REF (20 plain properties); 1,000 heads with
// 2 references each to their own REF documents; every document created; a template whose
// media filter writes everything.
void InstallData(Session& db) {
  const std::string rows[] = {
      "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
      " (904, 46001, 4601, 0, 'Голова', 'HEAD'), (904, 46002, 4602, 0, 'Ссылка', 'REF'),"
      " (904, 46003, 4603, 0, 'Шаблон', 'TEMPLATE')",
      "insert into doc_kind_properties (docprop_id, dockind_id, docprop_descr, docprop_kind)"
      " select 46100 + k, 46001, 'Реквизит ' || k, 17 from generate_series(1, 19) k"
      " union all select 46120, 46001, 'LINKS', 9"
      " union all select 46200 + k, 46002, 'Поле ' || k, 17 from generate_series(1, 20) k"
      " union all select 46301, 46003, 'MEDIAFILTER', 16",
      "insert into documents_tree (document_id, parent, doc_name, dockind_id)"
      " select 100000 + g, 0, '/\\', 46001 from generate_series(0, 999) g"
      " union all select 200000 + g, 0, '/\\', 46002 from generate_series(0, 1999) g"
      " union all select 46501, 0, '/\\', 46003",
      "insert into doc_properties (document_id, docprop_id, doc_prop_value)"
      " select 100000 + g, 46100 + k, 'значение ' || g || '.' || k"
      " from generate_series(0, 999) g, generate_series(1, 19) k"
      " union all select 200000 + g, 46200 + k, 'поле ' || g || '.' || k"
      " from generate_series(0, 1999) g, generate_series(1, 20) k"
      " union all select 46501, 46301, '46502'",
      "insert into doc_references (docsource_id, docpropsource_id, doctarget_id)"
      " select 100000 + g / 2, 46120, 200000 + g from generate_series(0, 1999) g",
      "insert into doc_events (document_id, doceventkind_id, dockind_id, history)"
      " select document_id, 3853, dockind_id, 0 from documents_tree"
      " where document_id >= 100000 or document_id = 46501",
  };
  for (const std::string& sql : rows) {
    Query q(&db);
    q.SetSQL(sql);
    q.Execute();
  }
  std::vector<talvex::reports::testing::FilterEntry> heads, refs;
  for (int k = 1; k <= 19; ++k) heads.push_back({46100 + k, 0});
  heads.push_back({kLinks, 2});
  for (int k = 1; k <= 20; ++k) refs.push_back({46200 + k, 0});
  std::istringstream filter(talvex::reports::testing::MediaFilterBytes(
      {{{kHeadKind, 1}}, heads, {{kRefKind, 3}}, refs}));
  Query content(&db);
  content.SetSQL("insert into documents_tree (document_id, parent, doc_name, doc_content)"
                 " values (:ID, 0, 'filter', :CONTENT)");
  content.DeclareVariable("ID", talvex::db::otInteger);
  content.DeclareVariable("CONTENT", talvex::db::otBLOB);
  content.SetVariable("ID", kFilterContent);
  content.SetVariable("CONTENT", talvex::db::Bytes(talvex::core::PackStream(filter).Bytes()));
  content.Execute();
  db.Commit();
}

// An open transaction with a change in it, as a client's session mostly has; each side changes
// a row of its own, so that neither waits for the other's lock.
std::string Change(int32_t document_id) {
  return "update documents_tree set doc_kind = doc_kind where document_id = " +
         std::to_string(document_id);
}

void OpenTransaction(Session& session, int32_t document_id) {
  Query q(&session);
  q.SetSQL(Change(document_id));
  q.Execute();
}

// The report's own statements, run by hand: kind, status and values of a document, reading
// every field of every row, then the same for each document it references.
class ByHand {
 public:
  explicit ByHand(Session& session) {
    for (Query* q : {&kind_, &status_, &values_}) q->SetSession(&session);
    for (const talvex::db::StatementSet* set : talvex::db::RegisteredStatementSets()) {
      if (set->Name() != "report provider") continue;
      set->Define(kind_, "DocKind");
      set->Define(status_, "DocStatus");
      set->Define(values_, "Values");
    }
  }

  size_t Document(int32_t id, bool follow) {
    size_t read = 0;
    kind_.SetVariable("ID", id);
    kind_.Execute();
    read += Row(kind_);
    status_.SetVariable("DOC_ID", id);
    status_.Execute();
    read += Row(status_);
    values_.SetVariable("ID", id);
    values_.Execute();
    std::vector<int32_t> refs;
    for (; !values_.Eof(); values_.Next()) {
      read += Row(values_);
      const auto ref = static_cast<int32_t>(values_.Field(2).AsInteger());
      if (ref != -1) refs.push_back(ref);
    }
    if (follow) {
      for (int32_t ref : refs) read += Document(ref, false);
    }
    return read;
  }

 private:
  static size_t Row(const Query& q) {
    size_t bytes = 0;
    for (int i = 0; i < q.FieldCount(); ++i) bytes += q.Field(i).AsString().size();
    return bytes;
  }

  Query kind_, status_, values_;
};

// The in-process side: a client's registry entry and "Kernel" session as its kernel makes them,
// and a report object registered from the client's host.
struct InProcess {
  fs::path dir;
  std::unique_ptr<talvex::core::TOSCM> oscm;
  std::unique_ptr<talvex::core::TUsers> users;
  std::shared_ptr<Session> kernel;
  std::unique_ptr<talvex::reports::TReportXls> report;

  explicit InProcess(const std::string& conninfo)
      : dir(fs::temp_directory_path() / ("talvex_report_bench_" + std::to_string(getpid()))) {
    fs::create_directories(dir / "log");
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX";
    const std::string service = "\"ServiceName\"=\"" + conninfo + "\"\n\"UserName\"=\"" +
                                talvex::testing::ServerRole() + "\"\n";
    std::ofstream(dir / "talvex.reg") << "Windows Registry Editor Version 5.00\n\n"
                                      << key << "]\n" << service << key << "\\SERVICES\\a]\n"
                                      << "\"Descr\"=\"Main\"\n" << service;
    talvex::core::SetSettingsFile(dir / "talvex.reg");
    talvex::core::SetLogFolder(dir / "log");
    oscm = std::make_unique<talvex::core::TOSCM>();
    users = std::make_unique<talvex::core::TUsers>(dir / "log" / "USERLOG", oscm.get());
    oscm->SetUsers(users.get());
    talvex::core::SetOSCM(oscm.get());
    talvex::core::SetUsrMgr(users.get());
    const int client = users->AddUser(1002, "admin", "", "", 0, "");
    users->SetPeerHost(client, "127.0.0.9");
    kernel = oscm->GetSession(client, "Kernel", 0);
    report = std::make_unique<talvex::reports::TReportXls>();
    talvex::orb::CallerScope caller("giop:tcp:127.0.0.9:1");
    int32_t res = 1;
    report->RegisterUser(client, 1002, 0, res);
    if (res != 0) throw std::runtime_error("the report object did not register");
  }
  ~InProcess() {
    report.reset();
    kernel.reset();
    talvex::core::SetOSCM(nullptr);
    talvex::core::SetUsrMgr(nullptr);
    users.reset();
    oscm.reset();
    fs::remove_all(dir);
  }
};

std::unique_ptr<InProcess> in_process;

void BM_BodiesInProcessVsStatements(benchmark::State& state) {
  talvex::reports::TReportXls& report = *in_process->report;
  report.CreateReport();
  report.SetConfig(kTemplate, ',');
  OpenTransaction(*in_process->kernel, kTemplate);
  Session direct;
  direct.LogOn(talvex::testing::ServerRole(), "", kt::KernelServer::Get().Conninfo());
  OpenTransaction(direct, kFilterContent);
  ByHand by_hand(direct);
  Variant doc;
  size_t bytes = 0;
  for (int32_t id = kFirstHead; id < kFirstHead + kHeads; ++id) {  // kinds loaded, all prepared
    report.GetBodyDoc(id, doc);
    bytes += doc.Bytes().size();
    by_hand.Document(id, true);
  }

  Stopwatch report_time, hand_time;
  for (auto _ : state) {
    report_time.Time([&] {
      for (int32_t id = kFirstHead; id < kFirstHead + kHeads; ++id) report.GetBodyDoc(id, doc);
    });
    hand_time.Time([&] {
      for (int32_t id = kFirstHead; id < kFirstHead + kHeads; ++id) {
        benchmark::DoNotOptimize(by_hand.Document(id, true));
      }
    });
  }
  in_process->kernel->Rollback();
  direct.Rollback();
  const double n = static_cast<double>(state.iterations());
  state.counters["report_ms"] = report_time.Milliseconds(n);
  state.counters["hand_ms"] = hand_time.Milliseconds(n);
  state.counters["ratio"] = report_time.Milliseconds(n) / hand_time.Milliseconds(n);
  state.counters["stream_kib"] = static_cast<double>(bytes) / 1024;
}

void BM_BodiesOverIiop(benchmark::State& state) {
  kt::KernelServer& server = kt::KernelServer::Get();
  auto kernel = server.NewKernel();
  const kt::Registration client = kt::LogIn(*kernel, kt::kAdminLogin, kt::kAdminPassword);
  std::unique_ptr<talvex::orb::Stub> stub =
      server.NewObject("ReportXls", talvex::remote::kReportXlsIid);
  auto* report = dynamic_cast<talvex::remote::TReportXlsStub*>(stub.get());
  int32_t res = 1;
  report->Call<&IReportXls::RegisterUser>(client.usernum, 1002, 0, res);
  if (client.result != 0 || res != 0) {
    state.SkipWithError("the client did not register");
    return;
  }
  report->Call<&IReportXls::CreateReport>();
  report->Call<&IReportXls::SetConfig>(kTemplate, ',');
  std::string error;
  int32_t result = 0;
  server.Control().Call<&kt::IKernelControl::Exec>(client.usernum, "Kernel", Change(kFirstHead),
                                                   error, result);
  Variant doc;
  for (int32_t id = kFirstHead; id < kFirstHead + kHeads; ++id) {
    report->Call<&IReportXls::GetBodyDoc>(id, doc);
  }
  Stopwatch iiop;
  for (auto _ : state) {
    iiop.Time([&] {
      for (int32_t id = kFirstHead; id < kFirstHead + kHeads; ++id) {
        report->Call<&IReportXls::GetBodyDoc>(id, doc);
      }
    });
  }
  kernel->Call<&talvex::remote::IKernel::DisconnectUser>();
  state.counters["iiop_ms"] = iiop.Milliseconds(static_cast<double>(state.iterations()));
}

BENCHMARK(BM_BodiesInProcessVsStatements)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5);
BENCHMARK(BM_BodiesOverIiop)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  talvex::host::TuneAllocator();  // as talvex-server runs
  benchmark::Initialize(&argc, argv);
  kt::KernelServer& server = kt::KernelServer::Get();  // the child first: it forks
  InstallData(server.Db());
  talvex::core::TakeRegistrationKeysAtLogOn();  // the in-process client's sessions, as the server's
  in_process = std::make_unique<InProcess>(server.Conninfo());
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  std::map<std::string, double>& c = recorder.counters;
  if (c.count("BM_BodiesInProcessVsStatements.ratio")) {
    std::printf(
        "GetBodyDoc of %d heads (20 properties, 2 references of 20 each): in process %.1f ms, "
        "statements by hand %.1f ms, report / by hand = %.2f (goal <= 1.3); over IIOP %.1f ms; "
        "%.0f KiB of streams\n",
        kHeads, c["BM_BodiesInProcessVsStatements.report_ms"],
        c["BM_BodiesInProcessVsStatements.hand_ms"], c["BM_BodiesInProcessVsStatements.ratio"],
        c["BM_BodiesOverIiop.iiop_ms"], c["BM_BodiesInProcessVsStatements.stream_kib"]);
  }
  in_process.reset();
  benchmark::Shutdown();
  return 0;
}
