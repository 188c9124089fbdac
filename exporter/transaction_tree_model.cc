/*
 * Adapts the engine's TransactionTree to Qt's item model as a two-level, one-column tree, with
 * table nodes at the root and their row nodes below. Each index carries an internal id (0 for a
 * table node, the table's number plus one for a row node), so Node turns any index back into a
 * NodeId and Index builds the index for one. index, parent, rowCount, data, setData and flags all
 * go through that pair, and both check tree_.Contains. SetTree swaps the whole tree inside a model
 * reset. Ticks made through setData signal themselves, while tick changes made through Tree() need
 * a RowTicksChanged call.
 */
#include "exporter/transaction_tree_model.h"

#include <climits>
#include <utility>

namespace pellmark {
namespace {

// An index's internal id: 0 for a table node, the table's number plus one for
// one of its row nodes.
constexpr quintptr kTableNodeId = 0;

// Qt counts rows in int, so larger sizes are clamped rather than wrapped; 3,000,000,000 rows
// report as INT_MAX.
int Count(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

}  // namespace

TransactionTreeModel::TransactionTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TransactionTreeModel::SetTree(TransactionTree tree) {
  // The reset brackets the swap so that views drop every index of the old tree before tree_
  // changes under them.
  beginResetModel();
  tree_ = std::move(tree);
  endResetModel();
}

void TransactionTreeModel::RowTicksChanged(size_t table) {
  const int rows = Count(tree_.RowCount(table));
  // An empty table has nothing to signal, and index(rows - 1) would ask for row -1.
  if (rows == 0) return;
  const QModelIndex parent = Index({table, NodeId::kTableNode});
  emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {Qt::CheckStateRole});
}

bool TransactionTreeModel::Node(const QModelIndex& index, NodeId* id) const {
  // An invalid index, or one from another model, stands for no node here.
  if (!index.isValid() || index.model() != this) return false;
  // For example, row node 4 of table 2 has tag 3 and row 4, and table node 2 has tag 0 and row 2.
  const quintptr tag = index.internalId();
  *id = tag == kTableNodeId ? NodeId{static_cast<size_t>(index.row()), NodeId::kTableNode}
                            : NodeId{static_cast<size_t>(tag - 1), static_cast<size_t>(index.row())};
  return tree_.Contains(*id);
}

QModelIndex TransactionTreeModel::Index(NodeId id) const {
  if (!tree_.Contains(id)) return {};
  if (id.row == NodeId::kTableNode) return createIndex(static_cast<int>(id.table), 0, kTableNodeId);
  return createIndex(static_cast<int>(id.row), 0, static_cast<quintptr>(id.table + 1));
}

QModelIndex TransactionTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return {};
  NodeId table;
  // At the root, the row number is the table's number.
  if (!parent.isValid()) return Index({static_cast<size_t>(row), NodeId::kTableNode});
  // Only table nodes have children; asking under a row node gives an invalid index.
  if (!Node(parent, &table) || table.row != NodeId::kTableNode) return {};
  return Index({table.table, static_cast<size_t>(row)});
}

QModelIndex TransactionTreeModel::parent(const QModelIndex& child) const {
  NodeId id;
  // Table nodes and unknown indexes sit at the root, which Qt marks with an invalid parent.
  if (!Node(child, &id) || id.row == NodeId::kTableNode) return {};
  return Index({id.table, NodeId::kTableNode});
}

int TransactionTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return Count(tree_.TableCount());
  NodeId id;
  if (!Node(parent, &id) || id.row != NodeId::kTableNode) return 0;
  return Count(tree_.RowCount(id.table));
}

int TransactionTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TransactionTreeModel::data(const QModelIndex& index, int role) const {
  NodeId id;
  if (!Node(index, &id)) return {};
  switch (role) {
    case Qt::DisplayRole: {
      const std::string_view text = tree_.Text(id);
      // The explicit length means the string_view need not end in a null byte.
      return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::CheckStateRole:
      return static_cast<int>(tree_.Checked(id) ? Qt::Checked : Qt::Unchecked);
    case kTagRole:
      return QString::fromLocal8Bit(tree_.Tag(id));
    default:
      return {};
  }
}

bool TransactionTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  NodeId id;
  if (role != Qt::CheckStateRole || !Node(index, &id)) return false;
  // Any state other than Qt::Checked, including Qt::PartiallyChecked, counts as an untick.
  const bool checked = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
  // When the node already has that state, the call still succeeds but emits nothing, so
  // nodeChecked fires only on a real change.
  if (checked == tree_.Checked(id)) return true;
  tree_.SetChecked(id, checked);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  emit nodeChecked(index);
  return true;
}

Qt::ItemFlags TransactionTreeModel::flags(const QModelIndex& index) const {
  NodeId id;
  // An index of no node gets no flags; every real node is enabled, selectable and has a check box.
  if (!Node(index, &id)) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

}  // namespace pellmark
