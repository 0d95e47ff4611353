#pragma once
// Interface tables bound to C++ methods. An interface's table is written once, in the
// interface's order, and each entry names the method that implements the operation:
//
//   using namespace talvex::orb::decl;
//   constexpr Operation kOps[] = {
//     Op("WellcomeNN", Bind<&IKernel::WellcomeNN>,
//        {in(wstr), in(wstr), in(wstr), out(wstr), in(i32), in(i32), in(wstr)}, ret(i32)),
//     Op("UpdateMU", Bind<&IResources::UpdateMU>, {in(var, kFewElements)}, ret(hresult)),
//   };
//
// Op() checks the entry against the method when the table compiles (parameter count, each
// parameter's C++ type and direction, the result, a cap on each VARIANT read and on nothing
// else), so a table and its interface cannot drift apart. The method receives plain C++
// values (value.h): in-parameters by value or const reference, out and in,out parameters by
// reference; the result is its return value.
#include <array>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/orb/operation.h"
#include "platform/orb/remote_object.h"

namespace talvex::orb {
namespace binding_detail {

template <class F>
struct MethodTraits;
template <class I, class R, class... A>
struct MethodTraits<R (I::*)(A...)> {
  using Interface = I;
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr std::size_t kArity = sizeof...(A);
};

inline constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

template <class T, std::size_t I = 0>
constexpr std::size_t IndexInValue() {
  if constexpr (I == std::variant_size_v<Value>) {
    return kNoIndex;
  } else if constexpr (std::is_same_v<T, std::variant_alternative_t<I, Value>>) {
    return I;
  } else {
    return IndexInValue<T, I + 1>();
  }
}

struct ArgKind {
  std::size_t value_index;
  bool output;  // a non-const reference
};

template <class A>
constexpr ArgKind KindOf() {
  static_assert(!std::is_rvalue_reference_v<A>, "parameters are values or lvalue references");
  constexpr std::size_t index = IndexInValue<std::remove_cvref_t<A>>();
  static_assert(index != kNoIndex, "a parameter type without a wire form");
  return {index, std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>};
}

template <class A>
A FromSlot(Value& slot) {
  return std::get<std::remove_cvref_t<A>>(slot);
}

template <auto M, std::size_t... k>
void InvokeWith(RemoteObject& object, Value* slots, std::index_sequence<k...>) {
  using T = MethodTraits<decltype(M)>;
  auto& target = static_cast<typename T::Interface&>(object);
  if constexpr (std::is_void_v<typename T::Result>) {
    (target.*M)(FromSlot<std::tuple_element_t<k, typename T::Args>>(slots[k])...);
  } else {
    slots[T::kArity].template emplace<typename T::Result>(
        (target.*M)(FromSlot<std::tuple_element_t<k, typename T::Args>>(slots[k])...));
  }
}

template <auto M>
void Invoke(RemoteObject& object, Value* slots) {
  InvokeWith<M>(object, slots, std::make_index_sequence<MethodTraits<decltype(M)>::kArity>{});
}

struct Binding {
  Invoker invoke;
  std::array<ArgKind, kMaxParams> args;
  std::size_t arity;
  bool has_result;
  std::size_t result_index;
};

template <auto M, std::size_t... k>
constexpr Binding MakeBinding(std::index_sequence<k...>) {
  using T = MethodTraits<decltype(M)>;
  static_assert(std::is_base_of_v<RemoteObject, typename T::Interface>,
                "interfaces derive from RemoteObject");
  static_assert(T::kArity <= kMaxParams, "too many parameters");
  Binding b{&Invoke<M>, {}, T::kArity, !std::is_void_v<typename T::Result>, kNoIndex};
  ((b.args[k] = KindOf<std::tuple_element_t<k, typename T::Args>>()), ...);
  if constexpr (!std::is_void_v<typename T::Result>) {
    b.result_index = IndexInValue<typename T::Result>();
  }
  return b;
}

}  // namespace binding_detail

// The method that implements an operation.
template <auto M>
inline constexpr binding_detail::Binding Bind = binding_detail::MakeBinding<M>(
    std::make_index_sequence<binding_detail::MethodTraits<decltype(M)>::kArity>{});

// Short names for table entries.
namespace decl {
inline constexpr WireType i32 = WireType::kLong;
inline constexpr WireType hresult = WireType::kHresult;
inline constexpr WireType wstr = WireType::kWideString;
inline constexpr WireType var = WireType::kVariant;
inline constexpr WireType chr = WireType::kChar;
inline constexpr WireType u8 = WireType::kOctet;
inline constexpr WireType f32 = WireType::kSingle;
inline constexpr WireType f64 = WireType::kDouble;
inline constexpr WireType date = WireType::kDate;

// A VARIANT that the server reads takes its cap (operation.h) beside it: in(var, cap); without
// one it gets kDefaultVariantCap. Outs are not read by the server and take none.
constexpr Param in(WireType type, uint32_t max_elements) {
  return {Direction::kIn, type, max_elements};
}
constexpr Param in(WireType type) {
  return in(type, type == WireType::kVariant ? kDefaultVariantCap : 0);
}
constexpr Param inout(WireType type, uint32_t max_elements) {
  return {Direction::kInOut, type, max_elements};
}
constexpr Param inout(WireType type) {
  return inout(type, type == WireType::kVariant ? kDefaultVariantCap : 0);
}
constexpr Param out(WireType type) { return {Direction::kOut, type, 0}; }
constexpr ResultDecl ret(WireType type) { return {true, type}; }
inline constexpr ResultDecl none{false, WireType::kLong};
}  // namespace decl

// One table entry; a mismatch with the method fails the compilation here.
consteval Operation Op(const char* name, const binding_detail::Binding& method,
                       std::initializer_list<Param> params, ResultDecl result) {
  if (params.size() != method.arity) throw "the method's parameter count differs";
  Operation op{name, {}, static_cast<uint8_t>(params.size()), result, method.invoke};
  std::size_t i = 0;
  for (const Param& p : params) {
    if (ValueIndex(p.type) != method.args[i].value_index) {
      throw "a parameter's C++ type does not carry its wire type";
    }
    if ((p.direction != Direction::kIn) != method.args[i].output) {
      throw "in-parameters are values or const references, out and in,out ones references";
    }
    if ((p.max_elements != 0) != (p.type == WireType::kVariant && p.direction != Direction::kOut)) {
      throw "a cap belongs to each VARIANT in or in,out parameter, and to nothing else";
    }
    op.params[i++] = p;
  }
  if (result.present != method.has_result ||
      (result.present && ValueIndex(result.type) != method.result_index)) {
    throw "the method's return type differs from the declared result";
  }
  return op;
}

// An entry whose call ends the client's work (Concurrency::kCancelsRunning):
//   CancelsRunning(Op("DisconnectUser", Bind<&IKernel::DisconnectUser>, {}, none)).
consteval Operation CancelsRunning(Operation op) {
  op.concurrency = Concurrency::kCancelsRunning;
  return op;
}

// An entry whose call runs beside a call under way on its object (Concurrency::kBeside); its
// method must be safe from any thread while another call of the object runs:
//   RunsBeside(Op("UserNotification", Bind<&IKernel::UserNotification>, {}, ret(i32))).
consteval Operation RunsBeside(Operation op) {
  op.concurrency = Concurrency::kBeside;
  return op;
}

}  // namespace talvex::orb
