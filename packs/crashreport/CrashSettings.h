// The crash reporter's settings: what the box shows, what the report holds,
// where it is saved and how it is sent. The defaults are those benchpad31
// ships with. The reporter does nothing on its own accord: no detection of a
// frozen program, no sending, copying, showing, continuing, restarting or
// closing without the user's click. The program and its helper each have
// their own copy, the same defaults: the helper takes nothing of them from
// the failing program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TCrashSettings {
    bool Enabled = true;

    // The box. %appname% stands for the program's name. The box has no
    // save or print button.
    std::string TitleBar = "%appname%";
    std::string ExceptMsg = "An error occurred in the application.";
    bool SendBtnVis = true;
    bool ShowBtnVis = true;
    bool ContinueBtnVis = true;
    bool RestartBtnVis = true;
    bool CloseBtnVis = true;
    std::string SendBtnCaption = "send bug report";
    std::string ShowBtnCaption = "show bug report";
    std::string ContinueBtnCaption = "continue application";
    std::string RestartBtnCaption = "restart application";
    std::string CloseBtnCaption = "close application";
    // Index among the buttons shown, in the order above.
    int FocusedBtn = 0;
    std::string OkBtnTxt = "&OK";
    std::string DetailsBtnTxt = "&Details";

    // Saving, beside the program: every report as soon as it is made
    // (AutoSave), or, without AutoSave, those that were not sent.
    bool AutoSave = true;
    bool AutoSaveIfNotSent = true;
    std::string BugRepFile = "bugreport.txt";
    bool AppendBugReps = true;
    int BugRepFileSize = 100000;

    // The helper's time, in seconds, to gather and save the report; what it
    // has then is what the report holds. The program waits for it as long,
    // and a few seconds for the helper to start.
    int ReportTimeLimit = 15;
    // How long, in seconds, the box waits for the user; then it goes as if
    // its window had been closed: the program goes on where it can, else
    // ends. The program waits as long, while the box says every second that
    // it is still up.
    int ChoiceTimeLimit = 600;

    // The wait box shown while the report is gathered.
    bool PlWaitBox = true;
    std::string PlWaitTitle = "Information";
    std::string PlWaitText = "Please wait a moment...";

    // Sending: handed to the desktop's mail client (xdg-email), which the
    // helper does not wait for beyond a moment. An empty address lets the
    // mail client ask for one.
    std::string MailAddr;
    std::string MailSubj = "bug report";
    std::string MailBody = "please find the bug report attached";
    bool AttachBugRep = true;
    std::string AttachBugRepFile = "bugreport.txt";
    std::string Assistant1 = "SendAssistant|Send Assistant|ContactForm|DetailsForm|ScrShotForm";
    // The screenshot is of the whole screen, at this many bits per pixel;
    // the assistant shows it before the user chooses to attach it.
    int ScrShotDepth = 8;
    std::string ScrShotFile = "screenshot.png";

    // What the report holds.
    bool ListThreads = true;
    bool CpuRegs = true;
    bool StackDump = true;
    bool ShowDisAsm = true;
    int LimitDisAsm = 5;
    bool ShowRelAddrs = true;
    bool ShowRelLines = true;
    // "processes" lists every process; of other users' processes only
    // those of system accounts are named.
    std::string Plugins = "modules|processes|hardware";

    // Repeats: an exception with the same class, address and call stack as
    // one already reported in this run gets no second report.
    bool NoDupExcepts = true;
    int DupExceptDef = 1;
    // Exceptions of these classes ('|'-separated) get the class library's
    // plain box: no report, no screenshot, no thread suspension.
    std::string F1Classes = "EDBEditError";

    // The send box.
    std::string SendBoxTitle = "Sending bug report...";
    std::string PrepAttMsg = "Preparing attachments...";
    std::string ConnMsg = "Connecting to server...";
    std::string SendMailMsg = "Sending mail...";
    std::string SendFailMsg = "Sorry, sending the bug report didn't work.";

    // The assistant's forms.
    std::string ContactNameLabel = "your name:";
    std::string ContactEmailLabel = "your email:";
    std::string ContactRememberLabel = "remember me";
    std::string DetailsLabel = "in which situation did the error occur?";
    std::string ScrShotLabel = "attach a screenshot to the bug report";

    // Not a setting of the box: the program's version for the report.
    std::string Version;
};

// Whether the class name is one of F1Classes.
bool IsPlainBoxClass(const TCrashSettings& settings, std::string_view className);
