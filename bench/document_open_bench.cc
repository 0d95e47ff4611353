// Opening a formalized document as the client's card does, through the document forms object
// against the same steps by hand, in one run: a document of a kind with 50 properties (45 value
// properties and 5 references, each listing two kinds and holding four references), opened
// with DocFGetDocumentInfo, DocFGetPropertiesList, DocFGetValuesListUnion and DocFGetNavList
// through TDocFormzStub to the kernel's test server, against the same shared steps on the same
// statements and package calls, prepared on a session of the bench's own and packed into the
// same tables; and beside each call its floor, an empty call of the test server's control
// object whose request and reply take as many octets on the wire as the call's; and the steps
// by hand once more, run on a thread woken for them, as a server's call thread is. The four
// alternate call by call, each leading in turn. Prints each call's p50 on both sides, their
// ratio, the object's excess over the steps by hand and the floor, what the hand-off alone
// adds to the steps by hand, and the whole open's ratio. Goal per call: a ratio of at most
// 1.25, or, where the floor alone makes that impossible, an excess at most 0.15 ms above the
// floor; the whole open at most 1.25. About half a minute.
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/document_open_bench
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/wire_octets.h"
#include "platform/db/query.h"
#include "platform/orb/testing/server_process.h"
#include "platform/db/session.h"
#include "platform/host/allocator.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/sessions/registration_key.h"
#include "server/core/tables/any_array.h"
#include "server/forms/document_statements.h"
#include "server/forms/document_statuses.h"
#include "server/forms/documents.h"
#include "server/forms/navigator.h"
#include "server/forms/navigator_statements.h"
#include "server/forms/values_union.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace {

namespace kt = talvex::kernel::testing;
namespace core = talvex::core;
namespace forms = talvex::forms;
using talvex::Variant;
using talvex::db::Query;
using talvex::db::Session;
using talvex::remote::IDocFormz;

constexpr int kOpens = 200;
constexpr int32_t kKind = 6100001, kTargetKindA = 6100002, kTargetKindB = 6100003;
constexpr int32_t kDocument = 6120001;
constexpr int32_t kFirstProperty = 6110001;  // 6110001 .. 6110050; every tenth a reference
constexpr int kProperties = 50;
constexpr int32_t kAdmin = 1002;
constexpr double kRatioGoal = 1.25;
constexpr double kAboveFloorGoalMs = 0.15;

bool IsReference(int p) { return p % 10 == 0; }

void InstallData(Session& db) {
  const std::string kind = std::to_string(kKind), doc = std::to_string(kDocument);
  for (const std::string& sql : std::vector<std::string>{
           "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
           " (904, " + kind + ", 6101, 0, 'Карточка', 'CARD'), (904, 6100002, 6102, 0, 'Акт',"
           " 'ACT'), (904, 6100003, 6103, 0, 'Счёт', 'BILL')",
           "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr,"
           " docprop_kind, docprop_object, show_order, doc_format, docprop_unique, docprop_repeat,"
           " docprop_multi, docprop_sql, docprop_fpath, docprop_script) select 6110000 + p, " +
               kind + ", 'Реквизит ' || p, 'PROP' || p, case when p % 10 = 0 then 9 else 1 end,"
               " '', p, 0, 0, 0, 0, '', '', '' from generate_series(1, 50) p",
           // Each reference lists both target kinds ('Doc_RefKind': a root entry per property).
           "insert into vocabs (vocab_id, value_id, code, parent, name, value) select 905,"
           " 6130000 + p, 6130000 + p, 0, (6110000 + p)::text, null"
           " from generate_series(10, 50, 10) p",
           "insert into vocabs (vocab_id, value_id, code, parent, name, value) select 905,"
           " 6140000 + p * 10 + k, 6140000 + p * 10 + k, 6130000 + p, (6101 + k)::text, ''"
           " from generate_series(10, 50, 10) p, generate_series(1, 2) k",
           "insert into doc_prop_events (docprop_id, doceventkind_id, dockind_id, docprop_notnull,"
           " docprop_visible, docprop_rule) select 6110000 + p, 3853, " + kind +
               ", 0, 1, 0 from generate_series(1, 50) p",
           "insert into doc_formz_permissions (docfpermission_id, dockind_id, doceventkind_id,"
           " docprop_id, userrole_id, permission) values (6150001, " + kind +
               ", null, null, 847, 7), (6150002, " + kind + ", 3853, null, 847, 7),"
               " (6150003, 6100002, null, null, 847, 1), (6150004, 6100003, null, null, 847, 1)",
           "insert into doc_formz_permissions (dockind_id, docprop_id, userrole_id, permission)"
           " select " + kind + ", 6110000 + p, 847, 3 from generate_series(1, 50) p",
           "insert into doc_formz_trace (docfpermission_id, doceventkind_id, dockind_id, canuser)"
           " values (6150002, 3854, " + kind + ", 1), (6150002, 3855, " + kind + ", 0)",
           "insert into documents_tree (document_id, parent, doc_kind, doc_name, doc_descr,"
           " dockind_id) values (" + doc + ", 0, 0, '/\\', 'Карточка 1', " + kind + ")",
           "insert into documents_tree (document_id, parent, doc_kind, doc_name, doc_descr,"
           " dockind_id) select 6120001 + g, 0, 0, '/\\', 'Акт ' || g, 6100002"
           " from generate_series(1, 20) g",
           "insert into doc_events (document_id, doceventkind_id, dockind_id, history) select"
           " document_id, 3853, dockind_id, 0 from documents_tree where document_id between " +
               doc + " and 6120021",
           "insert into doc_references (docsource_id, docpropsource_id, doctarget_id) select " +
               doc + ", 6110000 + p, 6120001 + (p / 10 - 1) * 4 + r"
               " from generate_series(10, 50, 10) p, generate_series(1, 4) r",
           "insert into doc_properties (document_id, docprop_id, plural, multi, doc_prop_value)"
           " select " + doc + ", 6110000 + p, 0, m, 'значение ' || p || '.' || m"
           " from generate_series(1, 50) p, generate_series(0, 2) m where p % 10 <> 0",
           "analyze",
       }) {
    Query q(&db);
    q.SetSQL(sql);
    q.Execute();
  }
  db.Commit();
}

