#include "door/config_file.h"

#include <cstring>

#include "door/owner_only_file.h"
#include "door/leased_file.h"

namespace door {

ConfigRecord DefaultConfig() {
  // Every byte not set below is zero, the 13 reserved bytes included.
  ConfigRecord config;
  std::memset(&config, 0, sizeof config);
  config.SysOpName.Set("Wyn Marrable");
  config.BbsName.Set("The Lamplight BBS");
  config.SysOpSecurityLevel.Set(32000);
  config.RemoteEditPassword.Set("");
  config.LogFileName.Set("C:\\RA\\DEPOSIT.LOG");
  config.DobbsBatPath.Set("C:\\FD\\");
  config.HistoryDays.Set(31);
  config.MinRobMinutes.Set(10);
  config.MinRobKBytes.Set(50);
  return config;
}

void CreateConfigFile(ConfigRecord& config) {
  config = DefaultConfig();
  // The file holds the remote-editing password in the clear: it is made
  // private before a byte of it is written.
  door::CreateOwnerOnlyFile(kConfigFileName);
  auto file = common::RecordFile<ConfigRecord>::Open(kConfigFileName);
  file.Write(config);
  file.Close();
}

void ReadConfig(ConfigRecord& config, common::Access access, struct stat* status) {
  auto file = common::RecordFile<ConfigRecord>::Open(kConfigFileName, access);
  if (status != nullptr) common::StatusOf(file.Descriptor(), *status, kConfigFileName);
  file.Seek(0);
  file.Read(config);
  file.Close();
}

void WriteConfig(const ConfigRecord& config, const LockWaitNotice& notice) {
  CloseWait wait(kConfigFileName, notice);
  LeasedFile<ConfigRecord> file(kConfigFileName, Hold::kInPlace, wait);
  file.File().Seek(0);
  file.File().Write(config);
  file.Close();
}

}  // namespace door
