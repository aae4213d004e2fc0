/*
 * Logs a local account on through PAM and keeps the PAM transaction open for as long as the object
 * lives. The default settings sit in a global guarded by a mutex. LogOn starts the transaction
 * with a conversation callback that reads the user and password through pointers into the State,
 * authenticates and checks the account, then wipes the password. OpenSession may follow once, and
 * the State's destructor undoes in reverse order whatever was done. Reply texts and PAM's
 * environment list are zeroed before they are freed.
 */
#include "platform/logon.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

namespace qw::platform {

namespace {

std::mutex g_settingsMutex;
PamSettings g_settings;

struct Credentials {
  const std::string* user;
  const std::string* password;
};

// All count slots are walked; calloc left unused ones null, so a partly filled array is freed
// correctly.
void FreeReplies(pam_response* replies, int count) {
  for (int i = 0; i < count; ++i) {
    if (char* text = replies[i].resp) {
      explicit_bzero(text, std::strlen(text));
      std::free(text);
    }
  }
  std::free(replies);
}

// Answers PAM's questions: the password for a hidden prompt, the user name
// for a visible one; messages get no answer.
int Converse(int count, const struct pam_message** messages,
             struct pam_response** answer, void* data) {
  // The count is bounded before calloc, so a bad count never sizes the allocation.
  if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  const auto* credentials = static_cast<const Credentials*>(data);
  auto* replies =
      static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
  if (!replies) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const char* text = nullptr;
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        text = credentials->password->c_str();
        break;
      case PAM_PROMPT_ECHO_ON:
        text = credentials->user->c_str();
        break;
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO:
        // Messages leave their reply null; on success the array passes to PAM, which frees it.
        continue;
      default:
        FreeReplies(replies, count);
        return PAM_CONV_ERR;
    }
    replies[i].resp = strdup(text);
    if (!replies[i].resp) {
      FreeReplies(replies, count);
      return PAM_BUF_ERR;
    }
  }
  *answer = replies;
  return PAM_SUCCESS;
}

}  // namespace

PamSettings CurrentPamSettings() {
  std::lock_guard lock(g_settingsMutex);
  return g_settings;
}

void SetPamSettings(const PamSettings& settings) {
  std::lock_guard lock(g_settingsMutex);
  g_settings = settings;
}

void ResetPamSettings() { SetPamSettings(PamSettings{}); }

struct AccountLogon::State {
  pam_handle_t* handle = nullptr;
  int status = PAM_SUCCESS;  // the last answer of PAM, for pam_end
  bool credentialsEstablished = false;
  bool sessionTried = false;
  bool sessionOpen = false;
  std::string user;
  std::string password;
  // Points into this same State; the State lives on the heap behind a unique_ptr, so the addresses
  // stay put while PAM holds them.
  Credentials credentials{&user, &password};

  // PAM may still ask later (a session module); it gets no password then.
  void ForgetPassword() {
    explicit_bzero(password.data(), password.size());
    password.clear();
  }

  ~State() {
    ForgetPassword();
    if (!handle) return;
    // Undone in reverse order: the close result becomes the status that pam_end receives.
    if (sessionOpen) status = pam_close_session(handle, PAM_SILENT);
    if (credentialsEstablished)
      pam_setcred(handle, PAM_DELETE_CRED | PAM_SILENT);
    pam_end(handle, status);
  }
};

AccountLogon::AccountLogon(std::unique_ptr<State> state)
    : m_state(std::move(state)) {}

AccountLogon::~AccountLogon() = default;

std::unique_ptr<AccountLogon> AccountLogon::LogOn(const std::string& user,
                                                  const std::string& password,
                                                  const PamSettings& settings) {
  // Empty input is refused before PAM is asked at all.
  if (user.empty() || password.empty() || settings.service.empty())
    return nullptr;
  auto state = std::make_unique<State>();
  state->user = user;
  state->password = password;
  // pam_start keeps a copy of the conversation record; its data pointer
  // stays valid as long as the state does.
  struct pam_conv conversation {
    Converse, &state->credentials
  };
  int status = pam_start_confdir(
      settings.service.c_str(), user.c_str(), &conversation,
      settings.confdir.empty() ? nullptr : settings.confdir.c_str(),
      &state->handle);
  if (status == PAM_SUCCESS)
    status =
        pam_authenticate(state->handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (status == PAM_SUCCESS)
    status =
        pam_acct_mgmt(state->handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  // The password is wiped on success and failure alike; the status is kept so pam_end gets it when
  // the State is destroyed on a failed return.
  state->ForgetPassword();
  state->status = status;
  if (status != PAM_SUCCESS) return nullptr;
  return std::unique_ptr<AccountLogon>(new AccountLogon(std::move(state)));
}

bool AccountLogon::OpenSession() {
  State& state = *m_state;
  // A second call returns false without asking PAM again.
  if (state.sessionTried) return false;
  state.sessionTried = true;
  int status = pam_setcred(state.handle, PAM_ESTABLISH_CRED | PAM_SILENT);
  if (status == PAM_SUCCESS) {
    state.credentialsEstablished = true;
    status = pam_open_session(state.handle, PAM_SILENT);
  }
  state.status = status;
  if (status != PAM_SUCCESS) {
    // Credentials are removed at once on failure, so the destructor has nothing to undo.
    if (state.credentialsEstablished)
      pam_setcred(state.handle, PAM_DELETE_CRED | PAM_SILENT);
    state.credentialsEstablished = false;
    return false;
  }
  state.sessionOpen = true;
  return true;
}

std::vector<std::string> AccountLogon::SessionVariables() const {
  std::vector<std::string> variables;
  char** list = pam_getenvlist(m_state->handle);
  if (!list) return variables;
  // A failure while copying is held until every entry has been zeroed and freed, then rethrown.
  std::exception_ptr failure;
  try {
    for (char** entry = list; *entry; ++entry) variables.emplace_back(*entry);
  } catch (...) {
    failure = std::current_exception();
  }
  for (char** entry = list; *entry; ++entry) {
    explicit_bzero(*entry, std::strlen(*entry));
    std::free(*entry);
  }
  std::free(list);
  if (failure) std::rethrow_exception(failure);
  return variables;
}

}  // namespace qw::platform
