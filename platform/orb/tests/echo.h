#pragma once
// Test interfaces that exercise every wire type and rule: IEcho (dual, on IAppServer) and
// IPlainEcho (plain), with implementations that report what they received.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/orb/app_server.h"
#include "platform/orb/operation.h"
#include "platform/orb/stub.h"

namespace talvex::orb::testing {

inline constexpr char kEchoIid[] = "11111111-0000-0000-0000-000000000001";
inline constexpr char kPlainEchoIid[] = "11111111-0000-0000-0000-000000000002";
// An interface that is never given a skeleton.
inline constexpr char kOrphanIid[] = "11111111-0000-0000-0000-00000000000F";
// The cap of CountElements' value.
inline constexpr uint32_t kRowsCap = 1000;

class IEcho : public IAppServer {
 public:
  // Echoes the value; answers its type code and, for a raw one, its description. Its table
  // declares no cap: the value gets the default one.
  virtual int32_t EchoVariant(const Variant& value, Variant& echoed, std::string& description) = 0;
  // Answers the elements of the value's arrays of variants in all; declared with kRowsCap.
  virtual int32_t CountElements(const Variant& rows) = 0;
  // Echoes the text; answers its length in characters.
  virtual int32_t EchoText(const std::string& text, std::string& echoed) = 0;
  // Answers the scalars back, the result being the char's code.
  virtual int32_t Scalars(char c, uint8_t octet, float single, double real, double date,
                          double& date_back, std::string& seen) = 0;
  // first_out := a * 10; both := both + a + f; text_out := d + "!"; answers 7.
  virtual int32_t Order(int32_t a, int32_t& first_out, int32_t& both, const std::string& d,
                        std::string& text_out, int32_t f) = 0;
  // Fails the call (a negative HRESULT).
  virtual int32_t Fail(std::string& text) = 0;
  // Sets no out value and answers 5.
  virtual int32_t Unset(int32_t& number, std::string& text, Variant& value, double& date) = 0;
  // Holds the object `milliseconds` long; answers the most calls seen running on this object
  // at once, and in `others` the most calls on any echo objects at once.
  virtual int32_t Hold(int32_t milliseconds, int32_t& others) = 0;
  // Answers the byte array's size and sends it back; the array is the last in-argument.
  virtual int32_t Bytes(int32_t tag, Variant& back, const Variant& data) = 0;
  // No parameters, no result.
  virtual void Ping() = 0;
  // A property's accessors travel as two operations.
  virtual int32_t Get_Light() = 0;
  virtual void Set_Light(int32_t value) = 0;
};

class IPlainEcho : public RemoteObject {
 public:
  // Answers hresult as the HRESULT (negative ones too), with text and the retval `code`.
  virtual int32_t Status(int32_t hresult, std::string& text, int32_t& code) = 0;
};

const InterfaceDecl& EchoInterface();
const InterfaceDecl& PlainEchoInterface();

class Echo final : public IEcho {
 public:
  int32_t EchoVariant(const Variant& value, Variant& echoed, std::string& description) override;
  int32_t CountElements(const Variant& rows) override;
  int32_t EchoText(const std::string& text, std::string& echoed) override;
  int32_t Scalars(char c, uint8_t octet, float single, double real, double date, double& date_back,
                  std::string& seen) override;
  int32_t Order(int32_t a, int32_t& first_out, int32_t& both, const std::string& d,
                std::string& text_out, int32_t f) override;
  int32_t Fail(std::string& text) override;
  int32_t Unset(int32_t& number, std::string& text, Variant& value, double& date) override;
  int32_t Hold(int32_t milliseconds, int32_t& others) override;
  int32_t Bytes(int32_t tag, Variant& back, const Variant& data) override;
  void Ping() override {}
  int32_t Get_Light() override { return light_; }
  void Set_Light(int32_t value) override { light_ = value; }

 private:
  int32_t light_ = 0;
  std::atomic<int> running_{0};
  std::atomic<int> most_running_{0};
};

class PlainEcho final : public IPlainEcho {
 public:
  int32_t Status(int32_t hresult, std::string& text, int32_t& code) override;
};

using EchoStub = DualStub<IEcho>;
using PlainEchoStub = PlainStub<IPlainEcho>;

// Registers stubs, repository ids and skeletons of the test interfaces (not the orphan's
// skeleton).
void RegisterEchoInterfaces();
// Registers "EchoFactory", "PlainEchoFactory" and "OrphanFactory" (whose objects have no
// skeleton).
void RegisterEchoFactories();

}  // namespace talvex::orb::testing
