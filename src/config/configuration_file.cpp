/*
 * Turns the configuration target into one XML document and back. Saving builds the whole text in
 * memory with XmlWriter, protecting passwords on the way, and only then hands it to the file
 * replacement, so a failure part way touches no file. Loading empties the rule and action lists
 * and parses the document with tinyxml2. It then reads the root's values, the actions, the rules
 * (which find their action by name, so actions come first) and the advanced settings. Last, it
 * rebuilds the watcher's folder table from the folder text.
 */
#include "config/configuration_file.h"

#include <tinyxml2.h>

#include "config/watch_dirs.h"
#include "config/xml_reading.h"
#include "config/xml_writer.h"
#include "platform/file_replace.h"

namespace qw::config {

namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// Only 1 is written as TRUE, and only TRUE reads back as 1, so a stored 2 comes back as 0 after a
// save and load.
const char* Flag(int32_t value) { return value == 1 ? "TRUE" : "FALSE"; }

void ValueElement(XmlWriter& out, const char* name, const std::string& value) {
  out.Open(name);
  out.Attribute("Value", value);
  out.Close();
}

// The number is widened to 64 bits, the form the writer's number attribute takes.
void ValueElement(XmlWriter& out, const char* name, int32_t value) {
  out.Open(name);
  out.Attribute("Value", int64_t{value});
  out.Close();
}

// The stored form of a password: an empty one stays empty (nothing to
// hide, and no key is needed), one still sealed (its key could not be used
// when it was loaded) is written as it is, any other is protected.
bool StoredPassword(ConfigurationTarget& target, const std::string& password,
                    std::string& stored, std::string& error) {
  if (password.empty() || platform::DataProtection::IsProtected(password)) {
    stored = password;
    return true;
  }
  return target.protection.Protect(password, stored, error);
}

bool WriteAction(XmlWriter& out, const rules::CAction& action,
                 ConfigurationTarget& target, std::string& error) {
  // When a password cannot be protected, this element is left open, but ConfigurationText then
  // gives up the whole writer, so the unbalanced text is never used.
  out.Open("Action");
  out.Attribute("Name", action.Name);
  std::string password;
  switch (action.Kind()) {
    case rules::ActionKind::Email: {
      const auto& email = static_cast<const rules::CEmailAction&>(action);
      if (!StoredPassword(target, email.AccountPassword, password, error))
        return false;
      out.Attribute("Type", std::string("Email"));
      out.Attribute("ServerName", email.ServerName);
      out.Attribute("Port", int64_t{email.Port});
      out.Attribute("AccountName", email.AccountName);
      out.Attribute("AccountPassword", password);
      out.Attribute("SourceEmailAddr", email.SourceEmailAddr);
      out.Attribute("TargetEmailAddr", email.TargetEmailAddr);
      break;
    }
    case rules::ActionKind::Beep:
      out.Attribute("Type", std::string("Beep"));
      break;
    case rules::ActionKind::Command: {
      const auto& command = static_cast<const rules::CCommandAction&>(action);
      if (!StoredPassword(target, command.Password, password, error))
        return false;
      out.Attribute("Type", std::string("Command"));
      out.Attribute("Command", command.Command);
      out.Attribute("User", command.User);
      out.Attribute("Password", password);
      break;
    }
    // Another kind gets a log line and an element with only its name, and saving goes on.
    default:
      target.log.LogError("Unkown action type!");
  }
  out.Close();
  return true;
}

// A number attribute of a list entry; missing gives 0.
int32_t NumberOf(const XMLElement* element, const char* attribute) {
  return ReadDecimal(element->Attribute(attribute));
}

// Opens a stored password. One that cannot be opened is kept sealed, and
// the first reason of a load is kept in `unreadable` for its one message.
std::string PasswordOf(const XMLElement* element, const char* attribute,
                       ConfigurationTarget& target, std::string& unreadable) {
  // Unprotect is tried on whatever is stored. When it fails, the stored text itself becomes the
  // in-memory password, still sealed.
  std::string stored = TextOf(element, attribute);
  std::string plain, error;
  if (target.protection.Unprotect(stored, plain, error)) return plain;
  // Only the first failure is kept, and an empty error becomes "unknown", so the message logged at
  // the end of the load names one reason.
  if (unreadable.empty()) unreadable = error.empty() ? "unknown" : error;
  return stored;
}

// With text X and reason Y this gives "X (Y)!".
std::string Message(const char* text, const std::string& reason) {
  return std::string(text) + " (" + reason + ")!";
}

void ReadActions(const XMLElement* actions, ConfigurationTarget& target,
                 std::string& unreadable) {
  if (!actions) return;
  for (const XMLElement* e = actions->FirstChildElement("Action"); e;
       e = e->NextSiblingElement("Action")) {
    // A missing Type compares as empty text and falls into the last branch, which logs the entry
    // and skips it.
    const char* type = e->Attribute("Type");
    std::string kind = type ? type : "";
    std::unique_ptr<rules::CAction> action;
    if (kind == "Email") {
      auto email = std::make_unique<rules::CEmailAction>();
      email->ServerName = TextOf(e, "ServerName");
      email->Port = NumberOf(e, "Port");
      email->AccountName = TextOf(e, "AccountName");
      email->AccountPassword =
          PasswordOf(e, "AccountPassword", target, unreadable);
      email->SourceEmailAddr = TextOf(e, "SourceEmailAddr");
      email->TargetEmailAddr = TextOf(e, "TargetEmailAddr");
      action = std::move(email);
    } else if (kind == "Beep") {
      action = std::make_unique<rules::CBeepAction>();
    } else if (kind == "Command") {
      auto command = std::make_unique<rules::CCommandAction>();
      command->Command = TextOf(e, "Command");
      command->User = TextOf(e, "User");
      command->Password = PasswordOf(e, "Password", target, unreadable);
      action = std::move(command);
    } else {
      target.log.LogError("Unkown action type!");
      continue;
    }
    // The name is set after the kind-specific fields and is the same attribute for every kind.
    action->Name = TextOf(e, "Name");
    target.actions.push_back(std::move(action));
  }
}

void ReadRules(const XMLElement* rules, ConfigurationTarget& target) {
  if (!rules) return;
  for (const XMLElement* e = rules->FirstChildElement("Rule"); e;
       e = e->NextSiblingElement("Rule")) {
    rules::CRule rule;
    rule.Name = TextOf(e, "Name");
    rule.Object = NumberOf(e, "Object");
    rule.Operator = NumberOf(e, "Operator");
    rule.Value = TextOf(e, "Value");
    std::string actionName = TextOf(e, "Action");
    // The first action with a matching name wins, so every rule naming a duplicated action binds
    // to the earlier one. The pointer lasts only while the action list is not cleared, which is
    // why loading clears the rules first.
    for (const auto& action : target.actions) {
      if (action->Name == actionName) {
        rule.Action = action.get();
        break;
      }
    }
    // A rule whose action is not found is still kept with no action; saving then writes it back
    // with an empty Action attribute.
    if (!rule.Action) target.log.LogError("Unkown action!");
    target.rules.push_back(std::move(rule));
  }
}

// A flag: exactly "TRUE" is on, any other value off; no value keeps it.
template <class T>
void ReadFlag(const XMLNode* parent, const char* name, T& flag) {
  // As a template, one reader serves flags of any integer type in the settings.
  if (const char* value = ValueOf(parent, name))
    flag = std::string_view(value) == "TRUE" ? 1 : 0;
}

// A number; no value keeps it.
template <class T>
void ReadNumber(const XMLNode* parent, const char* name, T& number) {
  if (const char* value = ValueOf(parent, name)) number = ReadDecimal(value);
}

// A text: an element without a value gives empty; no element keeps it.
void ReadText(const XMLNode* parent, const char* name, std::string& text) {
  if (const XMLElement* element = Child(parent, name))
    text = TextOf(element, "Value");
}

void ReadAdvanced(const XMLElement* advanced, AdvancedSettings& settings,
                  ConfigurationTarget& target, std::string& unreadable) {
  if (!advanced) return;
  ReadFlag(advanced, "RemoveDupFSChanges", settings.RemoveDupFSChanges);
  ReadFlag(advanced, "AuotCheckForUpdates", settings.AuotCheckForUpdates);
  ReadFlag(advanced, "ShowMainToolbar", settings.ShowMainToolbar);
  ReadFlag(advanced, "StartMinimized", settings.StartMinimized);
  ReadText(advanced, "ProxyServer", settings.ProxyServer);
  ReadNumber(advanced, "ProxyPort", settings.ProxyPort);
  ReadNumber(advanced, "ProxyType", settings.ProxyType);
  // The proxy account: files written before it was stored keep it as it is.
  ReadText(advanced, "ProxyUserName", settings.ProxyUserName);
  // The password gets no ReadText step: its Value goes through PasswordOf, and a missing element
  // keeps the password already in memory.
  if (const XMLElement* password = Child(advanced, "ProxyPassword"))
    settings.ProxyPassword = PasswordOf(password, "Value", target, unreadable);
  ReadText(advanced, "DefaultReportTitle", settings.DefaultReportTitle);
  ReadNumber(advanced, "KeppNumInMemory", settings.KeppNumInMemory);
  ReadNumber(advanced, "KeepReportFiles", settings.KeepReportFiles);
}

// The watcher's folder table from the text form: every non-empty piece
// between ";" in its normal form, once, in order. The text is written back in
// that form, so that the next save stores what is watched.
void RebuildFolderTable(ConfigurationTarget& target) {
  // The table is cleared first, so no folders from before the load remain.
  target.watcher.ClearFolders();
  const std::vector<std::string> folders =
      SplitWatchDirs(target.settings.WatchDirs);
  for (size_t i = 0; i < folders.size(); ++i) {
    // With 1001 pieces, indexes 0 to 999 are added; index 1000 logs the message once and ends the
    // loop.
    if (i == kMaxWatchedFolders) {
      target.log.LogError(
          "Configuration:Too many folders to watch, only the first " +
          std::to_string(kMaxWatchedFolders) + " are watched!");
      break;
    }
    target.watcher.AddFolder(folders[i]);
  }
  target.settings.WatchDirs = JoinWatchDirs(folders);
}

bool LoadDocument(const tinyxml2::XMLDocument& document,
                  ConfigurationTarget& target) {
  // Only a root element named Document is accepted; any other root counts as unreadable.
  const XMLElement* root = document.FirstChildElement("Document");
  if (!root) {
    target.log.LogError(kConfigurationUnreadable);
    return false;
  }
  Settings& settings = target.settings;
  ReadText(root, "WatchDirs", settings.WatchDirs);
  ReadNumber(root, "MonitorMask", settings.MonitorMask);
  ReadNumber(root, "EventMask", settings.EventMask);
  // Both the actions and the advanced settings open passwords, so one string collects the first
  // failure from either.
  std::string unreadable;
  ReadActions(Child(root, "Actions"), target, unreadable);
  ReadRules(Child(root, "Rules"), target);
  ReadAdvanced(Child(root, "AdvancedSettings"), settings.Advanced, target,
               unreadable);
  // Logged after all reading, so that several sealed passwords give a single line.
  if (!unreadable.empty())
    target.log.LogError(Message(kUnreadablePassword, unreadable));
  // The folder table is rebuilt last, after WatchDirs may have been replaced above.
  RebuildFolderTable(target);
  return true;
}

}  // namespace

