// The current session, and what server/forms' navigator and property lists need of the kernel.
#include <stdexcept>
#include <string>

#include "server/forms/navigator.h"
#include "server/kernel/kernel.h"

namespace talvex::kernel {

db::Session& TKernel::CurrentSession() {
  if (documents_session_ == nullptr) throw std::runtime_error("Нет текущей сессии");
  return *documents_session_;
}

forms::NavigatorSteps TKernel::NavigatorSteps(db::Session& kinds_session) {
  return {statements_.navigator, Documents(), kinds_session,
          [this](const std::string& line) { WriteUserProtocol(line); }};
}

}  // namespace talvex::kernel
