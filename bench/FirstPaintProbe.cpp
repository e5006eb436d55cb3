// Linked into benchmark variants of a program: at the first paint of a
// top-level window it prints the monotonic clock ("first-paint-ns N"), then
// ends the event loop once what the program queued until then has run too,
// so that the peak memory counts the work a program defers past its first
// paint. When the process exits it prints its peak resident memory
// ("peak-rss-kib N"): its own, which the parent's rusage is not, as that
// counts the parent's copy the child was forked from. It hooks in when the
// QApplication is made, so the program's own code is unchanged.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

void PrintPeakMemory()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) std::printf("peak-rss-kib %ld\n", std::strtol(line + 6, nullptr, 10));
    std::fclose(status);
    std::fflush(stdout);
}

class FirstPaintProbe : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!seen_ && event->type() == QEvent::Paint && widget && widget->isWindow()) {
            seen_ = true;
            // Once this paint has been delivered: the window is on screen.
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first-paint-ns %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

void InstallFirstPaintProbe()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaintProbe);
    std::atexit(PrintPeakMemory);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintProbe)
