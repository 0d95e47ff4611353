#pragma once
// The shape most kernel operations share: -202 before registration; otherwise the client's
// activity marked and the body run; a failure is written into the client's protocol after the
// operation's failure text ("Error during <operation> : ") and answered with its failure
// status. Operations whose failure does more (an error line headed by the SID, emsg, an audit
// row) give that step instead of the text.
#include <concepts>
#include <cstdint>
#include <exception>
#include <string>

#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

template <typename Body>
int32_t RunOperation(TKernel& kernel, const char* failure, int32_t failure_status, Body&& body) {
  if (!kernel.Registered()) return kSqlEof;
  kernel.MarkActivity();
  try {
    return body();
  } catch (const std::exception& e) {
    kernel.WriteUserProtocol(std::string(failure) + e.what());
    return failure_status;
  }
}

// The same with the failure step: `failure` is given the error's message.
template <typename Failure, typename Body>
  requires std::invocable<Failure&, const std::string&>
int32_t RunOperation(TKernel& kernel, Failure&& failure, int32_t failure_status, Body&& body) {
  if (!kernel.Registered()) return kSqlEof;
  kernel.MarkActivity();
  try {
    return body();
  } catch (const std::exception& e) {
    failure(std::string(e.what()));
    return failure_status;
  }
}

}  // namespace talvex::kernel
