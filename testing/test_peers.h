// Outside programs some tests need: the FTP server's pyftpdlib, pdftotext to
// read a report back. Where one is missing such a test is skipped, so that a
// machine without them still runs the rest; where PELLMARK_REQUIRE_PEERS is
// set (scripts/test sets it) the test fails instead, so that a run never
// passes with part of its tests left out.
#ifndef PELLMARK_TESTING_TEST_PEERS_H_
#define PELLMARK_TESTING_TEST_PEERS_H_

#include <string>

namespace pellmark::testing {

// True when `missing` (why the program cannot be had) is empty. Otherwise the
// current test is skipped, or fails as said above, and the caller must return
// at once.
bool PeerPresent(const std::string& missing);

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_TEST_PEERS_H_