// The text is assigned only at the end, so on false the caller's string is left as it was. The
// target is not const because protecting passwords and logging both use it.
bool ConfigurationText(ConfigurationTarget& target, std::string& text) {
  const Settings& settings = target.settings;
  const AdvancedSettings& advanced = settings.Advanced;
  XmlWriter out;
  out.Open("Document");
  ValueElement(out, "WatchDirs", settings.WatchDirs);
  ValueElement(out, "MonitorMask", static_cast<int32_t>(settings.MonitorMask));
  ValueElement(out, "EventMask", static_cast<int32_t>(settings.EventMask));
  std::string error;
  out.Open("Actions");
  for (const auto& action : target.actions) {
    // The first password that cannot be protected stops the whole text, with one log line.
    if (!WriteAction(out, *action, target, error)) {
      target.log.LogError(Message(kPasswordNotProtected, error));
      return false;
    }
  }
  out.Close();
  out.Open("Rules");
  for (const auto& rule : target.rules) {
    out.Open("Rule");
    out.Attribute("Name", rule.Name);
    out.Attribute("Object", int64_t{rule.Object});
    out.Attribute("Operator", int64_t{rule.Operator});
    out.Attribute("Value", rule.Value);
    // A rule with no action is written with an empty action name.
    out.Attribute("Action", rule.Action ? rule.Action->Name : std::string());
    out.Close();
  }
  out.Close();
  out.Open("AdvancedSettings");
  ValueElement(out, "RemoveDupFSChanges", Flag(advanced.RemoveDupFSChanges));
  ValueElement(out, "AuotCheckForUpdates", Flag(advanced.AuotCheckForUpdates));
  ValueElement(out, "ShowMainToolbar", Flag(advanced.ShowMainToolbar));
  ValueElement(out, "StartMinimized", Flag(advanced.StartMinimized));
  ValueElement(out, "ProxyServer", advanced.ProxyServer);
  ValueElement(out, "ProxyPort", advanced.ProxyPort);
  ValueElement(out, "ProxyType", advanced.ProxyType);
  std::string proxyPassword;
  // The proxy password is protected before ProxyUserName is written, so in the file the user name
  // element comes before the password element.
  if (!StoredPassword(target, advanced.ProxyPassword, proxyPassword, error)) {
    target.log.LogError(Message(kPasswordNotProtected, error));
    return false;
  }
  ValueElement(out, "ProxyUserName", advanced.ProxyUserName);
  ValueElement(out, "ProxyPassword", proxyPassword);
  ValueElement(out, "DefaultReportTitle", advanced.DefaultReportTitle);
  ValueElement(out, "KeppNumInMemory",
               static_cast<int32_t>(advanced.KeppNumInMemory));
  ValueElement(out, "KeepReportFiles", advanced.KeepReportFiles);
  out.Close();
  // These two closes end AdvancedSettings and then Document.
  out.Close();
  text.assign(out.Text(), out.Size());
  return true;
}

