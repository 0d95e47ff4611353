/*
 * Looks up an interface's operations by dispatch name or by invoker, searching the interface and
 * then each base in turn, and fills a call's slots with each parameter's and the result's initial
 * value.
 */
#include "platform/orb/operation.h"

#include <algorithm>

namespace talvex::orb {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

}  // namespace

const Operation* FindOperation(const InterfaceDecl& decl, std::string_view name) {
  // With the cut, a longer name matches only an operation named exactly its first
  // kMaxOperationName characters, since SameName requires equal lengths.
  name = name.substr(0, std::min(name.size(), kMaxOperationName));
  for (const InterfaceDecl* d = &decl; d != nullptr; d = d->base) {
    for (const Operation& op : d->operations) {
      if (SameName(op.name, name)) return &op;
    }
  }
  return nullptr;
}

const Operation* FindOperationByInvoker(const InterfaceDecl& decl, Invoker invoke) {
  for (const InterfaceDecl* d = &decl; d != nullptr; d = d->base) {
    for (const Operation& op : d->operations) {
      if (op.invoke == invoke) return &op;
    }
  }
  return nullptr;
}

void InitSlots(const Operation& op, Value* slots) {
  for (std::size_t i = 0; i < op.param_count; ++i) slots[i] = InitialValue(op.params[i].type);
  // The result's slot follows the parameters; without a result it is left untouched.
  if (op.result.present) slots[op.param_count] = InitialValue(op.result.type);
}

}  // namespace talvex::orb
