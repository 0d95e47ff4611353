// A client's login over IIOP on an empty database against the same login on an archive of
// 1,000,000 documents, alternating login by login in one run, for the administrator and for an
// ordinary user. A login is what a client does at start: the kernel's WellcomeNN and
// RegisterUser, then the other seven objects (document forms, documents, resources, user
// manager, equipment, vocabularies, reports) made and registered; timed from the kernel's
// creation to the last registration, the kernel's part apart; the client then disconnects
// (not timed). The test server gets two further database services, each a database of its
// own: one with the seed's rows and the users alone ("empty"), and the archive; a login names
// its service by description. Goal: a login on the archive
// within 1.2 times a login on the empty database, both users; the median of the rounds.
//
// The archive, made set-based (one INSERT ... SELECT a table) and analyzed (VACUUM ANALYZE, as
// autovacuum would; the empty database too):
// - 7 users: the administrator and 6 ordinary users (role 848), each with the top folder a
//   new contact gets; 323 folders, 21 of them right below the users' top folders (3 each) and
//   the other 302 below those, each folder its owner's;
// - 1,000,000 documents without texts (a login reads none), every 50th a task (special
//   '*task'), every 50th another special ('SMS');
// - 1,250,000 events: each document's archive event ('created') in one of the 323 folders in
//   turn, then 125,000 messages, each a sent event of its sender (kind 3858, history 1) and
//   the recipient's event that follows it (3858, current), senders and recipients the 7 users
//   in turn, one message in 50 on a task; a message is read (settled 1) but the newest 1,000
//   (about 140 unread a user: unread mail is recent mail);
// - the ordinary user sees her own folders' events and her messages (about 14 % of the
//   events).
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build-release/bench/login_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/timing.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/host/allocator.h"
#include "platform/testing/owner_session.h"
#include "platform/testing/test_database.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/login_handshake.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace {

namespace kt = talvex::kernel::testing;
namespace remote = talvex::remote;
using talvex::Variant;
using Clock = std::chrono::steady_clock;
using talvex::bench::Median;
using talvex::bench::Since;

constexpr int kRounds = 60;
constexpr int kWarmUp = 5;
constexpr double kGoal = 1.2;
constexpr char kEmptyService[] = "Пустая база";
constexpr char kArchiveService[] = "Архив";
constexpr int kDocuments = 1000000;
constexpr int kMessages = 125000;
constexpr int kUnread = 1000;
constexpr int kFolders = 323;
constexpr int kUpperFolders = 21;  // right below the users' top folders
constexpr int32_t kFirstDocument = 10000000, kFirstEvent = 20000000, kFirstFolder = 930000;

struct User {
  const char* who;
  const char* login;
  const char* password;
};
const User kUsers[] = {{"administrator", kt::kAdminLogin, kt::kAdminPassword},
                       {"ordinary user", "user1", "secret"}};

void Exec(talvex::db::Session& db, const std::string& sql) {
  talvex::db::Query q(&db);
  q.SetSQL(sql);
  q.Execute();
}

std::string Value(talvex::db::Session& db, const std::string& sql) {
  talvex::db::Query q(&db);
  q.SetSQL(sql);
  q.Execute();
  return q.Eof() ? "" : q.Field(0).AsString();
}

// The contact of the 7 users' user u (0 the administrator, 1 to 6 the others), as SQL over an
// expression of u.
std::string UserOf(const std::string& u) {
  return "(case when (" + u + ") = 0 then 1002 else 2100 + (" + u + ") end)";
}

// The six ordinary users (contacts 2101 to 2106, logins user1 to user6), on either database.
void AddUsers(talvex::db::Session& db) {
  Exec(db, "insert into clients_tree (ct_item_id, parent, item_kind, display) select 2100 + u, 1001, 3,"
           " 'Пользователь ' || u from generate_series(1, 6) u");
  Exec(db, "update contacts set login = 'user' || (ct_item_id - 2100), password = 'secret', user_role = 848"
           " where ct_item_id between 2101 and 2106");
  db.Commit();
}

