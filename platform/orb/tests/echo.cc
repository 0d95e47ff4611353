/*
 * Implements the test interfaces declared in echo.h. Constexpr tables describe each method's wire
 * parameters and result, and two accessors build each interface declaration once on first use. The
 * Echo and PlainEcho methods hand back what they received in a checkable form. Two registration
 * functions then hook up stubs, repository ids, skeletons and named factories.
 */
#include "platform/orb/tests/echo.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/orb/binding.h"
#include "platform/orb/registry.h"
#include "platform/text/utf.h"

namespace talvex::orb::testing {
namespace {

using namespace decl;

// Each entry lists its method's parameters in order: const references as in, plain references as
// out, and Order's `both` as inout; only CountElements gives its value a cap.
constexpr Operation kEchoOperations[] = {
    Op("EchoVariant", Bind<&IEcho::EchoVariant>, {in(var), out(var), out(wstr)}, ret(i32)),
    Op("CountElements", Bind<&IEcho::CountElements>, {in(var, kRowsCap)}, ret(i32)),
    Op("EchoText", Bind<&IEcho::EchoText>, {in(wstr), out(wstr)}, ret(i32)),
    Op("Scalars", Bind<&IEcho::Scalars>,
       {in(chr), in(u8), in(f32), in(f64), in(date), out(date), out(wstr)}, ret(i32)),
    Op("Order", Bind<&IEcho::Order>, {in(i32), out(i32), inout(i32), in(wstr), out(wstr), in(i32)},
       ret(i32)),
    Op("Fail", Bind<&IEcho::Fail>, {out(wstr)}, ret(hresult)),
    Op("Unset", Bind<&IEcho::Unset>, {out(i32), out(wstr), out(var), out(date)}, ret(i32)),
    Op("Hold", Bind<&IEcho::Hold>, {in(i32), out(i32)}, ret(i32)),
    Op("Bytes", Bind<&IEcho::Bytes>, {in(i32), out(var), in(var)}, ret(i32)),
    Op("Ping", Bind<&IEcho::Ping>, {}, none),
    Op("Get_Light", Bind<&IEcho::Get_Light>, {}, ret(i32)),
    Op("Set_Light", Bind<&IEcho::Set_Light>, {in(i32)}, none),
};

constexpr Operation kPlainOperations[] = {
    Op("Status", Bind<&IPlainEcho::Status>, {in(hresult), out(wstr), out(hresult)}, ret(hresult)),
};

// Shared by all Echo objects: the Hold calls running now, and the most ever seen running at once.
std::atomic<int> g_running_echo_calls{0};
std::atomic<int> g_most_running_echo_calls{0};

// Raises `most` to `now` only if `now` is larger. A failed compare_exchange_weak reloads `seen`,
// so the loop ends once the stored peak reaches `now`, even while other threads raise it
// meanwhile.
void NoteMost(std::atomic<int>& most, int now) {
  int seen = most.load();
  while (now > seen && !most.compare_exchange_weak(seen, now)) {
  }
}

}  // namespace

const InterfaceDecl& EchoInterface() {
  // The true flag marks IEcho as dual, and the base pointer lets lookups fall through to
  // IAppServer's operations.
  static const InterfaceDecl decl{"IEcho",         "IDL:TalvexTest/IEcho:1.0", kEchoIid, true,
                                  kEchoOperations, &AppServerInterface()};
  return decl;
}

const InterfaceDecl& PlainEchoInterface() {
  static const InterfaceDecl decl{"IPlainEcho",     "IDL:TalvexTest/IPlainEcho:1.0",
                                  kPlainEchoIid,    false,
                                  kPlainOperations, nullptr};
  return decl;
}

int32_t Echo::EchoVariant(const Variant& value, Variant& echoed, std::string& description) {
  echoed = value;
  if (value.type() == VarType::kRaw) description = value.RawPayload()->Describe();
  return value.VType();
}

int32_t Echo::CountElements(const Variant& rows) {
  if (!rows.IsVariantArray()) return 0;
  int32_t count = static_cast<int32_t>(rows.Elements().size());
  // Nested arrays count too: two elements, one of them an array of three, answer 2 + 3 = 5.
  for (const Variant& row : rows.Elements()) count += CountElements(row);
  return count;
}

int32_t Echo::EchoText(const std::string& text, std::string& echoed) {
  echoed = text;
  return static_cast<int32_t>(text::Utf8Length(text));
}

int32_t Echo::Scalars(char c, uint8_t octet, float single, double real, double date,
                      double& date_back, std::string& seen) {
  date_back = date;
  seen = std::to_string(static_cast<int>(octet)) + " " + std::to_string(single) + " " +
         std::to_string(real);
  // Going through unsigned char keeps codes above 127 positive, so 0xE9 answers 233 rather than
  // -23.
  return static_cast<unsigned char>(c);
}

int32_t Echo::Order(int32_t a, int32_t& first_out, int32_t& both, const std::string& d,
                    std::string& text_out, int32_t f) {
  // For example, a = 2, both = 5 and f = 3 give first_out 20 and both 10.
  first_out = a * 10;
  both = both + a + f;
  text_out = d + "!";
  return 7;
}

int32_t Echo::Fail(std::string& text) {
  // The out text is written before the throw, so it stays set even though the call fails.
  text = "set before failing";
  throw std::runtime_error("the implementation failed");
}

int32_t Echo::Unset(int32_t&, std::string&, Variant&, double&) { return 5; }

int32_t Echo::Hold(int32_t milliseconds, int32_t& others) {
  // Each count rises before the sleep and falls after it, so calls that overlap push the peaks up;
  // both answers are read after this call has left.
  NoteMost(most_running_, ++running_);
  NoteMost(g_most_running_echo_calls, ++g_running_echo_calls);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  --g_running_echo_calls;
  --running_;
  others = g_most_running_echo_calls;
  return most_running_;
}

int32_t Echo::Bytes(int32_t, Variant& back, const Variant& data) {
  back = data;
  return static_cast<int32_t>(data.Bytes().size());
}

int32_t PlainEcho::Status(int32_t hresult, std::string& text, int32_t&) {
  // Status(-5) sets the text to "status -5" and answers -5, leaving `code` untouched.
  text = "status " + std::to_string(hresult);
  return hresult;
}

void RegisterEchoInterfaces() {
  RegisterStub(kEchoIid, [](CORBA::Object* object) -> std::unique_ptr<Stub> {
    return std::make_unique<EchoStub>(object, EchoInterface());
  });
  RegisterInterfaceId(kEchoIid, EchoInterface().repository_id);
  RegisterSkeleton(kEchoIid, SkeletonOf<IEcho>(EchoInterface()));
  RegisterStub(kPlainEchoIid, [](CORBA::Object* object) -> std::unique_ptr<Stub> {
    return std::make_unique<PlainEchoStub>(object, PlainEchoInterface());
  });
  RegisterInterfaceId(kPlainEchoIid, PlainEchoInterface().repository_id);
  RegisterSkeleton(kPlainEchoIid, SkeletonOf<IPlainEcho>(PlainEchoInterface()));
}

void RegisterEchoFactories() {
  RegisterFactory({"EchoFactory", "Echo", "IDL:TalvexTest/EchoFactory:1.0", kEchoIid,
                   [] { return std::make_unique<Echo>(); }});
  RegisterFactory({"PlainEchoFactory", "PlainEcho", "IDL:TalvexTest/PlainEchoFactory:1.0",
                   kPlainEchoIid, [] { return std::make_unique<PlainEcho>(); }});
  // Builds Echo objects but registers them under kOrphanIid.
  RegisterFactory({"OrphanFactory", "Orphan", "IDL:TalvexTest/OrphanFactory:1.0", kOrphanIid,
                   [] { return std::make_unique<Echo>(); }});
}

}  // namespace talvex::orb::testing
