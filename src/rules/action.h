#pragma once
// The three kinds of action a rule can run: an email notification, a beep
// and a command line.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/message_log.h"
#include "platform/cancellation.h"

namespace qw::rules {

enum class ActionKind { Email, Beep, Command };

// "Email", "Beep", "Command".
const char* ActionKindWord(ActionKind kind);

class CAction {
 public:
  virtual ~CAction() = default;
  virtual ActionKind Kind() const = 0;
  // Runs the action for the change the rule evaluation has just prepared.
  // Failures are logged; true for success. When `cancel` (may be null) is
  // set before the action ends, a command is ended and a mail abandoned:
  // the action answers false and logs its deadline text
  // (rules/deadline_texts.h) once; one started when `cancel` is set already
  // does nothing else. A beep is too short to be cut and ignores it.
  virtual bool Execute(engine::CMessageLog& log,
                       const platform::Cancellation* cancel) = 0;
  // Runs the action with test content.
  virtual bool Verify(engine::CMessageLog& log) = 0;

  std::string Name;
};

class CEmailAction : public CAction {
 public:
  CEmailAction() = default;
  CEmailAction(std::string name, std::string serverName, int32_t port,
               std::string accountName, std::string accountPassword,
               std::string sourceEmailAddr, std::string targetEmailAddr);
  ActionKind Kind() const override { return ActionKind::Email; }
  bool Execute(engine::CMessageLog& log,
               const platform::Cancellation* cancel) override;
  bool Verify(engine::CMessageLog& log) override;

  std::string ServerName;
  int32_t Port = 0;
  std::string AccountName;
  std::string AccountPassword;
  std::string SourceEmailAddr;
  std::string TargetEmailAddr;
  std::string Subject;  // set by the rule evaluation, never stored
  std::string Body;     // set by the rule evaluation, never stored
};

class CBeepAction : public CAction {
 public:
  CBeepAction() = default;
  explicit CBeepAction(std::string name) { Name = std::move(name); }
  ActionKind Kind() const override { return ActionKind::Beep; }
  bool Execute(engine::CMessageLog& log,
               const platform::Cancellation* cancel) override;
  bool Verify(engine::CMessageLog& log) override;
};

class CCommandAction : public CAction {
 public:
  CCommandAction() = default;
  // As the editor makes it: FilePath is "TestCmd.tmp".
  CCommandAction(std::string name, std::string command, std::string user,
                 std::string password);
  ActionKind Kind() const override { return ActionKind::Command; }
  bool Execute(engine::CMessageLog& log,
               const platform::Cancellation* cancel) override;
  bool Verify(engine::CMessageLog& log) override;

  std::string Command;   // may hold the placeholder "${FILEPATH}"
  std::string User;      // empty: run as the current user
  std::string Password;  // used only with a User
  std::string FilePath;  // set by the rule evaluation, never stored
};

// The action list, owned by the window side; rules point into it.
using ActionList = std::vector<std::unique_ptr<CAction>>;

}  // namespace qw::rules
