#pragma once

// A posting is applied exactly once. The run claims THEBANK.EXT by renaming
// it to its work file "THEBANK.WRK" (so a program that posts meanwhile starts
// a new THEBANK.EXT, which the next run takes), computes every posting against
// DEPOSIT.DAT as read, commits the records it changes and appends to the redo
// journal, and only then writes them into DEPOSIT.DAT in place
// (door/deposit_journal.h). The whole of it holds the writer lock.

#include <functional>

namespace common {
class TextReader;
}  // namespace common
namespace door {
class PendingAccounts;
}  // namespace door

namespace post {

// Something to post: THEBANK.EXT, or the work of a run that stopped.
bool PostingsWaiting();

// Applies the lines of one posting file to the accounts, writing its console
// lines as it goes.
using PostLines = std::function<void(common::TextReader& lines, door::PendingAccounts& accounts)>;

// Takes the writer lock (which finishes a run that stopped after its journal
// was complete), posts a work file that a run left without a journal, then
// claims and posts THEBANK.EXT. A THEBANK.EXT that cannot be read, or a
// DEPOSIT.DAT that cannot be written, stops the run before anything has
// changed.
void PostClaimed(const PostLines& post_lines);

}  // namespace post
