// The crash reporter's settings: what the box shows, what the report holds,
// where it is saved and how it is sent. The defaults are those benchpad31
// ships with. The reporter does nothing on its own accord: no detection of a
// frozen program, no sending, copying, showing, continuing, restarting or
// closing without the user's click. The program and its helper each have
// their own copy, the same defaults: the helper takes nothing of them from
// the failing program. Where a member's name is not its key in the platform
// pack's settings file, the key is the comment beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TCrashSettings {
    bool Enabled = true;

    // The box. %appname% stands for the program's name. The box has no
    // save or print button.
    std::string BoxTitle = "%appname%";                                      // TitleBar
    std::string ExceptionBoxText = "An error occurred in the application.";  // ExceptMsg
    bool SendButtonVisible = true;                                           // SendBtnVis
    bool ShowButtonVisible = true;                                           // ShowBtnVis
    bool ContinueButtonVisible = true;                                       // ContinueBtnVis
    bool RestartButtonVisible = true;                                        // RestartBtnVis
    bool CloseButtonVisible = true;                                          // CloseBtnVis
    std::string SendButtonCaption = "send bug report";                       // SendBtnCaption
    std::string ShowButtonCaption = "show bug report";                       // ShowBtnCaption
    std::string ContinueButtonCaption = "continue application";              // ContinueBtnCaption
    std::string RestartButtonCaption = "restart application";                // RestartBtnCaption
    std::string CloseButtonCaption = "close application";                    // CloseBtnCaption
    // Index among the buttons shown, in the order above.
    int FocusedButton = 0;  // FocusedBtn
    // The report view's and the message box's buttons.
    std::string OkButtonCaption = "&OK";            // OkBtnTxt
    std::string DetailsButtonCaption = "&Details";  // DetailsBtnTxt

    // Saving, beside the program: every report as soon as it is made
    // (AutoSave), or, without AutoSave, those that were not sent.
    bool AutoSave = true;
    bool AutoSaveIfNotSent = true;
    std::string BugReportFile = "bugreport.txt";  // BugRepFile
    bool AppendBugReports = true;                 // AppendBugReps
    // Bytes the file may hold, the oldest reports giving way; 0 no limit.
    int BugReportFileLimit = 100000;  // BugRepFileSize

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
    bool ShowWaitBox = true;                              // PlWaitBox
    std::string WaitBoxTitle = "Information";             // PlWaitTitle
    std::string WaitBoxText = "Please wait a moment...";  // PlWaitText

    // Sending: handed to the desktop's mail client (xdg-email), which the
    // helper does not wait for beyond a moment. An empty address lets the
    // mail client ask for one.
    std::string MailAddress;                 // MailAddr
    std::string MailSubject = "bug report";  // MailSubj
    std::string MailBody = "please find the bug report attached";
    bool AttachBugReport = true;                       // AttachBugRep
    std::string AttachedReportFile = "bugreport.txt";  // AttachBugRepFile
    // Assistant1: '|'-separated, the assistant's name, its title, then its
    // pages in order (ContactForm, DetailsForm, ScrShotForm).
    std::string SendAssistantPages = "SendAssistant|Send Assistant|ContactForm|DetailsForm|ScrShotForm";
    // The screenshot is of the whole screen, at this many bits per pixel;
    // the assistant shows it before the user chooses to attach it.
    int ScreenshotDepth = 8;                        // ScrShotDepth
    std::string ScreenshotFile = "screenshot.png";  // ScrShotFile

    // What the report holds.
    bool ListThreads = true;
    bool ListCpuRegisters = true;  // CpuRegs
    bool StackDump = true;
    bool ShowDisassembly = true;  // ShowDisAsm
    // Instructions shown before the fault's or the throw's, and as many
    // after it.
    int InstructionsEitherSide = 5;  // LimitDisAsm
    // Frames' addresses relative to their module, and lines relative to
    // their function's first line.
    bool ShowModuleRelativeAddresses = true;  // ShowRelAddrs
    bool ShowFunctionRelativeLines = true;    // ShowRelLines
    // The lists of the machine, '|'-separated. "processes" lists every
    // process; of other users' processes only those of system accounts are
    // named.
    std::string ReportLists = "modules|processes|hardware";  // Plugins

    // Repeats: an exception with the same class, address and call stack as
    // one already reported in this run gets no second report.
    bool SkipDuplicateExceptions = true;  // NoDupExcepts
    // Above 0 a repeat is recognised (1: the same class, address and call
    // stack); 0, none is.
    int DuplicateCriterion = 1;  // DupExceptDef
    // Exceptions of these classes ('|'-separated) get the class library's
    // plain box: no report, no screenshot, no thread suspension.
    std::string PlainBoxClasses = "EDBEditError";  // F1Classes

    // The send box.
    std::string SendBoxTitle = "Sending bug report...";
    std::string PreparingAttachmentsText = "Preparing attachments...";          // PrepAttMsg
    std::string ConnectingText = "Connecting to server...";                     // ConnMsg
    std::string SendingMailText = "Sending mail...";                            // SendMailMsg
    std::string SendFailedText = "Sorry, sending the bug report didn't work.";  // SendFailMsg

    // The assistant's forms.
    std::string ContactNameLabel = "your name:";
    std::string ContactEmailLabel = "your email:";
    std::string ContactRememberLabel = "remember me";
    std::string DetailsLabel = "in which situation did the error occur?";
    std::string ScreenshotLabel = "attach a screenshot to the bug report";  // ScrShotLabel

    // Not a setting of the box: the program's version for the report.
    std::string Version;
};

// Whether the class name is one of PlainBoxClasses.
bool IsPlainBoxClass(const TCrashSettings& settings, std::string_view className);
