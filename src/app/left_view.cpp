#include "app/left_view.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "app/change_texts.h"
#include "app/commands.h"
#include "app/images.h"

namespace qw::app {

namespace {

// The filter value a node stands for, kept with the node.
constexpr int kFilterValueRole = Qt::UserRole + 1;

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int RootImage(int category) {
  switch (category) {
    case kByExtension:
      return kImageExtension;
    case kByChangeType:
      return kImageChangeType;
    case kByFileSize:
      return kImageFileSize;
    default:
      return kImageUser;
  }
}

}  // namespace

const char* CategoryText(int category) {
  switch (category) {
    case kByExtension:
      return "Categorize By Extension";
    case kByChangeType:
      return "Categorize By Change Type";
    case kByFileSize:
      return "Categorize By File Size";
    case kByUserName:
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

bool CLeftView::SwitchCategory(int category) {
  clear();
  m_nodes.clear();
  if (category >= kByExtension && category <= kByUserName) {
    auto* root = new QTreeWidgetItem(this);
    root->setText(0, QString::fromLatin1(CategoryText(category)));
    root->setIcon(0, Images::Icon(RootImage(category)));
  }
  m_category = category;
  m_pool.SetReadCursor(0);
  engine::CFileChange change;
  while (m_pool.ReadNext(change, true)) CountChange(change);
  return true;
}

bool CLeftView::CountChange(const engine::CFileChange& change) {
  QTreeWidgetItem* root = topLevelItem(0);
  std::string key;      // the group's text
  std::string nodeKey;  // what tells the groups apart
  std::string filter;   // the filter value of the group
  int64_t count = 0;
  bool known = false;
  switch (m_category) {
    case kByExtension:
      filter = change.ExtensionNoDot();
      key = filter.empty() ? std::string(engine::kNoExtension) : filter;
      known = m_statistics.FindExtension(key, count);
      nodeKey = key;
      break;
    case kByChangeType:
      key = OperationText(change.type);
      known = m_statistics.FindChangeType(change.type, count);
      nodeKey = filter = std::to_string(change.type);
      break;
    case kByFileSize: {
      int band = change.SizeBand();
      key = SizeBandText(band);
      known = m_statistics.FindSizeBand(band, count);
      nodeKey = filter = std::to_string(band);
      break;
    }
    case kByUserName:
      key = nodeKey = filter = change.owner;
      known = m_statistics.FindOwner(key, count);
      break;
    default:
      m_log.LogError("Unkown display mode!");
      if (root) root->setExpanded(true);
      return true;
  }
  if (!known) {
    m_log.LogError("Statistics entry doesn't exists!");
    if (root) root->setExpanded(true);
    return true;
  }
  if (!root) return true;
  QString label = FromBytes(key) + QLatin1Char('(') + QString::number(count) +
                  QLatin1Char(')');
  auto found = m_nodes.find(nodeKey);
  if (found != m_nodes.end()) {
    if (found->second->text(0) != label) found->second->setText(0, label);
  } else {
    auto* node = new QTreeWidgetItem(root);
    node->setText(0, label);
    node->setData(
        0, kFilterValueRole,
        QByteArray(filter.data(), static_cast<qsizetype>(filter.size())));
    switch (m_category) {
      case kByExtension:
        node->setIcon(0, m_extensionIcons.For(key));
        break;
      case kByChangeType:
        node->setIcon(0, Images::Icon(OperationImage(change.type)));
        break;
      case kByFileSize:
        node->setIcon(0, Images::Icon(kImageFileSize));
        break;
      default:
        node->setIcon(0, Images::Icon(kImageUser));
    }
    m_nodes.emplace(nodeKey, node);
  }
  if (!root->isExpanded()) root->setExpanded(true);
  return true;
}

void CLeftView::ApplyFilterOf(QTreeWidgetItem* item) {
  QVariant value = item ? item->data(0, kFilterValueRole) : QVariant();
  if (!value.isValid()) {
    m_pool.ResetFilter();
  } else {
    QByteArray bytes = value.toByteArray();
    m_pool.SetFilter(m_category, std::string(bytes.constData(), bytes.size()));
  }
  emit refillRequested();
}

void CLeftView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
    ApplyFilterOf(item);
  QTreeWidget::mouseDoubleClickEvent(event);
}

QStringList CLeftView::NodeLabels() const {
  QStringList labels;
  if (QTreeWidgetItem* root = topLevelItem(0))
    for (int i = 0; i < root->childCount(); ++i)
      labels << root->child(i)->text(0);
  return labels;
}

}  // namespace qw::app
