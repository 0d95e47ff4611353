#pragma once
// Declarations of remote interfaces as data: one Operation per operation, in the interface's
// order, read by the skeletons (what to read and write, which method to call) and by the stubs
// (what to send and receive). Tables are built with Op() of binding.h, which checks each entry
// against the C++ method it names when the table compiles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/orb/value.h"

namespace talvex::orb {

class RemoteObject;

enum class Direction : uint8_t { kIn, kOut, kInOut };

// Elements of arrays of variants that one VARIANT parameter may carry, nested ones included (a
// byte array counts as one element, whatever its length): requests come before any login, and
// each element read costs the server far more than the four octets it takes on the wire.
inline constexpr uint32_t kFewElements = 64;
// What a VARIANT in or in,out parameter gets when its table declares no cap. Nearly every list
// crosses the wire as a packed table image in one byte array (one element), so a wider value
// must be declared where it is read, and one that is not fails the call (MARSHAL) in the first
// test that sends it instead of letting megabytes in.
inline constexpr uint32_t kDefaultVariantCap = kFewElements;
// No cap: for values the client reads from its server, never for what a server reads.
inline constexpr uint32_t kNoElementCap = UINT32_MAX;

struct Param {
  Direction direction;
  WireType type;
  uint32_t max_elements;  // VARIANT in and in,out parameters only: their cap; else 0
};

// The [out,retval] value of a dual operation, or the HRESULT of a plain one: written first.
struct ResultDecl {
  bool present;
  WireType type;
};

inline constexpr std::size_t kMaxParams = 20;

// How a call meets another call of its object that is under way (from before its arguments
// are read until its method has returned: a client's next call, made once its reply came,
// never meets the call before).
enum class Concurrency : uint8_t {
  // Refused at once (TRANSIENT, nothing read): a client runs one call at a time per object, so
  // a second one is a client that does not wait for its answers, and waiting would hold a
  // thread of the broker's for as long as the first call runs.
  kExclusive,
  // Runs beside it, without the object's lock (the keep-alive, which must answer while the
  // client's long call runs, or the sweep drops the client): the implementation touches only
  // what is safe from any thread while another call of its object runs.
  kBeside,
  // Ends the client's work (DisconnectUser): does not wait behind a call running on the
  // object, but has the object cancel what that call waits on (RemoteObject::CancelRunning)
  // until it may run under the object's lock.
  kCancelsRunning,
};

// Calls the implementation: slots[0..param_count) hold the parameters in declaration order,
// slots[param_count] receives the result. The object must implement the operation's interface.
using Invoker = void (*)(RemoteObject& object, Value* slots);

struct Operation {
  const char* name;  // the dispatch name, exactly as clients send it
  std::array<Param, kMaxParams> params;
  uint8_t param_count;
  ResultDecl result;
  Invoker invoke;
  Concurrency concurrency = Concurrency::kExclusive;

  std::span<const Param> Params() const { return {params.data(), param_count}; }
  // Slots a call needs: the parameters and the result.
  std::size_t SlotCount() const { return param_count + 1u; }
};

struct InterfaceDecl {
  const char* name;           // "IKernel"
  const char* repository_id;  // "IDL:TalvexServer/IKernel:1.0"
  const char* iid;            // "C7585411-A5B2-11D4-A930-00104B4C0819"
  bool dual;                  // dual: failures answer E_UNEXPECTED in stubs; plain: they raise
  std::span<const Operation> operations;
  const InterfaceDecl* base;  // operations inherited (IAppServer's), or null
};

inline constexpr std::size_t kMaxOperationName = 255;

// The dispatch rule: the name is cut at kMaxOperationName characters, then compared with
// equal length and without regard to the case of ASCII letters, against the interface's own
// operations and then its bases', the first match winning. Null when none matches.
const Operation* FindOperation(const InterfaceDecl& decl, std::string_view name);

// The operation whose invoker is `invoke`, in decl or its bases; null when none.
const Operation* FindOperationByInvoker(const InterfaceDecl& decl, Invoker invoke);

// Fills slots[0..op.SlotCount()) with the initial value of each parameter and of the result.
void InitSlots(const Operation& op, Value* slots);

}  // namespace talvex::orb
