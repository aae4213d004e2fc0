/*
 * Shows a tree whose single root stands for a category and whose children group the stored changes
 * by extension, change type, size band or owner. Each child is labelled with its count from the
 * statistics. SwitchCategory rebuilds the whole tree by replaying the pool from its start;
 * CountChange then updates or adds one child per change, finding children through m_nodes by their
 * node key. Double-clicking an item sets the pool's filter from the value kept with it, or resets
 * the filter for an item without one, and emits refillRequested.
 */
#include "app/left_view.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "app/change_texts.h"
#include "app/commands.h"
#include "app/images.h"
#include "app/qt_text.h"

namespace qw::app {

namespace {

// The filter value a node stands for, kept with the node.
constexpr int kFilterValueRole = Qt::UserRole + 1;

// The list filter that a category's entries set.
engine::FilterKind FilterKindOf(Category category) {
  switch (category) {
    case Category::kByExtension:
      return engine::FilterKind::kExtension;
    case Category::kByChangeType:
      return engine::FilterKind::kChangeType;
    case Category::kByFileSize:
      return engine::FilterKind::kSizeBand;
    case Category::kByUserName:
      return engine::FilterKind::kOwner;
    default:
      return engine::FilterKind::kNone;
  }
}

// The user image serves the owner category and any value outside the four.
int RootImage(Category category) {
  switch (category) {
    case Category::kByExtension:
      return kImageExtension;
    case Category::kByChangeType:
      return kImageChangeType;
    case Category::kByFileSize:
      return kImageFileSize;
    default:
      return kImageUser;
  }
}

// An extension node: its icon is the file type's, looked up on first use.
class ExtensionNode : public QTreeWidgetItem {
 public:
  // Keeps a reference to the view's icon cache, which must outlive the node.
  ExtensionNode(ExtensionIcons& icons, std::string key)
      : m_icons(icons), m_key(std::move(key)) {}

  QVariant data(int column, int role) const override {
    if (column == 0 && role == Qt::DecorationRole) {
      // The flag, not a null icon, marks the look-up as done, so a key without an icon is still
      // looked up only once.
      if (!m_looked) {
        m_icon = m_icons.For(m_key);
        m_looked = true;
      }
      return m_icon;
    }
    return QTreeWidgetItem::data(column, role);
  }

