#pragma once
// Client stubs: the caller's side of a remote interface, built from the same declaration as
// the skeleton. A call writes the in and in,out values in declaration order and reads the
// result first, then the out and in,out values.
//
//   TKernelStub kernel(reference);
//   std::string timestamp;
//   int32_t result;
//   int32_t hr = kernel.Call<&IKernel::WellcomeNN>(login, ip, version, timestamp, 0, 0, "",
//                                                  result);
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/orb/binding.h"
#include "platform/orb/operation.h"

namespace CORBA {
class Object;
}

namespace talvex::orb {

// What a dual stub answers for a call that failed (E_UNEXPECTED).
inline constexpr int32_t kStubFailure = static_cast<int32_t>(0x8000FFFFu);

class Stub {
 public:
  // Keeps a duplicate of the reference. Safe to use from several threads at once.
  Stub(CORBA::Object* object, const InterfaceDecl& decl);
  virtual ~Stub();
  Stub(const Stub&) = delete;
  Stub& operator=(const Stub&) = delete;

  // Sends op with the in values of slots and reads the reply into slots; `read` counts the
  // results read (the result first). Throws Error naming the CORBA exception when the call
  // fails.
  void Invoke(const Operation& op, Value* slots, std::size_t& read) const;

  // The remote object's reference (owned by the stub).
  CORBA::Object* object() const { return object_; }

 protected:
  // The declared operation that M implements; throws Error when the interface has none.
  template <auto M>
  const Operation& OperationOf() const {
    static const Operation* op = FindOperationByInvoker(decl_, Bind<M>.invoke);
    if (op == nullptr) ThrowUndeclared();
    return *op;
  }

  // Runs M with the caller's arguments, one per parameter of the method; when `result` is not
  // null it receives the result. String and variant outs are emptied first; each value read
  // from the reply is copied back to its argument, also when the call fails part-way.
  template <auto M, class R, class... Args>
  void Exchange(R* result, Args&... args) const {
    using T = binding_detail::MethodTraits<decltype(M)>;
    static_assert(sizeof...(Args) == T::kArity, "one argument per parameter of the method");
    ExchangeWith<M>(result, std::tie(args...), std::make_index_sequence<T::kArity>{});
  }

 private:
  [[noreturn]] static void ThrowUndeclared();

  template <class P>
  using Plain = std::remove_cvref_t<P>;
  template <class P>
  static constexpr bool kIsOutput =
      std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;

  template <class P, class A>
  static void Put(Direction direction, Value& slot, A& arg) {
    if constexpr (kIsOutput<P>) {
      static_assert(std::is_same_v<A, Plain<P>>, "out arguments are variables of their type");
      if (direction != Direction::kOut) {
        slot.template emplace<Plain<P>>(arg);
      } else if constexpr (std::is_same_v<A, std::string> || std::is_same_v<A, Variant>) {
        arg = A();
      }
    } else {
      slot.template emplace<Plain<P>>(arg);
    }
  }

  template <class P, class A>
  static void Take(Direction direction, Value& slot, A& arg, std::size_t& available) {
    if constexpr (kIsOutput<P>) {
      if (direction == Direction::kIn || available == 0) return;
      --available;
      arg = std::get<Plain<P>>(slot);
    }
  }

  template <auto M, class R, class Tuple, std::size_t... k>
  void ExchangeWith(R* result, Tuple args, std::index_sequence<k...>) const {
    using Params = typename binding_detail::MethodTraits<decltype(M)>::Args;
    const Operation& op = OperationOf<M>();
    std::array<Value, kMaxParams + 1> slots;
    InitSlots(op, slots.data());
    (Put<std::tuple_element_t<k, Params>>(op.params[k].direction, slots[k], std::get<k>(args)),
     ...);
    std::size_t read = 0;
    auto copy_back = [&] {
      std::size_t available = read;
      if (op.result.present && available > 0) {
        if (result != nullptr) *result = std::get<R>(slots[op.param_count]);
        --available;
      }
      (Take<std::tuple_element_t<k, Params>>(op.params[k].direction, slots[k], std::get<k>(args),
                                             available),
       ...);
    };
    try {
      Invoke(op, slots.data(), read);
    } catch (...) {
      copy_back();
      throw;
    }
    copy_back();
  }

  CORBA::Object* object_;
  const InterfaceDecl& decl_;
};

// The stub of a dual interface: every call answers 0, or kStubFailure when it failed; the
// [out,retval] value is the call's last argument. Checked makes the same call and throws the
// failure (CallFailed, which names the exception) in place of answering it.
template <class I>
class DualStub : public Stub {
 public:
  using Stub::Stub;

  template <auto M, class... Args>
  int32_t Call(Args&&... args) const {
    try {
      Checked<M>(args...);
      return 0;
    } catch (...) {
      return kStubFailure;
    }
  }
  template <auto M, class... Args>
  void Checked(Args&&... args) const;
};

// The stub of a plain interface: a call answers the HRESULT that the server's implementation
// returned; a failed call raises Error.
template <class I>
class PlainStub : public Stub {
 public:
  using Stub::Stub;

  template <auto M, class... Args>
  int32_t Call(Args&&... args) const {
    using T = binding_detail::MethodTraits<decltype(M)>;
    static_assert(std::is_base_of_v<typename T::Interface, I>, "a method of this interface");
    static_assert(std::is_same_v<typename T::Result, int32_t>, "plain methods return an HRESULT");
    int32_t hresult = 0;
    Exchange<M>(&hresult, args...);
    return hresult;
  }
};

template <class I>
template <auto M, class... Args>
void DualStub<I>::Checked(Args&&... args) const {
  using T = binding_detail::MethodTraits<decltype(M)>;
  static_assert(std::is_base_of_v<typename T::Interface, I>, "a method of this interface");
  if constexpr (std::is_void_v<typename T::Result>) {
    Exchange<M, int32_t>(nullptr, args...);
  } else {
    // The last argument receives the result.
    auto all = std::tie(args...);
    auto& result = std::get<sizeof...(Args) - 1>(all);
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(result)>, typename T::Result>,
                  "the last argument receives the result");
    [&]<std::size_t... k>(std::index_sequence<k...>) {
      Exchange<M>(&result, std::get<k>(all)...);
    }
    (std::make_index_sequence<sizeof...(Args) - 1>{});
  }
}

// The client's road to a new object: "CreateInstance" with the instance name on the factory,
// answering the new object's reference (the caller releases it). Throws Error when the call
// fails.
CORBA::Object* CreateInstance(CORBA::Object* factory, const std::string& instance_name);

// CreateInstance, then the stub registered for the IID (Error "CORBA client stub not
// registered" without one).
std::unique_ptr<Stub> CreateRemoteObject(CORBA::Object* factory, const std::string& instance_name,
                                         std::string_view iid);

}  // namespace talvex::orb
