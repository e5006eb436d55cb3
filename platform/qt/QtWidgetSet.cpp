#include "QtWidgetSet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <memory>

#include "Forms.h"
#include "WidgetSet.h"

namespace {

QColor ToQColor(TColor color)
{
    const uint32_t rgb = ColorToRGB(color);
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QFont ToQFont(const TPeerFont& font)
{
    QFont f(QString::fromStdString(font.Name));
    if (font.Height != 0) f.setPixelSize(font.Height < 0 ? -font.Height : font.Height);
    f.setBold(font.Style.Contains(fsBold));
    f.setItalic(font.Style.Contains(fsItalic));
    f.setUnderline(font.Style.Contains(fsUnderline));
    f.setStrikeOut(font.Style.Contains(fsStrikeOut));
    return f;
}

// Messages from Qt's callbacks reach the control's handler guarded: an
// exception goes to the application's exception box, never through Qt.
void Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CallGuarded([&] { SendMessageA(hwnd, message, wParam, lParam); });
}

class TQtPeerBase : public TPeer {
public:
    virtual QWidget* Widget() const = 0;
};

template <class W>
class TQtPeer : public TQtPeerBase {
public:
    TQtPeer(HWND hwnd, QWidget* parent) : hwnd_(hwnd), widget_(new W(parent)) {}
    ~TQtPeer() override { delete widget_; }
    QWidget* Widget() const override { return widget_; }

    void SetBounds(int left, int top, int width, int height) override { widget_->setGeometry(left, top, width, height); }
    void SetText(const std::string& text) override { widget_->setText(QString::fromStdString(text)); }
    void SetHint(const std::string& hint) override
    {
        widget_->setToolTip(QString::fromStdString(hint));
        widget_->setAccessibleDescription(QString::fromStdString(hint));
    }
    void SetFont(const TPeerFont& font) override
    {
        widget_->setFont(ToQFont(font));
        QPalette palette = widget_->palette();
        palette.setColor(QPalette::WindowText, ToQColor(font.Color));
        palette.setColor(QPalette::Text, ToQColor(font.Color));
        palette.setColor(QPalette::ButtonText, ToQColor(font.Color));
        widget_->setPalette(palette);
    }
    void SetColor(TColor color, bool transparent) override
    {
        widget_->setAutoFillBackground(!transparent);
        QPalette palette = widget_->palette();
        palette.setColor(widget_->backgroundRole(), ToQColor(color));
        widget_->setPalette(palette);
    }
    void SetVisible(bool visible) override { widget_->setVisible(visible); }
    void BringToFront() override
    {
        widget_->raise();
        widget_->activateWindow();
    }
    std::string Text() const override { return widget_->text().toStdString(); }

protected:
    HWND hwnd_;
    W* widget_;
};

// Top-level window: the close box and the window system's resizing come back
// as WM_CLOSE and WM_SIZE; the form decides what happens.
class TFormWidget : public QWidget {
public:
    using QWidget::QWidget;
    HWND hwnd = 0;
    void setText(const QString& text) { setWindowTitle(text); }
    QString text() const { return windowTitle(); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        Deliver(hwnd, WM_CLOSE, 0, 0);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        Deliver(hwnd, WM_SIZE, 0, MAKELPARAM(width(), height()));
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        Deliver(hwnd, WM_MOVE, 0, MAKELPARAM(x(), y()));
    }
};

class TFormPeer : public TQtPeer<TFormWidget> {
public:
    TFormPeer(HWND hwnd) : TQtPeer(hwnd, nullptr)
    {
        widget_->hwnd = hwnd;
        widget_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    void SetBounds(int left, int top, int width, int height) override
    {
        // Frame position, client size: as the window system takes them.
        widget_->move(left, top);
        widget_->resize(width, height);
    }
    void BringToFront() override
    {
        if (widget_->isMinimized()) widget_->showNormal();
        TQtPeer::BringToFront();
    }
};

class TButtonPeer : public TQtPeer<QPushButton> {
public:
    TButtonPeer(HWND hwnd, QWidget* parent) : TQtPeer(hwnd, parent)
    {
        QObject::connect(widget_, &QPushButton::clicked,
                         [hwnd] { Deliver(hwnd, WM_COMMAND, WPARAM(MAKELPARAM(0, BN_CLICKED)), 0); });
    }
};

class TEditPeer : public TQtPeer<QLineEdit> {
public:
    TEditPeer(HWND hwnd, QWidget* parent) : TQtPeer(hwnd, parent)
    {
        widget_->setFrame(true);
        QObject::connect(widget_, &QLineEdit::textEdited,
                         [hwnd] { Deliver(hwnd, WM_COMMAND, WPARAM(MAKELPARAM(0, EN_CHANGE)), 0); });
    }
    void SetText(const std::string& text) override
    {
        // Writing back what was just typed would move the caret.
        const QString value = QString::fromStdString(text);
        if (widget_->text() != value) widget_->setText(value);
    }
};

class TLabelPeer : public TQtPeer<QLabel> {
public:
    using TQtPeer::TQtPeer;
};

class TQtWidgetSet : public TWidgetSet {
public:
    std::unique_ptr<TPeer> CreatePeer(TControl& control, TPeerKind kind, HWND hwnd, TPeer* parent) override
    {
        QWidget* parentWidget = parent ? static_cast<TQtPeerBase*>(parent)->Widget() : nullptr;
        switch (kind) {
        case TPeerKind::Form: return std::make_unique<TFormPeer>(hwnd);
        case TPeerKind::Label: return std::make_unique<TLabelPeer>(hwnd, parentWidget);
        case TPeerKind::Button: return std::make_unique<TButtonPeer>(hwnd, parentWidget);
        case TPeerKind::Edit: return std::make_unique<TEditPeer>(hwnd, parentWidget);
        }
        return nullptr;
    }

