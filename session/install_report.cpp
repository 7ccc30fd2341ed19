#include "session/install_report.h"

#include "http/internet_session.h"
#include "identity/machine_id.h"
#include "platform/module_path.h"
#include "platform/profile_ini.h"
#include "session/text_format.h"
#include "session/update_server.h"

void SendInstallReport(const std::string& appFolder) {
    // The settings file belongs to the installer; this program only reads the wish
    // and marks the report as sent.
    const std::string settingsPath = appFolder + "SetupType.ini";
    const int flag = platform::GetPrivateProfileInt("SetupType", "Flag", 0, settingsPath);
    const int hasRun = platform::GetPrivateProfileInt("SetupType", "HasRun", 0, settingsPath);
    if (flag == 0 || hasRun != 0) return;
    const std::string url =
        StatsServerOrigin() +
        StringFormat("/Ads/LogonLogo.aspx?MachineID=%s&flag=%d", MachineIdText().c_str(), flag);
    http::SendFireAndForgetRequest(url, platform::ApplicationName());
    // Marked whatever the answer: the report is tried once per installation.
    platform::WritePrivateProfileString("SetupType", "HasRun", "1", settingsPath);
}