// The client's list of the document's properties: (document, property, mode).
Variant IdList() {
  core::TAnyArray t = core::TAnyArray::CreateTyped({core::akInteger, core::akInteger, core::akByte},
                                                   core::NullAware::kOff);
  for (int p = 1; p <= kProperties; ++p) {
    t.AddRow({kDocument, kFirstProperty + p - 1, IsReference(p) ? 2 : 1});
  }
  return t.SaveToVariant(true);
}

// The object's navigator layout (10 columns).
const forms::NavigatorLayout kNavigatorLayout = {
    {core::akInteger, core::akInteger, core::akInteger, core::akString, core::akInteger,
     core::akNested, core::akInteger, core::akInteger, core::akString, core::akInteger},
    5,
    [](const forms::NavigatorRow& r) -> std::vector<core::AnyArrayArg> {
      return {r.id, r.parent, r.type, r.caption, r.kind, 0, r.context, r.permission,
              r.system_name, r.number};
    }};

// The same steps on a session of the bench's own, registered as the client is.
class ByHand {
 public:
  explicit ByHand(kt::KernelServer& server) {
    session_.LogOn(talvex::testing::ServerRole(), "", server.Conninfo());
    for (Query* s : documents_.All()) s->SetSession(&session_);
    for (Query* s : navigator_.All()) s->SetSession(&session_);
    package_.SetSession(&session_);
    values_.SetSession(&session_);
    package_.RegisterUser(kAdmin, 1);  // with the session's registration key
    session_.Commit();
  }

  Variant DocumentInfo() {
    forms::CardSteps steps;
    steps.status = [this](int32_t id, int32_t& status) {
      status = forms::GetStatus(package_, id);
    };
    steps.last_event = [this](int32_t id, int32_t& event_id, double& event_date) {
      const forms::LastStatusEvent last = forms::GetLastStatusEvent(package_, id);
      event_id = last.event_id;
      event_date = last.event_date;
    };
    steps.status_list = [this](int32_t id, int32_t kind, int32_t status, Variant& list) {
      return forms::StatusList(package_, id, kind, status, list);
    };
    steps.protocol = [](const std::string&) {};
    forms::DocumentCard card;
    int32_t kind = 0;
    forms::ReadCard(documents_.qDocFGetDocInfo, kDocument, kind, card, steps);
    return card.status_list;
  }
  Variant PropertiesList() {
    return forms::DocumentPropertyList(Steps(), kKind, kDocument, false).SaveToVariant(true);
  }
  Variant ValuesListUnion(const Variant& idlist) {
    const core::TAnyArray input = core::TAnyArray::CreateFromVariant(idlist, true,
                                                                     core::NullAware::kOn);
    forms::ValuesUnion reading(input, session_);
    reading.Fetch(values_, 1, 500);
    return reading.Table().SaveToVariant(true);
  }
  Variant NavList() {
    return forms::BuildNavigator(Steps(), kNavigatorLayout, kDocument, kKind).SaveToVariant(true);
  }

