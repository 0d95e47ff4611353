#pragma once
// Test support: a hand-made GIOP 1.2 client, for what no well-behaved broker sends (malformed
// values, announced sizes that never arrive) and for calls from a chosen local address.
// Messages are little-endian; wide strings travel as UTF-16 (negotiated by a code-set context
// in every request).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace CORBA {
class Object;
}

namespace talvex::orb::testing {

// Where a reference's first IIOP profile points, and the object key it names.
struct ObjectAddress {
  std::string host;
  int port = 0;
  std::string key;
};
ObjectAddress AddressOf(CORBA::Object* object);

// CDR writer; alignment counts from the start of the GIOP message, as GIOP 1.2 wants.
class CdrWriter {
 public:
  void Octet(uint8_t value) { data_.push_back(static_cast<char>(value)); }
  void Short(int16_t value);
  void ULong(uint32_t value);
  void Long(int32_t value) { ULong(static_cast<uint32_t>(value)); }
  void Double(double value);
  void String(std::string_view text);    // length with the NUL, bytes, NUL
  void WString(std::u16string_view text);  // length in octets, UTF-16 big-endian, no NUL
  void Octets(std::string_view bytes);   // sequence<octet>: length, bytes
  void Raw(std::string_view bytes) { data_.append(bytes); }
  void Align(std::size_t n);
  std::string& data() { return data_; }

 private:
  std::string data_;
};

// One request: the GIOP header, the request header (object key, operation, code sets), then
// the body that the caller writes into body() after the header.
class GiopRequest {
 public:
  GiopRequest(uint32_t request_id, const std::string& object_key, const std::string& operation);
  CdrWriter& body() { return writer_; }
  // The whole message; its header announces `announced` body bytes when given (a size that
  // the message may never reach), else the real size.
  std::string Message(std::optional<uint32_t> announced = std::nullopt);

 private:
  CdrWriter writer_;
};

// What a reply said: its status (0 no exception, 1 user exception, 2 system exception, 3
// location forward), the system exception's repository id, and the body after its header.
struct GiopReply {
  uint32_t request_id = 0;
  uint32_t status = 0;
  std::string exception_id;  // "IDL:omg.org/CORBA/MARSHAL:1.0" ...
  std::string message;       // the whole message, for reading results
  std::size_t body_offset = 0;
  bool little_endian = true;

  // Reads a long of the body at `index` longs from its start (results of longs only).
  int32_t LongAt(std::size_t index) const;
};

// Reads a reply's body value by value, from its start.
class CdrReader {
 public:
  explicit CdrReader(const GiopReply& reply);
  uint32_t ULong();
  int32_t Long() { return static_cast<int32_t>(ULong()); }
  // UTF-16 units after an optional byte order mark (big-endian without one).
  std::u16string WString();

 private:
  const GiopReply& reply_;
  std::size_t at_;
};

// A TCP connection to a broker, optionally from a chosen local address ("127.0.0.2").
class RawConnection {
 public:
  RawConnection(const std::string& host, int port, const std::string& local_address = "");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Throws std::runtime_error when the peer closed the connection.
  void Send(std::string_view bytes);
  // Tells the peer that nothing more comes (its reads see the end).
  void CloseWrite();
  // The next reply, or nullopt when the connection closed or nothing came within `timeout`.
  std::optional<GiopReply> Receive(std::chrono::milliseconds timeout);
  // Whether the peer closes the connection within `timeout` (what it sends before is dropped).
  bool ClosedByPeer(std::chrono::milliseconds timeout);

 private:
  bool ReadExactly(char* buffer, std::size_t size, std::chrono::steady_clock::time_point until);
  int fd_ = -1;
};

}  // namespace talvex::orb::testing