// The archive's folders, documents and events (see the head comment).
void FillArchive(talvex::db::Session& db) {
  const std::string folder = std::to_string(kFirstFolder), upper = std::to_string(kUpperFolders);
  Exec(db, "insert into doc_folders_forest (docfolder_id, parent, docfolder_name, usercode) select " + folder +
               " + g, case when g <= " + upper + " then (select f.docfolder_id from doc_folders_forest f"
               " where f.parent = 0 and f.usercode = " + UserOf("g % 7") + ") else " + folder + " + 1 + (g - 1) % " +
               upper + " end, 'Папка ' || g, " + UserOf("g % 7") + " from generate_series(1, " +
               std::to_string(kFolders) + ") g");
  Exec(db, "insert into documents_tree (document_id, parent, doc_name, doc_descr, special) select " +
               std::to_string(kFirstDocument) + " + g, 0, 'doc', 'Документ ' || g,"
               " case when g % 50 = 0 then '*task' when g % 50 = 1 then 'SMS' end from generate_series(1, " +
               std::to_string(kDocuments) + ") g");
  // Events 1 to kDocuments: the archive's; then message m (0-based) as the pair 2m + 1 (the
  // sender's) and 2m + 2 (the recipient's), on document 7m + 1 (task when 7m + 1 is a
  // multiple of 50); its recipient the sender's next user.
  const std::string docs = std::to_string(kDocuments);
  const std::string m = "((g - " + docs + " - 1) / 2)";
  const std::string recipient = "(g - " + docs + ") % 2 = 0";
  Exec(db, "insert into doc_events (docevent_id, previous_event, doceventkind_id, document_id, docfolder_id,"
               " event_user, event_date, settled, history) select " + std::to_string(kFirstEvent) + " + g,"
               " case when g > " + docs + " and " + recipient + " then " + std::to_string(kFirstEvent) +
               " + g - 1 end,"
               " case when g <= " + docs + " then 3853 else 3858 end, " +
               std::to_string(kFirstDocument) + " + case when g <= " + docs + " then g else (7 * " + m +
               ") % " + docs + " + 1 end,"
               " case when g <= " + docs + " then " + folder + " + 1 + g % " + std::to_string(kFolders) + " end,"
               " case when g <= " + docs + " then " + UserOf("(1 + g % " + std::to_string(kFolders) + ") % 7") +
               " when " + recipient + " then " + UserOf("(" + m + " + 1) % 7") + " else " + UserOf(m + " % 7") +
               " end, timestamp '2020-01-01' + g * interval '1 minute',"
               " case when g > " + docs + " and " + recipient + " and " + m + " < " +
               std::to_string(kMessages - kUnread) + " then 1 else 0 end,"
               " case when g > " + docs + " and not (" + recipient + ") then 1 else 0 end"
               " from generate_series(1, " + std::to_string(kDocuments + 2 * kMessages) + ") g");
  db.Commit();
}

// Makes object `instance` and registers it for the client: its status.
template <auto Register, typename Stub>
int32_t Join(kt::KernelServer& server, const char* instance, const char* iid, int32_t usernum, int32_t contact,
             int32_t connection, std::vector<std::unique_ptr<talvex::orb::Stub>>& objects) {
  objects.push_back(server.NewObject(instance, iid));
  int32_t status = -5;
  dynamic_cast<Stub&>(*objects.back()).template Call<Register>(usernum, contact, connection, status);
  return status;
}

struct LoginTimes {
  double kernel_ms = 0, whole_ms = 0;
};

// One login of `user` on the service described `service`, then its disconnection.
LoginTimes LogIn(kt::KernelServer& server, const char* service, const User& user) {
  LoginTimes times;
  const auto start = Clock::now();
  std::unique_ptr<remote::TKernelStub> kernel = server.NewKernel();
  std::string timestamp;
  int32_t greeting = -5;
  kernel->Call<&remote::IKernel::WellcomeNN>(user.login, "127.0.0.1", talvex::kernel::kClientVersion, timestamp, -1,
                                             1, service, greeting);
  const std::string digest = talvex::kernel::LoginDigest(user.password, kt::kTestHandshakeKey + timestamp);
  Variant info;
  int32_t connection = -5, registered = -5;
  kernel->Call<&remote::IKernel::RegisterUser>(user.login, digest, "127.0.0.1", talvex::kernel::kClientVersion, 0,
                                               info, 1, connection, "", "", registered);
  if (greeting != 0 || registered != 0) {
    throw std::runtime_error(std::string("the login of ") + user.login + " on " + service + " answered " +
                             std::to_string(greeting) + ", " + std::to_string(registered));
  }
  const talvex::core::TAnyArray row =
      talvex::core::TAnyArray::CreateFromVariant(info, true, talvex::core::NullAware::kOn);
  const int32_t usernum = row.GetValue(0, 0).ToInt32(), contact = row.GetValue(0, 1).ToInt32();
  times.kernel_ms = Since(start);

  std::vector<std::unique_ptr<talvex::orb::Stub>> objects;
  const int32_t statuses[] = {
      Join<&remote::IDocFormz::RegisterUser, remote::TDocFormzStub>(server, "DocFormz", remote::kDocFormzIid, usernum,
                                                                    contact, connection, objects),
      Join<&remote::IDocuments::RegisterUser, remote::TDocumentsStub>(server, "Documents", remote::kDocumentsIid,
                                                                      usernum, contact, connection, objects),
      Join<&remote::IResources::RegisterUser, remote::TResourcesStub>(server, "Resources", remote::kResourcesIid,
                                                                      usernum, contact, connection, objects),
      Join<&remote::IUserManager::RegisterUser, remote::TUserManagerStub>(
          server, "UserManager", remote::kUserManagerIid, usernum, contact, connection, objects),
      Join<&remote::IEquipment::RegisterUser, remote::TEquipmentStub>(server, "Equipment", remote::kEquipmentIid,
                                                                      usernum, contact, connection, objects),
      Join<&remote::IVocsManager::RegisterUser, remote::TVocsManagerStub>(
          server, "VocsManager", remote::kVocsManagerIid, usernum, contact, connection, objects),
      Join<&remote::IReportXls::RegisterUser, remote::TReportXlsStub>(server, "ReportXls", remote::kReportXlsIid,
                                                                      usernum, contact, connection, objects),
  };
  times.whole_ms = Since(start);
  for (int32_t status : statuses) {
    if (status != 0) throw std::runtime_error("an object's RegisterUser answered " + std::to_string(status));
  }
  kernel->Call<&remote::IKernel::DisconnectUser>();
  return times;
}

