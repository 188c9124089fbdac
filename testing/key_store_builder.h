// Issues a fresh key store for a test's Windows folder, so that card-data
// protection starts as it would on an installed system.
#ifndef PELLMARK_TESTING_KEY_STORE_BUILDER_H_
#define PELLMARK_TESTING_KEY_STORE_BUILDER_H_

#include <string>

namespace pellmark::testing {

// Issues keys 1 to `key_count` (the last one current) into
// <windows_dir>/system32 (Vantorel.dll, Vantorel.dat, Vantorel.kst) and
// writes the public key into <windows_dir>/CardData.ini. Records a test
// failure and returns false when that does not work.
bool IssueKeyStore(const std::string& windows_dir, int key_count = 3);

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_KEY_STORE_BUILDER_H_
