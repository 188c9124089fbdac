// The raw counterpart of reading transactions' types by Number: prepared
// statements on the bare SQLite API, no project code in the loop.
#ifndef PELLMARK_BENCH_RAW_LOOKUPS_H_
#define PELLMARK_BENCH_RAW_LOOKUPS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace pellmark::bench {

// Each of `numbers` searched in Trans, Debit, EBT, Check and GiftCard in
// turn, one prepared statement per table, its Action read as text, inside
// read transactions of 500 lookups. Gives the lookups that found a row.
size_t RawActionLookups(const std::string& db_path, const std::vector<std::string>& numbers);

}  // namespace pellmark::bench

#endif  // PELLMARK_BENCH_RAW_LOOKUPS_H_
