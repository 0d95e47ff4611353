/*
 * Ages and prunes one service's cancels by walking the map from its first key {conn_id, 0} while
 * the service still matches; keys sort by service, then by backend.
 */
#include "server/core/sessions/cancelled_statements.h"

#include <iterator>

namespace talvex::core {

void CancelledStatements::Look(int conn_id) {
  for (auto sent = sent_.lower_bound({conn_id, 0}); sent != sent_.end() && sent->first.first == conn_id; ++sent) {
    ++sent->second.looks;
  }
}

void CancelledStatements::KeepOnly(int conn_id, const std::function<bool(int pid, std::uint64_t transaction)>& keep) {
  for (auto sent = sent_.lower_bound({conn_id, 0}); sent != sent_.end() && sent->first.first == conn_id;) {
    // erase returns the next element, so the walk stays valid after a removal.
    sent = keep(sent->first.second, sent->second.transaction) ? std::next(sent) : sent_.erase(sent);
  }
}

}  // namespace talvex::core
