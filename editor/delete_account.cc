#include "editor/delete_account.h"

#include <cstdint>
#include <string>

#include "door/account.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "console/console.h"
#include "door/writer_lock.h"
#include "editor/account_search.h"
#include "editor/lock_notice.h"
#include "editor/sysop_questions.h"

namespace editor {

namespace {

constexpr const char* kTempName = "tempdel$.dat";
// On DOS "deposit.dat" and "DEPOSIT.DAT" name one file; a Linux folder may
// hold both, so the delete works on the one that every other screen, the
// writer lock and tillpost use.
constexpr const char* kFileName = door::kAccountFileName;

// Keeps every record but those named exactly `name`, in their order. The
// temporary file is made fresh and renamed over the account file in one step,
// so DEPOSIT.DAT is never missing, not even after a failure.
void RemoveAccounts(const std::string& name) {
  auto temp = common::ReplacementFile<door::AccountRecord>::Create(kTempName, kFileName);
  auto file = common::RecordFile<door::AccountRecord>::Open(kFileName);
  const std::int32_t count = file.Count();
  door::AccountRecord record;
  for (std::int32_t n = 0; n < count; ++n) {
    file.Read(record);
    if (!door::HasSameStoredName(record, name)) temp.Write(record);
  }
  file.Close();
  temp.Commit();
}

}  // namespace

void DeleteAccount(console::Console& con) {
  con.SetBackground(con.scheme.bgBlue);
  con.ClearWindow();
  con.SetForeground(con.scheme.fgWhite);
  const std::string typed = AskForName(con, "Name of account to delete: ");
  con.SetBackground(con.scheme.bgBlue);
  con.WriteLine();
  con.WriteLine();

  door::AccountRecord record;
  std::int32_t number = -1;
  const Offer offer = OfferMatches(con, door::SearchKey(typed),
                                   ".  Delete this account? (Y,N,Quit): ", record, number);
  if (offer == Offer::kQuit) return;
  if (offer == Offer::kNoneAccepted) {
    con.SetForeground(con.scheme.fgLightRed);
    con.WriteLine("Not found.");
    con.Pause(1000);
    return;
  }
  const std::string chosen = record.Name.Get();
  {
    // The rewrite reads DEPOSIT.DAT afresh under the lock.
    door::WriterLock lock(ScreenLockNotice(con));
    RemoveAccounts(chosen);
  }
  con.WriteLine();
  con.WriteLine("Deleted.");
  con.Pause(500);
}

}  // namespace editor
