#pragma once
// The filler's one exception family: every refusal and every damaged structure found in a file
// arrives as a JetError whose text names the file's table, column or index where there is one.
#include <stdexcept>
#include <string>

namespace talvex::jet {

class JetError : public std::runtime_error {
 public:
  explicit JetError(const std::string& message) : std::runtime_error(message) {}
};

// A fill that would grow the file past the size it may have.
class FileSizeError : public JetError {
 public:
  using JetError::JetError;
};

}  // namespace talvex::jet