 private:
  ExtensionIcons& m_icons;
  std::string m_key;
  mutable QIcon m_icon;
  mutable bool m_looked = false;
};

}  // namespace

// The root's text; an empty text for any value outside the four categories.
const char* CategoryText(Category category) {
  switch (category) {
    case Category::kByExtension:
      return "Categorize By Extension";
    case Category::kByChangeType:
      return "Categorize By Change Type";
    case Category::kByFileSize:
      return "Categorize By File Size";
    case Category::kByUserName:
      return "Categorize By User Name";
    default:
      return "";
  }
}

CLeftView::CLeftView(engine::CFileChangePool& pool,
                     engine::CChangeStatistics& statistics,
                     engine::CMessageLog& log, QWidget* parent)
    : QTreeWidget(parent), m_pool(pool), m_statistics(statistics), m_log(log) {
  setObjectName(QStringLiteral("statisticsTree"));
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setIconSize(QSize(16, 16));
  setExpandsOnDoubleClick(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

bool CLeftView::SwitchCategory(Category category) {
  // clear deletes every item, so the map of node pointers must be emptied with it.
  clear();
  m_nodes.clear();
  m_category = category;
  // Relies on the four categories lying in order between kByExtension and kByUserName. Outside
  // that range there is no root, and CountChange logs an error once per stored change.
  if (category < Category::kByExtension || category > Category::kByUserName) {
    // No root: every change of the replay is logged as of no category.
    m_pool.SetReadCursor(0);
    engine::CFileChange change;
    while (m_pool.ReadNext(change, true)) CountChange(change);
    return true;
  }
  // The whole tree is built apart from the view and handed to it at once:
  // one insertion however many groups there are.
  auto* root = new QTreeWidgetItem();
  root->setText(0, QString::fromLatin1(CategoryText(category)));
  root->setIcon(0, Images::Icon(RootImage(category)));

  // The groups in the order their keys are first met, and how many changes
  // of each were met.
  struct Group {
    NodeKeys keys;
    size_t changes = 0;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> index;
  m_pool.SetReadCursor(0);
  engine::CFileChange change;
  while (m_pool.ReadNext(change, true)) {
    NodeKeys keys = KeysOf(change);
    // try_emplace keeps the first index of a key. Changes with extensions txt, jpg, txt give the
    // groups txt (2 changes) and jpg (1), in that order.
    auto [it, added] = index.try_emplace(keys.node, groups.size());
    if (added) groups.push_back({std::move(keys), 0});
    ++groups[it->second].changes;
  }

  QList<QTreeWidgetItem*> nodes;
  nodes.reserve(static_cast<qsizetype>(groups.size()));
  for (const Group& group : groups) {
    int64_t count = 0;
    // A group without a count gets no node and one log line per change: a group of 3 changes logs
    // 3 lines.
    if (!FindCount(group.keys, count)) {
      // Stored but not counted yet: as many lines as changes, as a replay
      // change by change gives.
      for (size_t i = 0; i < group.changes; ++i)
        m_log.LogError("Statistics entry doesn't exists!");
      continue;
    }
    QTreeWidgetItem* node = MakeNode(group.keys, count);
    m_nodes.emplace(group.keys.node, node);
    nodes << node;
  }
  // All children are added to the root before it enters the view.
  root->addChildren(nodes);
  addTopLevelItem(root);
  root->setExpanded(true);
  return true;
}

CLeftView::NodeKeys CLeftView::KeysOf(const engine::CFileChange& change) const {
  // label is the shown text, node is the key in m_nodes, and filter is the value later given to
  // the pool's filter. An empty extension is shown as engine::kNoExtension, but its filter value
  // stays empty. Change types and size bands use their numbers as node key and filter.
  NodeKeys keys;
  keys.type = change.type;
  switch (m_category) {
    case Category::kByExtension:
      keys.filter = change.ExtensionNoDot();
      keys.label =
          keys.filter.empty() ? std::string(engine::kNoExtension) : keys.filter;
      keys.node = keys.label;
      break;
    case Category::kByChangeType:
      keys.label = OperationText(change.type);
      keys.node = keys.filter = std::to_string(engine::ToInt(change.type));
      break;
    case Category::kByFileSize:
      keys.band = change.SizeBand();
      keys.label = SizeBandText(keys.band);
      keys.node = keys.filter = std::to_string(keys.band);
      break;
    default:
      keys.label = keys.node = keys.filter = change.owner;
      break;
  }
  return keys;
}

// Extensions and owners are counted under their label, so an empty extension is looked up under
// engine::kNoExtension.
bool CLeftView::FindCount(const NodeKeys& keys, int64_t& count) const {
  switch (m_category) {
    case Category::kByExtension:
      return m_statistics.FindExtension(keys.label, count);
    case Category::kByChangeType:
      return m_statistics.FindChangeType(keys.type, count);
    case Category::kByFileSize:
      return m_statistics.FindSizeBand(keys.band, count);
    default:
      return m_statistics.FindOwner(keys.label, count);
  }
}

// For example, the label txt with a count of 12 gives "txt(12)".
QString CLeftView::Label(const NodeKeys& keys, int64_t count) {
  return ToQString(keys.label) + QLatin1Char('(') + QString::number(count) +
         QLatin1Char(')');
}

QTreeWidgetItem* CLeftView::MakeNode(const NodeKeys& keys, int64_t count) {
  QTreeWidgetItem* node;
  if (m_category == Category::kByExtension) {
    // The type's icon is looked up when the node is first painted: only the
    // nodes in sight cost a look-up.
    node = new ExtensionNode(m_extensionIcons, keys.label);
  } else {
    node = new QTreeWidgetItem();
    switch (m_category) {
      case Category::kByChangeType:
        node->setIcon(0, Images::Icon(OperationImage(keys.type)));
        break;
      case Category::kByFileSize:
        node->setIcon(0, Images::Icon(kImageFileSize));
        break;
      default:
        node->setIcon(0, Images::Icon(kImageUser));
    }
  }
  node->setText(0, Label(keys, count));
  // The filter is kept as raw bytes, so an owner or extension that is not valid UTF-8 reaches
  // SetFilter unchanged.
  node->setData(0, kFilterValueRole,
                QByteArray(keys.filter.data(),
                           static_cast<qsizetype>(keys.filter.size())));
  return node;
}

// Always returns true. The count is read from the statistics, not incremented here, so the label
// shows what they hold at the time of the call.
bool CLeftView::CountChange(const engine::CFileChange& change) {
  QTreeWidgetItem* root = topLevelItem(0);
  if (m_category < Category::kByExtension ||
      m_category > Category::kByUserName) {
    m_log.LogError("Unkown display mode!");
    if (root) root->setExpanded(true);
    return true;
  }
  NodeKeys keys = KeysOf(change);
  int64_t count = 0;
  if (!FindCount(keys, count)) {
    m_log.LogError("Statistics entry doesn't exists!");
    if (root) root->setExpanded(true);
    return true;
  }
  // Without a root there is nothing to add a node to.
  if (!root) return true;
  QString label = Label(keys, count);
  auto found = m_nodes.find(keys.node);
  if (found != m_nodes.end()) {
    // The text is set only when it differs, which spares an item update for an unchanged count.
    if (found->second->text(0) != label) found->second->setText(0, label);
  } else {
    QTreeWidgetItem* node = MakeNode(keys, count);
    root->addChild(node);
    m_nodes.emplace(keys.node, node);
  }
  if (!root->isExpanded()) root->setExpanded(true);
  return true;
}

void CLeftView::ApplyFilterOf(QTreeWidgetItem* item) {
  // The root carries no filter value, so double-clicking it clears the filter and every change is
  // shown.
  QVariant value = item ? item->data(0, kFilterValueRole) : QVariant();
  if (!value.isValid()) {
    m_pool.ResetFilter();
  } else {
    QByteArray bytes = value.toByteArray();
    m_pool.SetFilter(FilterKindOf(m_category),
                     std::string(bytes.constData(), bytes.size()));
  }
  emit refillRequested();
}

void CLeftView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
    ApplyFilterOf(item);
  // The base handler still runs, so a double-click also expands or collapses the item.
  QTreeWidget::mouseDoubleClickEvent(event);
}

// The root's children in their current order; an empty list when there is no root.
QStringList CLeftView::NodeLabels() const {
  QStringList labels;
  if (QTreeWidgetItem* root = topLevelItem(0))
    for (int i = 0; i < root->childCount(); ++i)
      labels << root->child(i)->text(0);
  return labels;
}

}  // namespace qw::app
