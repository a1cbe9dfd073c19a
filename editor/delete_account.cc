#include "editor/delete_account.h"

#include <cstdint>
#include <string>

#include "door/account.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "console/console.h"
#include "door/rewrite.h"
#include "door/writer_lock.h"
#include "editor/account_search.h"
#include "editor/save_question.h"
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
// so DEPOSIT.DAT is never missing, not even after a failure; a door that
// begins to open the file before the rename makes the delete start again
// from the file as the door left it (door/rewrite.h).
void RemoveAccounts(const std::string& name, const door::LockWaitNotice& notice) {
  door::RewriteDoorFile<door::AccountRecord>(
      kFileName, kTempName, {.notice = notice}, [&name](auto& file, auto* temp, const door::Lease* lease) {
        door::AccountRecord record;
        for (std::int32_t n = 0, count = file.Count(); n < count; ++n) {
          if (lease->BrokenEvery(n)) return false;
          file.Read(record);
          if (!door::HasSameStoredName(record, name)) temp->Write(record);
        }
        return true;
      });
}

}  // namespace

void DeleteAccount(console::Console& con) {
  // A delete stopped after its new file took the name may leave the old one
  // under the temporary name; it goes now, found or not found.
  if (common::FileExists(kTempName)) common::EraseFile(kTempName);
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
  const bool deleted = ChangeUnlessHeldOpen(con, "Not deleted", [&con, &chosen] {
    // The rewrite reads DEPOSIT.DAT afresh under the writer lock.
    RemoveAccounts(chosen, ScreenLockNotice(con));
  });
  if (!deleted) return;
  con.WriteLine();
  con.WriteLine("Deleted.");
  con.Pause(500);
}

}  // namespace editor
