#pragma once
// How an operation of the documents object fails (TDocuments::Run): the text its line begins
// with, where the line goes, and whether the client's session is rolled back. The statuses are
// directory_steps.h's: 0, -201 (a failure, caught and written), -202 (nothing found, refused,
// or the client not registered).
#include <cstdint>

#include "server/directory/directory_steps.h"

namespace talvex::directory {

struct OperationFailure {
  enum class Line {
    kProtocol,   // the client's protocol file, through TUsers::SQLUser with number -1
    kServerLog,  // the server log, mark '?'
  };

  const char* text;  // "Error during GetFilesList : "
  Line line = Line::kProtocol;
  bool rollback = false;
  int32_t status = kFailed;  // the answer
  char mark = '?';           // the server log line's mark
};

}  // namespace talvex::directory
