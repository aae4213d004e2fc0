#include "platform/logon.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qw::platform {

namespace {

std::mutex g_settingsMutex;
PamSettings g_settings;

struct Credentials {
  const std::string* user;
  const std::string* password;
};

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

bool CheckAccountPassword(const std::string& user, const std::string& password,
                          const PamSettings& settings) {
  if (user.empty() || password.empty() || settings.service.empty())
    return false;
  Credentials credentials{&user, &password};
  struct pam_conv conversation {
    Converse, &credentials
  };
  pam_handle_t* handle = nullptr;
  int status = pam_start_confdir(
      settings.service.c_str(), user.c_str(), &conversation,
      settings.confdir.empty() ? nullptr : settings.confdir.c_str(), &handle);
  if (status != PAM_SUCCESS) {
    if (handle) pam_end(handle, status);
    return false;
  }
  status = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (status == PAM_SUCCESS)
    status = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  pam_end(handle, status);
  return status == PAM_SUCCESS;
}

}  // namespace qw::platform
