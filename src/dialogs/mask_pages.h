#pragma once
// The "Monitor" and "Events" pages: one check box per bit of a mask. Bits
// that no box stands for are dropped when the page is left.
#include <QList>
#include <cstdint>
#include <vector>

#include "dialogs/option_sheet.h"

class QCheckBox;

namespace qw::dialogs {

struct MaskBox {
  int id;
  const char* name;     // object name
  const char* caption;  // with "&" before the mnemonic letter
  uint32_t bit;
};

class MaskPage : public OptionsPage {
  Q_OBJECT
 public:
  MaskPage(const std::vector<MaskBox>& boxes, QWidget* parent);

  uint32_t Mask = 0;  // set before the sheet opens, read after it closed

  void OnInitDialog() override;
  void OnKillActive() override;

 private:
  std::vector<MaskBox> m_table;
  QList<QCheckBox*> m_boxes;
};

// The kinds of change recorded (MonitorMask).
class CMonitorPage : public MaskPage {
  Q_OBJECT
 public:
  explicit CMonitorPage(QWidget* parent = nullptr);
};

// The notify filter (EventMask).
class CEventsPage : public MaskPage {
  Q_OBJECT
 public:
  explicit CEventsPage(QWidget* parent = nullptr);
};

}  // namespace qw::dialogs
