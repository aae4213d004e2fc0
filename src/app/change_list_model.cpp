/*
 * Keeps change rows compactly and feeds them to a Qt view in batches. Append packs each change
 * into a Row that holds offsets into one path buffer, interned owner, date and time ids, and the
 * size in K, then arms a single-shot timer; Publish announces every row stored since the last
 * batch. rowCount and data see only published rows, while Text, FullPath and Image read any stored
 * row.
 */
#include "app/change_list_model.h"

#include "app/change_texts.h"
#include "app/images.h"
#include "app/qt_text.h"

namespace qw::app {

namespace {

// Indexed by Column, so the order must match the enum from kOperation to kFileSize.
const char* const kHeadings[ChangeListModel::kColumnCount] = {
    "Operation", "Date", "Time", "FileName", "Owner", "File Size(K)"};

}  // namespace

uint32_t ChangeListModel::TextTable::Intern(const std::string& text) {
  // The id offered is the next vector position and is kept only when the text is new, so ids stay
  // equal to positions in m_texts; interning "root", "alice", "root" gives 0, 1, 0.
  auto [it, added] =
      m_ids.try_emplace(text, static_cast<uint32_t>(m_texts.size()));
  if (added) m_texts.push_back(text);
  return it->second;
}

void ChangeListModel::TextTable::Clear() {
  m_ids.clear();
  m_texts.clear();
}

ChangeListModel::ChangeListModel(QObject* parent)
    : QAbstractTableModel(parent) {
  // Append arms this timer for the first unpublished row, and it fires once per batch.
  m_publishTimer.setSingleShot(true);
  m_publishTimer.setInterval(kPublishDelayMs);
  connect(&m_publishTimer, &QTimer::timeout, this, &ChangeListModel::Publish);
}

void ChangeListModel::Append(const engine::CFileChange& change) {
  std::string_view name = FileNamePart(change.path);
  Row row;
  // The offset is the buffer length before this path is appended; for "/home/a/x.txt" (13 bytes,
  // name "x.txt") nameStart is 13 - 5 = 8.
  row.pathOffset = m_paths.size();
  row.pathLength = static_cast<uint32_t>(change.path.size());
  row.nameStart = static_cast<uint32_t>(change.path.size() - name.size());
  row.sizeK = SizeInK(change.size);
  row.owner = m_texts.Intern(change.owner);
  row.date = m_texts.Intern(change.date);
  row.time = m_texts.Intern(change.time);
  row.type = change.type;
  m_paths.append(change.path);
  m_rows.push_back(row);
  // The timer is not restarted while it runs, so a steady stream is still published at most
  // kPublishDelayMs after the first row of the batch.
  if (!m_publishTimer.isActive()) m_publishTimer.start();
}

void ChangeListModel::Clear() {
  m_publishTimer.stop();
  beginResetModel();
  m_rows.clear();
  // shrink_to_fit gives back the memory of a large run, not only the rows.
  m_rows.shrink_to_fit();
  m_paths.clear();
  m_paths.shrink_to_fit();
  m_texts.Clear();
  m_published = 0;
  endResetModel();
}

void ChangeListModel::Publish() {
  m_publishTimer.stop();
  int stored = static_cast<int>(m_rows.size());
  // When nothing new is stored, the view gets no notification; with 10 published and 25 stored,
  // rows 10 to 24 are announced, and m_published moves before endInsertRows so the view then
  // counts 25.
  if (stored <= m_published) return;
  beginInsertRows(QModelIndex(), m_published, stored - 1);
  m_published = stored;
  endInsertRows();
}

std::string ChangeListModel::Text(size_t index, int column) const {
  if (index >= m_rows.size()) return {};
  const Row& row = m_rows[index];
  switch (column) {
    case kOperation:
      return std::string(OperationText(row.type));
    case kDate:
      return m_texts.At(row.date);
    case kTime:
      return m_texts.At(row.time);
    case kFileName:
      return std::string(Name(row));
    case kOwner:
      return m_texts.At(row.owner);
    case kFileSize:
      return std::to_string(row.sizeK);
    default:
      return {};
  }
}

std::string ChangeListModel::FullPath(size_t index) const {
  return index < m_rows.size() ? std::string(Path(m_rows[index]))
                               : std::string();
}

int ChangeListModel::Image(size_t index) const {
  return index < m_rows.size() ? OperationImage(m_rows[index].type) : -1;
}

int ChangeListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_published;
}

int ChangeListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ChangeListModel::data(const QModelIndex& index, int role) const {
  // Rows past m_published are hidden from the view, and m_published is only ever 0 or
  // m_rows.size(), so the row index needs no further check.
  if (!index.isValid() || index.row() >= m_published) return {};
  size_t row = static_cast<size_t>(index.row());
  if (role == Qt::DisplayRole) {
    const Row& r = m_rows[row];
    switch (index.column()) {
      case kDate:
        return ToQString(m_texts.At(r.date));
      case kTime:
        return ToQString(m_texts.At(r.time));
      case kFileName:
        return ToQString(Name(r));
      case kOwner:
        return ToQString(m_texts.At(r.owner));
      case kFileSize:
        return QString::number(r.sizeK);
      default:
        return ToQString(OperationText(r.type));
    }
  }
  if (role == Qt::ToolTipRole && index.column() == kFileName)
    return ToQString(Path(m_rows[row]));
  if (role == Qt::DecorationRole && index.column() == kOperation) {
    int image = Image(row);
    if (image >= 0) return Images::Icon(image);
  }
  return {};
}

QVariant ChangeListModel::headerData(int section, Qt::Orientation orientation,
                                     int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole &&
      section >= 0 && section < kColumnCount)
    return QString::fromLatin1(kHeadings[section]);
  return {};
}

}  // namespace qw::app
