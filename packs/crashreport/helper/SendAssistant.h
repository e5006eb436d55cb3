// Sending a bug report: the send assistant asks for the sender's name and
// e-mail address (remembered on request in the user's configuration
// folder), the situation the error occurred in and whether to attach a
// screenshot of the whole screen, which it shows first and attaches only
// when the user ticks it; then the mail goes to the desktop's mail client
// (xdg-email) with the report attached. The attachments' folder is removed
// once the mail client is done with them.
#pragma once

#include <memory>
#include <string>

#include "base/WidgetSet.h"
#include "packs/crashreport/CrashSettings.h"

struct TSendAnswers {
    std::string Name;
    std::string Email;
    bool Remember = false;
    std::string Situation;
    bool AttachScreenshot = false;
};

// The mail's text: the body setting and the user's answers.
std::string MailBody(const TCrashSettings& settings, const TSendAnswers& answers);

// Where the contact is remembered: $XDG_CONFIG_HOME/benchpad/bugreport-contact.ini
// or ~/.config/benchpad/bugreport-contact.ini.
std::string ContactFilePath();
// Reads the remembered name and address into the answers (Remember set when
// there were any).
void LoadContact(TSendAnswers& answers);
// Remembers the contact, or forgets it when Remember is off.
void StoreContact(const TSendAnswers& answers);

// Runs the assistant and sends. The screenshot was taken when the failure
// was noticed, before any box was shown; null when there is none. True when
// the mail was handed to the mail client.
bool SendBugReport(const TCrashSettings& settings, const std::string& appName, const std::string& report,
                   const TScreenImage* screenshot);

// Removes a folder of attachments and the files in it.
void RemoveAttachmentFolder(const std::string& folder);
