#pragma once
// The statistics tree: one root naming the categorisation and one node per
// group with the group's count. A double click on a node narrows the change
// list to that group; on the root it shows every change again.
#include <QTreeWidget>
#include <string>
#include <unordered_map>

#include "app/category.h"
#include "app/extension_icons.h"
#include "engine/change_statistics.h"
#include "engine/file_change_pool.h"
#include "engine/message_log.h"

namespace qw::app {

// "Categorize By Extension", ... for the four categories; empty for any
// other value.
const char* CategoryText(Category category);

class CLeftView : public QTreeWidget {
  Q_OBJECT
 public:
  CLeftView(engine::CFileChangePool& pool,
            engine::CChangeStatistics& statistics, engine::CMessageLog& log,
            QWidget* parent = nullptr);

  // Rebuilds the tree for a category from the changes of the pool that
  // pass the list filter. True. A value outside the four categories leaves
  // the tree without a root and logs every change of the replay.
  bool SwitchCategory(Category category);
  // Brings the node of one change up to date. True.
  bool CountChange(const engine::CFileChange& change);
  Category CurrentCategory() const { return m_category; }

  // What a double click on the item does: sets or clears the list filter
  // and asks for a list refill.
  void ApplyFilterOf(QTreeWidgetItem* item);

  // Labels of the root's children, in order (for checks and reports).
  QStringList NodeLabels() const;

 signals:
  // The list filter changed: the change list must be filled again.
  void refillRequested();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // What a change is grouped under in the current category.
  struct NodeKeys {
    std::string node;           // tells the groups apart
    std::string label;          // the group's text (and its count table key)
    std::string filter;         // the list filter value of the group
    engine::ChangeType type{};  // the change type (its image)
    int band = 0;               // the size band
  };
  NodeKeys KeysOf(const engine::CFileChange& change) const;
  // The count of the group in its table; false when it has none.
  bool FindCount(const NodeKeys& keys, int64_t& count) const;
  static QString Label(const NodeKeys& keys, int64_t count);
  // A detached node of the group with its label, image and filter value.
  QTreeWidgetItem* MakeNode(const NodeKeys& keys, int64_t count);

  engine::CFileChangePool& m_pool;
  engine::CChangeStatistics& m_statistics;
  engine::CMessageLog& m_log;
  Category m_category = Category::kByChangeType;
  // The node of each key under the current category.
  std::unordered_map<std::string, QTreeWidgetItem*> m_nodes;
  ExtensionIcons m_extensionIcons;
};

}  // namespace qw::app
