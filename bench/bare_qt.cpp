// The test window written directly on Qt 6 Widgets, for comparing start-up
// time and memory with benchpad35.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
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
    return app.exec();
}
