#pragma once
// TKernel: the kernel object, one per client (a new one for each "CreateInstance" of
// KernelFactory). The client greets it, registers through it and then works through it on its
// database sessions: the session "Kernel" that all the client's remote objects share, and the
// numbered sessions "DocFormz<N>" it asks for.
//
// Threads: the broker runs one call at a time per object, so the fields need no lock; the
// users registry, the session manager and the log are shared and lock themselves.
// Operations the object does not offer yet fail the client's call with NO_IMPLEMENT.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/kernel/kernel_statements.h"
#include "server/remote/kernel_interface.h"

namespace talvex::kernel {

class TKernel final : public remote::IKernel {
 public:
  TKernel();
  // Teardown: the client's "Kernel" session and every numbered session still listed go back
  // to the session manager. Never throws.
  ~TKernel() override;

  // Greetings, versions and downloads (kernel_greeting.cc).
  int32_t WellcomeNN(const std::string& login, const std::string& tcp_ip,
                     const std::string& version, std::string& timestamp, int32_t SchemaID,
                     int32_t vc, const std::string& BaseName) override;
  int32_t Wellcome(const std::string& login, const std::string& tcp_ip, const std::string& version,
                   std::string& timestamp, int32_t SchemaID, int32_t vc) override;
  int32_t WellcomeEx(const std::string& login, const std::string& tcp_ip,
                     const std::string& version) override;
  int32_t VersionInfo(std::string& version) override;
  int32_t DownLoadVersion(Variant& list, std::string& fname) override;
  int32_t DownLoadVersionEx(Variant& list, std::string& fname) override;

  // Writes a line into the client's protocol file, headed by FSid: the done line (and the
  // timing line) or, with `start`, the start line of a logged call. Nothing before
  // registration.
  void WriteUserProtocol(const std::string& text, bool start = false);

 private:
  // Reads an update file into list: 0, -202 when the folder has no such file, -201 after a
  // failure (logged, and written into the protocol with `protocol`).
  int32_t Download(const std::string& directory, const std::string& file_name, Variant& list,
                   std::string& fname, bool protocol);

  // The text the client hashes its password with; empty when no greeting is pending.
  std::string FHandshake;
  std::string FLogin;    // login given at the greeting
  std::string FAddress;  // client address given at the greeting
  int32_t FSid = 0;      // SID of the session the statements use now; heads protocol lines
  int32_t FUserId = -1;  // the user's contact id
  int32_t FUserNum = -1;  // the client's entry in the users registry
  int32_t FStatusReceived = 0;
  int32_t FStatusCreated = 0;
  // The client's session "Kernel" (the session manager's); null until registration.
  db::Session* FSession = nullptr;
  int32_t FSchemaID = 0;  // connection id of the database service
  std::string FBaseName;  // description of the database service named at the greeting
  KernelStatements statements_;
};

}  // namespace talvex::kernel
