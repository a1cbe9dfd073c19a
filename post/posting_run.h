#pragma once

namespace post {

// The whole run of tillpost in the current directory: checks for DEPOSIT.DAT
// and THEBANK.EXT, applies each posting of THEBANK.EXT to DEPOSIT.DAT in file
// order, each written in place before the next line is applied, with a line
// on standard output for every step; lines that name no account go to
// THEBANK.BAD; then deletes THEBANK.EXT and says "Done!". A failed file
// operation or console write raises common::RuntimeError.
void PostingRun();

}  // namespace post
