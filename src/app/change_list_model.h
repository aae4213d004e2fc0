#pragma once
// The rows of the change list in a compact store: the paths in one buffer
// (the list shows the file name, its tooltip the whole path), owner, date and
// time texts interned, the size already in K. New rows are stored at once and
// shown to the view in batches, so that a flood of changes costs one insert
// notification per batch, not per row.
#include <QAbstractTableModel>
#include <QIcon>
#include <QTimer>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/file_change.h"

namespace qw::app {

class ChangeListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column : int {
    kOperation = 0,
    kDate,
    kTime,
    kFileName,
    kOwner,
    kFileSize,
    kColumnCount
  };

  explicit ChangeListModel(QObject* parent = nullptr);

  // Appends a row after the last one; the view hears of it with the next
  // batch (at most `kPublishDelayMs` later, or at Publish()).
  void Append(const engine::CFileChange& change);
  // Deletes every row.
  void Clear();
  // Tells the view about every stored row now.
  void Publish();

  // Every stored row, published or not.
  size_t StoredRows() const { return m_rows.size(); }
  // The text of one cell of a stored row, as shown.
  std::string Text(size_t row, int column) const;
  // The full path of a stored row's change (the FileName cell's tooltip).
  std::string FullPath(size_t row) const;
  // The image of a row's operation (-1: none).
  int Image(size_t row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role) const override;

  static constexpr int kPublishDelayMs = 40;

 private:
  struct Row {
    uint64_t pathOffset;
    uint32_t pathLength;
    uint32_t nameStart;  // where the file name begins in the path
    uint32_t sizeK;
    uint32_t owner;
    uint32_t date;
    uint32_t time;
    engine::ChangeType type;
  };

  class TextTable {
   public:
    uint32_t Intern(const std::string& text);
    const std::string& At(uint32_t id) const { return m_texts[id]; }
    void Clear();

   private:
    std::unordered_map<std::string, uint32_t> m_ids;
    std::vector<std::string> m_texts;
  };

  std::string_view Path(const Row& row) const {
    return std::string_view(m_paths).substr(row.pathOffset, row.pathLength);
  }
  std::string_view Name(const Row& row) const {
    return Path(row).substr(row.nameStart);
  }

  std::vector<Row> m_rows;
  std::string m_paths;
  TextTable m_texts;
  int m_published = 0;
  QTimer m_publishTimer;
};

}  // namespace qw::app
