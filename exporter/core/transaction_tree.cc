/*
 * Holds the tree flat. There is one list of tables, each recording the index of its first row, and
 * for all rows together one text buffer, the end offset of each row's text and a tick byte per
 * row. Rows are only ever appended after the last table, so a table's rows run from its first_row
 * up to the next table's first_row. A row is found by adding its row number to that first_row.
 * Node and Nodes turn this into TreeNode values whose parent is the table's place in the flattened
 * order.
 */
#include "exporter/core/transaction_tree.h"

#include <algorithm>

namespace pellmark {

const std::string TransactionTree::kTableTag = "T";

void TransactionTree::AddTable(std::string_view text, int table_index) {
  // first_row is the row count so far, so rows added next belong to this table. For example, index
  // 1 gives the row tag "R1".
  tables_.push_back({std::string(text), "R" + std::to_string(table_index), false, row_ends_.size()});
}

void TransactionTree::AddRow(std::string_view text) {
  texts_.append(text);
  // Only end offsets are stored. For "1001" then "1002" they are 4 and 8, and each start is the
  // previous end.
  row_ends_.push_back(texts_.size());
  row_checked_.push_back(0);
}

size_t TransactionTree::RowCount(size_t table) const {
  // The last table's rows run to the end of all rows.
  const size_t end = table + 1 < tables_.size() ? tables_[table + 1].first_row : row_ends_.size();
  return end - tables_[table].first_row;
}

bool TransactionTree::Contains(NodeId id) const {
  return id.table < tables_.size() && (id.row == NodeId::kTableNode || id.row < RowCount(id.table));
}

std::string_view TransactionTree::Text(NodeId id) const {
  if (id.row == NodeId::kTableNode) return tables_[id.table].text;
  const size_t at = RowAt(id);
  const size_t begin = at == 0 ? 0 : row_ends_[at - 1];
  return std::string_view(texts_).substr(begin, row_ends_[at] - begin);
}

const std::string& TransactionTree::Tag(NodeId id) const {
  return id.row == NodeId::kTableNode ? kTableTag : tables_[id.table].row_tag;
}

bool TransactionTree::Checked(NodeId id) const {
  return id.row == NodeId::kTableNode ? tables_[id.table].checked : row_checked_[RowAt(id)] != 0;
}

void TransactionTree::SetChecked(NodeId id, bool checked) {
  if (id.row == NodeId::kTableNode) {
    tables_[id.table].checked = checked;
  } else {
    row_checked_[RowAt(id)] = checked ? 1 : 0;
  }
}

void TransactionTree::SetRowsChecked(size_t table, bool checked) {
  const auto first = row_checked_.begin() + static_cast<std::ptrdiff_t>(tables_[table].first_row);
  std::fill(first, first + static_cast<std::ptrdiff_t>(RowCount(table)), checked ? 1 : 0);
}

int TransactionTree::Place(size_t table) const {
  // A table stands after every earlier table node and every earlier row. Table 1 behind a table
  // with three rows is at 1 + 3 = 4.
  return static_cast<int>(table + tables_[table].first_row);
}

TreeNode TransactionTree::Node(NodeId id) const {
  const bool row = id.row != NodeId::kTableNode;
  return {std::string(Text(id)), Tag(id), row ? Place(id.table) : -1, Checked(id)};
}

std::vector<TreeNode> TransactionTree::Nodes() const {
  std::vector<TreeNode> nodes;
  for (size_t t = 0; t < tables_.size(); ++t) {
    nodes.push_back(Node({t, NodeId::kTableNode}));
    for (size_t r = 0; r < RowCount(t); ++r) nodes.push_back(Node({t, r}));
  }
  return nodes;
}

}  // namespace pellmark
