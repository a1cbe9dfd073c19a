#pragma once

namespace post {

// The whole run of tillpost in the current directory. It checks for
// DEPOSIT.DAT and THEBANK.EXT, then, holding the writer lock:
// 1. claims THEBANK.EXT by renaming it to its work file "THEBANK.WRK", so a
//    program that posts meanwhile starts a new THEBANK.EXT for the next run
//    (a work file that a stopped run left is posted first, as it stands);
// 2. reads the claimed lines for the names they post to;
// 3. reads DEPOSIT.DAT once for the first account of each name;
// 4. reads the lines again and applies each posting, in file order, to its
//    account in memory, with a line on standard output for every step; lines
//    that name no account go to THEBANK.BAD;
// 5. journals the records the postings changed or created, and only then
//    writes them into DEPOSIT.DAT (door/deposit_journal.h), hands back what
//    was added to the work file after the claim, and removes it;
// and says "Done!". A failed file operation or console write raises
// common::RuntimeError; one before the journal is complete has changed no
// account.
enum class PostingEnd {
  kPosted,         // "Done!"
  kNothingToPost,  // no THEBANK.EXT: a quiet night, not a failure
  kNoAccountFile,  // no DEPOSIT.DAT: nothing touched, and the sysop must know
};
PostingEnd PostingRun();

// Something to post: THEBANK.EXT, or the work of a run that stopped.
bool PostingsWaiting();

}  // namespace post