 private:
  forms::NavigatorSteps Steps() {
    return {navigator_, package_, session_, [](const std::string&) {}};
  }
  Session session_;
  forms::DocumentStatements documents_;
  forms::NavigatorStatements navigator_;
  core::TDocumentsPackage package_;
  core::TPkgValues values_;
};

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

template <typename F>
double Time(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return Milliseconds(std::chrono::steady_clock::now() - start);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The octets one call sends and receives on the connections to `port`.
template <typename F>
talvex::bench::WireOctets OctetsOf(int port, F&& call) {
  const talvex::bench::WireOctets before = talvex::bench::WireOctetsTo(port);
  call();
  const talvex::bench::WireOctets after = talvex::bench::WireOctetsTo(port);
  return {after.sent - before.sent, after.received - before.received};
}

// A call's floor: the control object's empty call, its request padded and its reply sized to
// the call's octets on the wire (a few passes, as alignment shifts a value by some octets).
class Floor {
 public:
  Floor() = default;
  Floor(kt::KernelControlStub& control, int port, talvex::bench::WireOctets target)
      : control_(&control) {
    for (int pass = 0; pass < 4; ++pass) {
      octets = OctetsOf(port, [&] { Call(); });
      if (octets.sent == target.sent && octets.received == target.received) break;
      padding_ = Variant::ByteArray(std::vector<uint8_t>(
          Adjusted(padding_.Bytes().size(), target.sent, octets.sent)));
      reply_ = static_cast<int32_t>(Adjusted(reply_, target.received, octets.received));
    }
  }
  void Call() {
    Variant reply;
    control_->Call<&kt::IKernelControl::Sized>(padding_, reply_, reply);
  }
  talvex::bench::WireOctets octets;  // what the floor's call took on the wire

 private:
  static std::size_t Adjusted(std::size_t now, std::uint64_t target, std::uint64_t measured) {
    const auto next = static_cast<std::int64_t>(now + target) - static_cast<std::int64_t>(measured);
    return static_cast<std::size_t>(std::max<std::int64_t>(0, next));
  }
  kt::KernelControlStub* control_ = nullptr;
  Variant padding_ = Variant::ByteArray({});  // the request's
  int32_t reply_ = 0;                          // the reply's octets
};

// Runs a task on a thread of its own and waits for it to end: the steps by hand after the
// kind of hand-off a server's call thread takes (woken by another thread, its CPU idle till
// then), to tell that hand-off's price from the server's own work.
class HandOff {
 public:
  HandOff() : thread_([this] { Serve(); }) {}
  ~HandOff() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Run(const std::function<void()>& task) {
    std::unique_lock lock(mutex_);
    task_ = &task;
    done_ = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_; });
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || task_ != nullptr; });
      if (stop_) return;
      const std::function<void()>* task = std::exchange(task_, nullptr);
      lock.unlock();
      (*task)();
      lock.lock();
      done_ = true;
      changed_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* task_ = nullptr;  // GUARDED_BY(mutex_)
  bool done_ = false, stop_ = false;              // GUARDED_BY(mutex_)
  std::thread thread_;  // last: it starts serving once the rest is made
};

}  // namespace