bool SaveConfiguration(const std::string& path, ConfigurationTarget& target,
                       std::string* reason) {
  std::string text;
  // When the text cannot be made, no file operation happens at all.
  if (!ConfigurationText(target, text)) return false;
  return platform::ReplaceFileContent(path, text.data(), text.size(), true,
                                      reason);
}

bool SaveWorkingConfiguration(ConfigurationTarget& target) {
  const std::string path = DefaultConfigurationPaths().write;
  std::string reason;
  // The folder is prepared first. If either step fails, reason holds the one-line explanation from
  // the step that failed.
  if (PrepareConfigurationFolder(path, reason) &&
      SaveConfiguration(path, target, &reason))
    return true;
  // A password that cannot be protected has been logged already.
  if (!reason.empty())
    target.log.LogError(Message(kConfigurationNotSaved, reason));
  return false;
}

bool LoadConfiguration(const std::string& path, ConfigurationTarget& target) {
  // Both lists go first, so that a file that cannot be read leaves them
  // empty. Rules point into the action list: they go before it.
  target.rules.clear();
  target.actions.clear();
  tinyxml2::XMLDocument document;
  // Only a loaded document is read. A missing or empty file returns false without a log line;
  // every other result logs the unreadable message once.
  switch (LoadXmlFile(path, document, kMaxConfigurationSize)) {
    case XmlFileResult::kLoaded:
      return LoadDocument(document, target);
    case XmlFileResult::kMissing:
    case XmlFileResult::kEmpty:
      return false;  // no configuration yet: the defaults stand
    default:
      target.log.LogError(kConfigurationUnreadable);
      return false;
  }
}

bool LoadConfigurationText(const char* text, size_t size,
                           ConfigurationTarget& target) {
  target.rules.clear();
  target.actions.clear();
  tinyxml2::XMLDocument document;
  // The size is checked before parsing, so an oversized text is refused without any tree being
  // built.
  if (size > kMaxConfigurationSize ||
      document.Parse(text, size) != tinyxml2::XML_SUCCESS) {
    target.log.LogError(kConfigurationUnreadable);
    return false;
  }
  // A parsed text goes through the same LoadDocument as a file, so both ways of loading read the
  // document identically.
  return LoadDocument(document, target);
}

}  // namespace qw::config
