// The transaction tree as the main window's tree view shows it: the table
// nodes at the top, their row nodes below, each with a check box. It reads the
// engine's compact TransactionTree, so a million rows cost no object each.
#ifndef PELLMARK_EXPORTER_TRANSACTION_TREE_MODEL_H_
#define PELLMARK_EXPORTER_TRANSACTION_TREE_MODEL_H_

#include <QAbstractItemModel>

#include "exporter/core/transaction_tree.h"

namespace pellmark {

class TransactionTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // The node's Tag ("T", or "R" and the table index).
  static constexpr int kTagRole = Qt::UserRole;

  explicit TransactionTreeModel(QObject* parent = nullptr);

  // Shows `tree` in place of every node shown so far.
  void SetTree(TransactionTree tree);
  // The nodes with their ticks. Whoever changes ticks here other than through
  // setData tells the views with RowTicksChanged.
  TransactionTree& Tree() { return tree_; }
  const TransactionTree& Tree() const { return tree_; }
  // Tells the views, once for all of them, that the ticks of a table's row
  // nodes may have changed.
  void RowTicksChanged(size_t table);

  // The node an index stands for; false for an index of no node.
  bool Node(const QModelIndex& index, NodeId* id) const;
  QModelIndex Index(NodeId id) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // A tick or untick of one node; nodeChecked tells of a change.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // The node at `index` was ticked or unticked through setData.
  void nodeChecked(const QModelIndex& index);

 private:
  TransactionTree tree_;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_TRANSACTION_TREE_MODEL_H_
