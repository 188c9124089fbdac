// The nodes of the transaction tree, held compactly so that a tree of a
// million rows costs a few bytes a row: the table nodes, and below each its
// row nodes, whose texts lie side by side in one buffer, with a tick each.
// The engine builds it; the main window shows it and keeps the ticks in it.
#ifndef PELLMARK_EXPORTER_CORE_TRANSACTION_TREE_H_
#define PELLMARK_EXPORTER_CORE_TRANSACTION_TREE_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark {

// One node as the engine's operations take it, with its place in the tree's
// order (a table node, then its row nodes). Table nodes have no parent (-1);
// a row node's parent is the place of its table node.
struct TreeNode {
  std::string text;
  std::string tag;  // "T" for a table node, "R" + table index for a row node
  int parent = -1;
  bool checked = false;

  bool operator==(const TreeNode&) const = default;
};

// Where a node stands: its table, and its row among that table's rows, or
// kTableNode for the table node itself.
struct NodeId {
  static constexpr size_t kTableNode = std::numeric_limits<size_t>::max();

  size_t table = 0;
  size_t row = kTableNode;

  bool operator==(const NodeId&) const = default;
};

class TransactionTree {
 public:
  // Adds a table node (its Tag "T"); the rows added after it go below it,
  // each with the Tag "R" followed by `table_index`.
  void AddTable(std::string_view text, int table_index);
  // Adds a row node below the last table node, unticked. There must be one.
  void AddRow(std::string_view text);

  bool empty() const { return tables_.empty(); }
  size_t TableCount() const { return tables_.size(); }
  size_t RowCount(size_t table) const;
  // True when `id` names a node of this tree.
  bool Contains(NodeId id) const;

  // What a node shows. `id` must name a node of this tree.
  std::string_view Text(NodeId id) const;
  const std::string& Tag(NodeId id) const;
  bool Checked(NodeId id) const;
  void SetChecked(NodeId id, bool checked);
  // Ticks or unticks every row node of a table.
  void SetRowsChecked(size_t table, bool checked);

  // The node `id` with its place in Nodes().
  TreeNode Node(NodeId id) const;
  // Every node in the tree's order. For small trees: tests, fuzzing.
  std::vector<TreeNode> Nodes() const;

 private:
  struct Table {
    std::string text;
    std::string row_tag;
    bool checked = false;
    size_t first_row = 0;  // where its rows start in row_ends_ and row_checked_
  };
  size_t RowAt(NodeId id) const { return tables_[id.table].first_row + id.row; }
  // Where the table node stands in Nodes().
  int Place(size_t table) const;

  static const std::string kTableTag;
  std::vector<Table> tables_;
  std::string texts_;             // the rows' texts, one after another
  std::vector<size_t> row_ends_;  // where each row's text ends in texts_
  std::vector<uint8_t> row_checked_;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_CORE_TRANSACTION_TREE_H_
