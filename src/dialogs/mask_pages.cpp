/*
 * Pages of check boxes, one per mask bit. A MaskPage copies its table, then creates one box per
 * entry in table order, so index i of the table matches index i of the boxes. OnInitDialog sets
 * the boxes from Mask, and OnKillActive rebuilds Mask from the boxes.
 */
#include "dialogs/mask_pages.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "dialogs/control_ids.h"
#include "dialogs/control_lookup.h"

namespace qw::dialogs {

namespace {

const std::vector<MaskBox>& MonitorBoxes() {
  namespace id = ids::monitor_page;
  // Bits 0x1 to 0x8, one per box, in the same order as shown.
  static const std::vector<MaskBox> boxes = {
      {id::kCreated, "created", "Monitor &Created Files And Directories", 0x1},
      {id::kModified, "modified", "Monitor &Modified Files And Directories",
       0x2},
      {id::kRenamed, "renamed", "Monitor &Renamed Files And Directories", 0x4},
      {id::kRemoved, "removed", "Monitor Remo&ved Files And Directories", 0x8},
  };
  return boxes;
}

// Top to bottom, as the page shows them.
const std::vector<MaskBox>& EventBoxes() {
  namespace id = ids::events_page;
  // Display order is not bit order: Size is 0x8 but Attributes, further down, is 0x4. Bit 0x80 and
  // anything above 0x100 have no box.
  static const std::vector<MaskBox> boxes = {
      {id::kFileName, "fileName", "Monitor File &Name Changes", 0x1},
      {id::kSize, "size", "Monitor File &Size Changes", 0x8},
      {id::kLastWrite, "lastWrite", "Monitor File &Modifications", 0x10},
      {id::kLastAccess, "lastAccess", "Monitor File &Access Time Changes",
       0x20},
      {id::kCreation, "creation", "Monitor File &Creation Time Changes", 0x40},
      {id::kSecurity, "security", "Monitor File S&ecurity Changes", 0x100},
      {id::kAttributes, "attributes", "Monitor File A&ttribute Changes", 0x4},
      {id::kDirName, "dirName", "Monitor &Directory Name Changes", 0x2},
  };
  return boxes;
}

}  // namespace

// The table is copied, so the vectors returned by MonitorBoxes and EventBoxes are only read here.
MaskPage::MaskPage(const std::vector<MaskBox>& boxes, QWidget* parent)
    : OptionsPage(parent), m_table(boxes) {
  auto* layout = new QVBoxLayout(this);
  for (const MaskBox& box : m_table) {
    auto* check =
        WithControlId(new QCheckBox(QString::fromLatin1(box.caption), this),
                      box.id, box.name);
    m_boxes.append(check);
    layout->addWidget(check);
  }
  layout->addStretch(1);
}

void MaskPage::OnInitDialog() {
  // Example on the Events page: Mask 0x19 checks File Name (0x1), Size (0x8) and Modifications
  // (0x10).
  for (size_t i = 0; i < m_table.size(); ++i)
    m_boxes[i]->setChecked((Mask & m_table[i].bit) != 0);
}

void MaskPage::OnKillActive() {
  // Starting from zero, instead of from the old Mask, is what drops bits without a box; 0x80 on
  // the Events page is lost.
  uint32_t mask = 0;
  for (size_t i = 0; i < m_table.size(); ++i)
    if (m_boxes[i]->isChecked()) mask |= m_table[i].bit;
  Mask = mask;
}

CMonitorPage::CMonitorPage(QWidget* parent)
    : MaskPage(MonitorBoxes(), parent) {}

CEventsPage::CEventsPage(QWidget* parent) : MaskPage(EventBoxes(), parent) {}

}  // namespace qw::dialogs