    void SetTabOrder(const std::vector<TPeer*>& order) override
    {
        for (size_t i = 1; i < order.size(); ++i)
            QWidget::setTabOrder(static_cast<TQtPeerBase*>(order[i - 1])->Widget(),
                                 static_cast<TQtPeerBase*>(order[i])->Widget());
    }

    int ScreenPixelsPerInch() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? qRound(screen->logicalDotsPerInch()) : 96;
    }

    TTextExtent MeasureText(const TPeerFont& font, const std::string& text) override
    {
        const QFontMetrics metrics(ToQFont(font));
        return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
    }

    TSystemFont SystemMessageFont() override
    {
        const QFont font = QApplication::font();
        TSystemFont result;
        result.Name = font.family().toStdString();
        const int pixels =
            font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * ScreenPixelsPerInch() / 72.0);
        result.Height = -pixels;
        result.Bold = font.bold();
        result.Italic = font.italic();
        return result;
    }

    void RunMessageLoop() override { QApplication::exec(); }
    // Not quit(): Qt would first ask every window to close, and a form
    // answers that through Close, not by closing.
    void QuitMessageLoop() override { QCoreApplication::exit(0); }

    void ShowMessageBox(const std::string& title, const std::string& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                        QMessageBox::Ok);
        box.exec();
    }
};

std::unique_ptr<QApplication> application;
std::unique_ptr<TQtWidgetSet> widgetSet;
bool drainScheduled = false;

// Posted messages are dispatched from Qt's event loop, in posting order.
void DrainPostedMessages()
{
    drainScheduled = false;
    for (int pending = PendingMessageCount(); pending > 0; --pending)
        CallGuarded([] { DispatchNextMessage(); });
}

void WakeForPostedMessages()
{
    if (drainScheduled || !application) return;
    drainScheduled = true;
    QMetaObject::invokeMethod(application.get(), DrainPostedMessages, Qt::QueuedConnection);
}

}  // namespace

void QtWidgetSetInitialization()
{
    // The class library scales forms itself, in device pixels: Qt must not
    // scale them a second time.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Qt sees the program's name and nothing of its command line.
    static std::string programName = [] {
        const std::string path = ProgramPath();
        return path.substr(path.find_last_of('/') + 1);
    }();
    static int argc = 1;
    static char* argv[] = {programName.data(), nullptr};
    application = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    widgetSet = std::make_unique<TQtWidgetSet>();
    SetWidgetSet(widgetSet.get());
    SetMessageWakeup(WakeForPostedMessages);
}

void QtWidgetSetFinalization()
{
    SetMessageWakeup(nullptr);
    SetWidgetSet(nullptr);
    widgetSet.reset();
    application.reset();
}