// A settings key of a database service on `database`, described `descr`.
std::string ServiceKey(const char* key, const talvex::testing::TestDatabase& database, const char* descr) {
  return std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\") + key + "]\n\"ServiceName\"=\"" +
         database.conninfo() + "\"\n\"UserName\"=\"" + talvex::testing::ServerRole() +
         "\"\n\"Password\"=\"\"\n\"Descr\"=\"" + descr + "\"\n\n";
}

std::string Load() {
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  talvex::host::TuneAllocator();  // as talvex-server runs
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRounds;
  // Two databases of their own, alike but for the archive: the server's further services.
  talvex::testing::TestDatabase empty, archive;
  kt::KernelServer::StartWithKeys(ServiceKey("EMPTY", empty, kEmptyService) + ServiceKey("ARCHIVE", archive, kArchiveService));
  kt::KernelServer& server = kt::KernelServer::Get();  // the child first: it forks
  talvex::db::Session empty_db, db;
  for (auto [session, database] : {std::pair{&empty_db, &empty}, std::pair{&db, &archive}}) {
    talvex::testing::LogOnAsOwner(*session, database->conninfo());
    Exec(*session, "update contacts set password = '" + std::string(kt::kAdminPassword) + "' where ct_item_id = 1002");
    AddUsers(*session);
  }
  const auto fill_start = Clock::now();
  FillArchive(db);
  archive.RunAsSuperuser("vacuum analyze");
  empty.RunAsSuperuser("vacuum analyze");
  std::printf("archive made in %.0f s: %s documents, %s events, %s folders; the ordinary user's share of"
              " the events %s %%; unread messages of the administrator %s, of the ordinary user %s\n",
              Since(fill_start) / 1000, Value(db, "select count(*) from documents_tree").c_str(),
              Value(db, "select count(*) from doc_events").c_str(),
              Value(db, "select count(*) from doc_folders_forest").c_str(),
              Value(db, "select round(100.0 * count(*) filter (where event_user = 2101) / count(*), 1)"
                        " from doc_events")
                  .c_str(),
              Value(db, "select count(*) from doc_events where event_user = 1002 and doceventkind_id = 3858"
                        " and history = 0 and settled = 0")
                  .c_str(),
              Value(db, "select count(*) from doc_events where event_user = 2101 and doceventkind_id = 3858"
                        " and history = 0 and settled = 0")
                  .c_str());
  db.Commit();

  const char* services[] = {kEmptyService, kArchiveService};
  for (int i = 0; i < kWarmUp; ++i) {
    for (const User& user : kUsers) {
      for (const char* service : services) LogIn(server, service, user);
    }
  }
  const std::string load_before = Load();
  // [user][service]: each round's times, the side that goes first alternating.
  std::vector<LoginTimes> times[2][2];
  for (int round = 0; round < rounds; ++round) {
    for (int u = 0; u < 2; ++u) {
      for (int k = 0; k < 2; ++k) {
        const int s = (k + round) % 2;
        times[u][s].push_back(LogIn(server, services[s], kUsers[u]));
      }
    }
  }
  std::printf("login over IIOP, median of %d rounds, ms (load %s before, %s after):\n", rounds,
              load_before.c_str(), Load().c_str());
  std::printf("%-14s %22s %22s %9s %9s %5s\n", "", "empty: kernel, whole", "archive: kernel, whole", "kernel", "whole",
              "goal");
  bool met = true;
  for (int u = 0; u < 2; ++u) {
    auto median = [&](int s, double LoginTimes::*field) {
      std::vector<double> v;
      for (const LoginTimes& t : times[u][s]) v.push_back(t.*field);
      return Median(v);
    };
    const double empty_kernel = median(0, &LoginTimes::kernel_ms), empty_whole = median(0, &LoginTimes::whole_ms);
    const double full_kernel = median(1, &LoginTimes::kernel_ms), full_whole = median(1, &LoginTimes::whole_ms);
    const double ratio = full_whole / empty_whole;
    met = met && ratio <= kGoal;
    std::printf("%-14s %10.2f %11.2f %10.2f %11.2f %9.2f %9.2f %5.1f %s\n", kUsers[u].who, empty_kernel, empty_whole,
                full_kernel, full_whole, full_kernel / empty_kernel, ratio, kGoal, ratio <= kGoal ? "met" : "NOT MET");
  }
  return met ? 0 : 1;
}
