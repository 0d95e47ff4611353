#include "platform/db/value.h"

#include <charconv>
#include <cmath>

#include "platform/db/errors.h"
#include "platform/db/timestamp_text.h"

namespace talvex::db {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

[[noreturn]] void Fail(const char* what, std::string_view text) {
  throw DbError(std::string(what) + ": '" + std::string(text) + "'");
}

double ParseFloat(std::string_view text) {
  std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) Fail("Not a number", text);
  return v;
}

std::int64_t RoundToInteger(double v) {
  // The bounds are powers of two, so the comparison is exact.
  if (!(std::fabs(v) < 9223372036854775808.0)) {
    throw DbError("Number out of the integer range: " + std::to_string(v));
  }
  return std::llround(v);
}

// Whole numbers as integers: "100000", never "1e+05", which an integer column would refuse.
std::string FormatFloat(double v) {
  if (std::trunc(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<std::int64_t>(v));
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

std::int64_t Value::AsInteger() const {
  switch (kind()) {
    case Kind::kNull: return 0;
    case Kind::kInteger: return std::get<std::int64_t>(v_);
    case Kind::kFloat: return RoundToInteger(std::get<double>(v_));
    case Kind::kBoolean: return std::get<bool>(v_) ? 1 : 0;
    case Kind::kDate: return RoundToInteger(std::get<DateTime>(v_).serial);
    case Kind::kString: {
      std::string_view t = Trim(std::get<std::string>(v_));
      if (t.empty()) return 0;
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(t.data() + (t.front() == '+'), t.data() + t.size(), v);
      if (ec == std::errc() && end == t.data() + t.size()) return v;
      return RoundToInteger(ParseFloat(t));
    }
    case Kind::kBytes: break;
  }
  throw DbError("A byte string is not a number");
}

double Value::AsFloat() const {
  switch (kind()) {
    case Kind::kNull: return 0;
    case Kind::kInteger: return static_cast<double>(std::get<std::int64_t>(v_));
    case Kind::kFloat: return std::get<double>(v_);
    case Kind::kBoolean: return std::get<bool>(v_) ? 1 : 0;
    case Kind::kDate: return std::get<DateTime>(v_).serial;
    case Kind::kString: {
      const std::string& s = std::get<std::string>(v_);
      return Trim(s).empty() ? 0 : ParseFloat(s);
    }
    case Kind::kBytes: break;
  }
  throw DbError("A byte string is not a number");
}

std::string Value::AsString() const {
  switch (kind()) {
    case Kind::kNull: return {};
    case Kind::kInteger: return std::to_string(std::get<std::int64_t>(v_));
    case Kind::kFloat: return FormatFloat(std::get<double>(v_));
    case Kind::kBoolean: return std::get<bool>(v_) ? "1" : "0";
    case Kind::kDate: return internal::FormatTimestamp(std::get<DateTime>(v_).serial);
    case Kind::kString: return std::get<std::string>(v_);
    case Kind::kBytes: {
      const Bytes& b = ByteString();
      return std::string(b.begin(), b.end());
    }
  }
  return {};
}

DateTime Value::AsDate() const {
  switch (kind()) {
    case Kind::kNull: return {};
    case Kind::kDate: return std::get<DateTime>(v_);
    case Kind::kInteger:
    case Kind::kFloat: return DateTime{AsFloat()};
    case Kind::kString: {
      const std::string& s = std::get<std::string>(v_);
      if (Trim(s).empty()) return {};
      if (auto serial = internal::ParseTimestamp(Trim(s))) return DateTime{*serial};
      Fail("Not a date", s);
    }
    case Kind::kBoolean:
    case Kind::kBytes: break;
  }
  throw DbError("The value is not a date");
}

bool Value::AsBoolean() const {
  switch (kind()) {
    case Kind::kNull: return false;
    case Kind::kBoolean: return std::get<bool>(v_);
    case Kind::kInteger:
    case Kind::kFloat: return AsFloat() != 0;
    case Kind::kString: {
      std::string_view t = Trim(std::get<std::string>(v_));
      if (t.empty() || t == "0" || t == "f" || t == "false" || t == "False" || t == "FALSE") return false;
      if (t == "1" || t == "t" || t == "true" || t == "True" || t == "TRUE") return true;
      Fail("Not a boolean", t);
    }
    case Kind::kDate:
    case Kind::kBytes: break;
  }
  throw DbError("The value is not a boolean");
}

Bytes Value::AsBytes() const {
  switch (kind()) {
    case Kind::kNull: return {};
    case Kind::kBytes: return ByteString();
    case Kind::kString: {
      const std::string& s = std::get<std::string>(v_);
      return Bytes(s.begin(), s.end());
    }
    default: break;
  }
  throw DbError("The value is not a byte string");
}

Value Value::BorrowedBytes(const Bytes& bytes) {
  Value v;
  v.v_ = std::shared_ptr<const Bytes>(std::shared_ptr<const Bytes>(), &bytes);  // owns nothing
  return v;
}

const Bytes& Value::ByteString() const {
  if (kind() != Kind::kBytes) throw DbError("The value is not a byte string");
  return *std::get<std::shared_ptr<const Bytes>>(v_);
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::kBytes && b.kind() == Value::Kind::kBytes) {
    return a.ByteString() == b.ByteString();
  }
  return a.v_ == b.v_;
}

}  // namespace talvex::db
