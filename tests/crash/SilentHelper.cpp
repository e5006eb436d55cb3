// A crash reporter's helper that lets its program down: it takes the
// program's go and then, as STUB_HELPER says, never answers
// ("never-answers") or says the report is saved and falls silent
// ("silent-after-saving"). It ends itself after two minutes should nobody
// end it before.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    alarm(120);
    int socket = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--socket") == 0) socket = std::atoi(argv[i + 1]);
    char go = 0;
    if (socket < 0 || read(socket, &go, 1) != 1) return 1;
    const char* how = std::getenv("STUB_HELPER");
    if (how && std::strcmp(how, "silent-after-saving") == 0) send(socket, "s", 1, MSG_NOSIGNAL);
    for (;;) pause();
}
