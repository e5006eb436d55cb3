// The test window written directly on Qt 6 Widgets, for comparing start-up
// time and memory with the programs. Built also with what builds 3.1 to 3.4
// carry by design rather than by their own code: BARE_QT_LOADS_LEXER loads
// the lexer library as they do, and BARE_QT_ON_MIMALLOC makes mimalloc the
// process allocator as in 3.1 and 3.2.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#if BARE_QT_LOADS_LEXER
#include <dlfcn.h>
#endif
#if BARE_QT_ON_MIMALLOC
#include <mimalloc.h>
#endif

int main(int argc, char** argv)
{
#if BARE_QT_ON_MIMALLOC
    // A call into the library keeps it among the ones the program needs.
    if (mi_version() <= 0) return 1;
#endif
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
#if BARE_QT_LOADS_LEXER
    // By name, lazily bound, as the editor pack's units load it.
    void* lexer = dlopen("libqscintilla2_qt6.so.15", RTLD_LAZY | RTLD_LOCAL);
#endif
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    QWidget window;
    window.setWindowTitle("Bare Qt");
    window.setFont(font);
    window.move(208, 229);
    window.resize(347, 127);
    QLabel label("DevExpress Edit", &window);
    label.move(8, 44);
    QLineEdit edit(&window);
    edit.setGeometry(96, 40, 238, 21);
    QPushButton exit("Exit", &window);
    exit.setGeometry(96, 80, 75, 25);
    QObject::connect(&exit, &QPushButton::clicked, &app, &QApplication::quit);
    window.show();
    const int status = app.exec();
#if BARE_QT_LOADS_LEXER
    if (lexer) dlclose(lexer);
#endif
    return status;
}
