// Greetings, the expected client version and the update downloads.
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/call/call_scope.h"
#include "platform/text/clock.h"
#include "platform/text/strings.h"
#include "server/core/log/client_text.h"
#include "server/core/log/log_file.h"
#include "server/core/host/notvisi_host.h"
#include "server/core/settings/settings.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/login_handshake.h"
#include "server/core/settings/update_file.h"

namespace talvex::kernel {
namespace {

// A greeting wakes the server's own session when it is down, so that the registration that
// follows finds it. Not while the server is starting (its settings unusable, or its first
// log-on failed): it retries nothing then, and the registration is refused.
void LogOnMainSessionIfDown() {
  core::TNotVisiHost* host = core::TNotVisiHost::Instance();
  if (host == nullptr) throw std::runtime_error("Сервер не запущен");
  if (host->ServerReady && !host->MainOracleSession.Connected()) host->MainOracleSession.LogOn();
}

// The check of the settings that both downloads make; false (logged) when they name no file.
bool DownloadNamed(bool key_opened, const std::string& file_name) {
  if (!key_opened) {
    core::LogMessage("Реестр. Не прописаны данные для выгрузки текущей версии", '?');
    return false;
  }
  if (text::Trim(file_name).empty()) {
    core::LogMessage("Реестр. Не указано наименование клиентского модуля", '?');
    return false;
  }
  return true;
}

// Downloads asked before registration are for no contact yet: they share one holder, so that
// all of them together hold at most a contact's share of the clients' memory.
const std::shared_ptr<call::Holder>& UnregisteredDownloads() {
  static const auto holder = std::make_shared<call::Holder>();
  return holder;
}

void LogGreetingFailure(const std::string& login, const std::exception& e) {
  core::LogMessage(
      "Ошибка при предрегистрации пользователя " + core::ClientText(login) + " : " + e.what(), '?');
}

}  // namespace

int32_t TKernel::Greet(const std::string& login, const std::string& tcp_ip, int32_t SchemaID,
                       const std::string& BaseName, bool challenge, int32_t result,
                       std::string& timestamp) {
  FHandshake.clear();
  timestamp.clear();
  FLogin = login;
  FAddress = tcp_ip;
  FGreetingSchemaID = SchemaID;
  FBaseName = BaseName;
  try {
    if (challenge) {
      timestamp = ChallengeText(MakeChallenge(), text::Now());
      FHandshake = HandshakeKey() + timestamp;
    }
    LogOnMainSessionIfDown();
  } catch (const std::exception& e) {
    result = kSqlError;
    FHandshake.clear();
    LogGreetingFailure(login, e);
  }
  return result;
}

int32_t TKernel::WellcomeNN(const std::string& login, const std::string& tcp_ip,
                            const std::string& version, std::string& timestamp, int32_t SchemaID,
                            int32_t /*vc*/, const std::string& BaseName) {
  MarkActivity();
  // A wrong version is answered, but the client still gets its challenge.
  return Greet(login, tcp_ip, SchemaID, BaseName, true,
               version == kClientVersion ? kOk : kVersionMismatch, timestamp);
}

int32_t TKernel::Wellcome(const std::string& login, const std::string& tcp_ip,
                          const std::string& version, std::string& timestamp, int32_t SchemaID,
                          int32_t vc) {
  MarkActivity();
  const bool mismatch = (vc & 0xFF) != 0 && version != kClientVersion;
  if (mismatch) {
    core::LogMessage(
        "Пользователь : " + core::ClientText(login) + ". Версия клиентского ПО не совпадает.", '!');
  }
  // This greeting names no service by description; a wrong version gets no challenge.
  return Greet(login, tcp_ip, SchemaID, "", !mismatch, mismatch ? kVersionMismatch : kOk,
               timestamp);
}

int32_t TKernel::WellcomeEx(const std::string& login, const std::string& /*tcp_ip*/,
                            const std::string& version) {
  MarkActivity();
  int32_t result = kOk;
  try {
    std::string plugin_version, plugin_name;
    if (core::ReadPluginVersion(plugin_version, plugin_name) && version != plugin_version) {
      core::LogMessage(
          "Пользователь : " + core::ClientText(login) + ". Версия плагина не совпадает.", '!');
      result = kVersionMismatch;
    }
  } catch (const std::exception& e) {
    result = kSqlError;
    LogGreetingFailure(login, e);
  }
  return result;
}

int32_t TKernel::VersionInfo(std::string& version) {
  version = kClientVersion;
  return kOk;
}

int32_t TKernel::DownLoadVersion(Variant& list, std::string& fname) {
  MarkActivity();
  std::string oracle_dir, file_name;
  if (!DownloadNamed(core::ReadClientExe(oracle_dir, file_name), file_name)) return kSqlError;
  // Each database account has a folder of its own; before registration the common one.
  std::string directory = oracle_dir;
  if (FSession != nullptr) directory += "_" + text::UpperCase(FSession->LogonUsername());
  return Download(directory, file_name, list, fname, true);
}

int32_t TKernel::DownLoadVersionEx(Variant& list, std::string& fname) {
  list = Variant();
  fname.clear();
  std::string oracle_dir, plugin_name;
  if (!DownloadNamed(core::ReadPlugin(oracle_dir, plugin_name), plugin_name)) return kSqlError;
  return Download(oracle_dir, plugin_name, list, fname, false);
}

int32_t TKernel::Download(const std::string& directory, const std::string& file_name,
                          Variant& list, std::string& fname, bool protocol) {
  try {
    if (protocol) WriteUserProtocol("Идет обновление версии из директория " + directory);
    fname = file_name;
    call::Charge held(call::CurrentHolder() != nullptr ? call::CurrentHolder() : UnregisteredDownloads());
    std::optional<std::vector<uint8_t>> content = core::ReadUpdateFile(directory, file_name, held);
    if (!content) {
      core::LogMessage("Не найден файл на сервере =  " + file_name, '!');
      return kSqlEof;
    }
    list = Variant::ByteArray(std::move(*content));
    call::HoldUntilCallEnds(held);  // the reply carries them
    if (protocol) WriteUserProtocol("Обновление успешно произведено " + directory);
    return kOk;
  } catch (const std::exception& e) {
    const std::string line = "Error during DownLoad " + file_name + " : " + e.what();
    core::LogMessage(line, '?');
    if (protocol) WriteUserProtocol(line);
    return kSqlError;
  }
}

}  // namespace talvex::kernel