int main(int argc, char** argv) {
  talvex::host::TuneAllocator();  // as talvex-server runs
  int opens = kOpens;
  if (argc > 1) opens = std::max(1, std::atoi(argv[1]));
  kt::KernelServer& server = kt::KernelServer::Get();  // the child first: it forks
  InstallData(server.Db());
  auto kernel = server.NewKernel();
  const kt::Registration client = kt::LogIn(*kernel, kt::kAdminLogin, kt::kAdminPassword);
  std::unique_ptr<talvex::orb::Stub> stub = server.NewObject("DocFormz", talvex::remote::kDocFormzIid);
  std::unique_ptr<talvex::remote::TDocFormzStub> docformz(
      dynamic_cast<talvex::remote::TDocFormzStub*>(stub.release()));
  int32_t registered = -5;
  docformz->Call<&IDocFormz::RegisterUser>(client.usernum, kAdmin, 0, registered);
  if (client.result != 0 || registered != 0) {
    std::fprintf(stderr, "the client did not register\n");
    return 1;
  }
  talvex::core::TakeRegistrationKeysAtLogOn();  // the bench's session registers as the server's do
  ByHand hand(server);
  const Variant idlist = IdList();

  // Each call through the object, answering its list (and failing the run on a status other
  // than 0), beside its steps by hand.
  struct Call {
    const char* name;
    std::function<Variant()> object, hand;
  };
  const std::array<Call, 4> calls = {{
      {"DocFGetDocumentInfo",
       [&] {
         int32_t kind = kKind, status = 0, locked = 0, event = 0, res = -5;
         std::string name, namevar, kind_name;
         Variant list;
         double date = 0;
         docformz->Call<&IDocFormz::DocFGetDocumentInfo>(kDocument, kind, name, namevar, kind_name,
                                                          status, list, locked, event, date, -1,
                                                          res);
         return res == 0 ? list : Variant();
       },
       [&] { return hand.DocumentInfo(); }},
      {"DocFGetPropertiesList",
       [&] {
         Variant list;
         int32_t res = -5;
         docformz->Call<&IDocFormz::DocFGetPropertiesList>(kKind, kDocument, list, res);
         return res == 0 ? list : Variant();
       },
       [&] { return hand.PropertiesList(); }},
      {"DocFGetValuesListUnion",
       [&] {
         Variant list;
         int32_t res = -5;
         docformz->Call<&IDocFormz::DocFGetValuesListUnion>(idlist, list, -1, 0, res);
         return res == 0 ? list : Variant();
       },
       [&] { return hand.ValuesListUnion(idlist); }},
      {"DocFGetNavList",
       [&] {
         Variant list;
         int32_t res = -5;
         docformz->Call<&IDocFormz::DocFGetNavList>(kDocument, kKind, list, -1, res);
         return res == 0 ? list : Variant();
       },
       [&] { return hand.NavList(); }},
  }};
  // Both sides once (prepared from here on), and the same tables from both.
  for (const Call& call : calls) {
    const Variant object = call.object(), by_hand = call.hand();
    if (object.IsEmpty() || object.Bytes() != by_hand.Bytes()) {
      std::fprintf(stderr, "%s: the object answered %s\n", call.name,
                   object.IsEmpty() ? "a failure" : "another table than the steps by hand");
      return 1;
    }
  }
  const int port = talvex::orb::testing::EndpointOf(docformz->object()).port;
  std::array<Floor, 4> floors;
  for (size_t c = 0; c < calls.size(); ++c) {
    floors[c] = Floor(server.Control(), port, OctetsOf(port, [&] { calls[c].object(); }));
  }
  HandOff hand_off;
  std::array<std::vector<double>, 4> object_ms, hand_ms, floor_ms, handed_ms;
  std::vector<double> object_open, hand_open;
  for (int i = 0; i < opens; ++i) {
    double object_total = 0, hand_total = 0;
    for (size_t c = 0; c < calls.size(); ++c) {
      // Each of the four leads in turn: the first after the long lists finds its backend and
      // threads idle for tens of milliseconds.
      const std::function<void()> by_hand = [&] { calls[c].hand(); };
      const std::array<std::function<void()>, 4> sides = {
          [&] { object_ms[c].push_back(Time(calls[c].object)); },
          [&] { hand_ms[c].push_back(Time(calls[c].hand)); },
          [&] { floor_ms[c].push_back(Time([&] { floors[c].Call(); })); },
          [&] { handed_ms[c].push_back(Time([&] { hand_off.Run(by_hand); })); }};
      for (size_t k = 0; k < sides.size(); ++k) sides[(i + k) % sides.size()]();
      object_total += object_ms[c].back();
      hand_total += hand_ms[c].back();
    }
    object_open.push_back(object_total);
    hand_open.push_back(hand_total);
  }
  std::printf("Opening a document of a kind with %d properties, %d opens, p50 in ms (goal per call: "
              "object / by hand <= %.2f, or the object's excess over the steps by hand at most "
              "%.2f ms above the floor, an empty call of the same request and reply octets):\n",
              kProperties, opens, kRatioGoal, kAboveFloorGoalMs);
  for (size_t c = 0; c < calls.size(); ++c) {
    const double object = Median(object_ms[c]), by_hand = Median(hand_ms[c]);
    const double excess = object - by_hand, floor = Median(floor_ms[c]);
    const bool met = object / by_hand <= kRatioGoal || excess - floor <= kAboveFloorGoalMs;
    std::printf("  %-23s object %6.2f, by hand %6.2f, ratio %.2f; excess %5.2f, floor %.2f "
                "(%zu/%zu octets), above the floor %5.2f: %s; by hand after a hand-off %+.2f\n",
                calls[c].name, object, by_hand, object / by_hand, excess, floor,
                floors[c].octets.sent, floors[c].octets.received, excess - floor,
                met ? "met" : "not met", Median(handed_ms[c]) - by_hand);
  }
  const double object = Median(object_open), by_hand = Median(hand_open);
  std::printf("  %-23s object %6.2f, by hand %6.2f, ratio %.2f: %s\n", "the whole open", object,
              by_hand, object / by_hand, object / by_hand <= kRatioGoal ? "met" : "not met");
  docformz.reset();
  kernel->Call<&talvex::remote::IKernel::DisconnectUser>();
  return 0;
}
