#include "platform/qt/QtWidgetSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "base/PngImage.h"
#include "base/WidgetSet.h"
#include "platform/Forms.h"
#include "platform/Units.h"

namespace {

// libxcb's test for a connection that broke, found once Qt's X11 plugin has
// loaded the library; null on other platforms.
int (*connectionHasError)(xcb_connection_t*) = nullptr;
bool displayLost = false;

// Whether the connection to the display broke. Qt's X11 plugin finds out in
// its event loop and ends the process from there with exit(1); from then on
// no event loop may run: it would find the same and call exit again, from
// inside the program's shutdown. Once lost, the display stays lost.
bool DisplayConnectionBroken()
{
    if (displayLost || !connectionHasError || !qGuiApp) return displayLost;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    displayLost = x11 && x11->connection() && connectionHasError(x11->connection()) != 0;
    return displayLost;
}

void FindConnectionTest()
{
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return;
    // Only asked of the copy Qt loaded: the programs need no X11 library of
    // their own.
    if (void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD))
        connectionHasError = reinterpret_cast<int (*)(xcb_connection_t*)>(dlsym(xcb, "xcb_connection_has_error"));
}

// A box that cannot be shown any more says its text on standard error.
void WriteBoxText(const std::string& title, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

QColor ToQColor(TColor color)
{
    const uint32_t rgb = ColorToRGB(color);
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The face a font name is drawn in: for a classic face, its first free
// substitute that is installed (SubstituteClassicFaces); else the name itself.
// Qt finds the substitute on its own, but only after searching the font
// database and fontconfig's fallbacks for the classic name in vain, which
// costs more at start-up than loading the face itself.
std::map<std::string, QString, std::less<>> drawnFaces;

const QString& DrawnFace(const std::string& name)
{
    if (const auto known = drawnFaces.find(name); known != drawnFaces.end()) return known->second;
    QString face = QString::fromStdString(name);
    for (const QString& substitute : QFont::substitutes(face))
        if (QFontDatabase::hasFamily(substitute)) {
            face = substitute;
            break;
        }
    return drawnFaces.emplace(name, face).first->second;
}

QFont ToQFont(const TPeerFont& font)
{
    QFont f(DrawnFace(font.Name));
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

// Once a top-level window has painted: what was kept back until then.
void WindowPainted();

class TQtPeerBase : public TPeer {
public:
    virtual QWidget* Widget() const = 0;
    // A container that places children itself (a dock widget) takes them here.
    virtual void Adopt(QWidget* child) {}
};

template <class W>
class TQtPeer : public TQtPeerBase {
public:
    TQtPeer(HWND hwnd, QWidget* parent) : hwnd_(hwnd), widget_(new W(parent)) {}
    ~TQtPeer() override { delete widget_; }
    QWidget* Widget() const override { return widget_; }

    void SetBounds(int left, int top, int width, int height) override { widget_->setGeometry(left, top, width, height); }
    // Widgets without a text of their own show it as their window title.
    void SetText(const std::string& text) override
    {
        if constexpr (requires { widget_->setText(QString()); }) widget_->setText(QString::fromStdString(text));
        else widget_->setWindowTitle(QString::fromStdString(text));
    }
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
    void SetFocus() override { widget_->setFocus(Qt::OtherFocusReason); }
    void BringToFront() override
    {
        widget_->raise();
        widget_->activateWindow();
    }
    std::string Text() const override
    {
        if constexpr (requires { widget_->text(); }) return widget_->text().toStdString();
        else return widget_->windowTitle().toStdString();
    }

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
    int requestedHeight = -1;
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
        // A window cannot be 0 pixels high; report the height that was asked.
        const int reported = requestedHeight == 0 && height() == 1 ? 0 : height();
        Deliver(hwnd, WM_SIZE, StateParam(), MAKELPARAM(width(), reported));
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange)
            Deliver(hwnd, WM_SIZE, StateParam(), MAKELPARAM(width(), height()));
    }
    WPARAM StateParam() const
    {
        return isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        Deliver(hwnd, WM_MOVE, 0, MAKELPARAM(x(), y()));
    }
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (isWindow()) WindowPainted();
    }
};

class TFormPeer : public TQtPeer<TFormWidget> {
public:
    // With a parent the form is docked: a child widget, not a window.
    TFormPeer(HWND hwnd, QWidget* parent) : TQtPeer(hwnd, parent)
    {
        widget_->hwnd = hwnd;
        widget_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    void SetBounds(int left, int top, int width, int height) override
    {
        // Frame position, client size: as the window system takes them.
        widget_->requestedHeight = height;
        widget_->move(left, top);
        widget_->resize(width, height > 0 ? height : 1);
    }
    void SetWindowState(TPeerWindowState state) override
    {
        switch (state) {
        case TPeerWindowState::Normal: widget_->showNormal(); break;
        case TPeerWindowState::Minimized: widget_->showMinimized(); break;
        case TPeerWindowState::Maximized: widget_->showMaximized(); break;
        case TPeerWindowState::Hidden: widget_->hide(); break;
        }
    }
    void BringToFront() override
    {
        if (widget_->isMinimized()) widget_->showNormal();
        TQtPeer::BringToFront();
    }
    void SetModal(bool modal) override { widget_->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal); }
    TFrameExtents FrameExtents() const override
    {
        if (!widget_->isWindow()) return {};
        const QRect frame = widget_->frameGeometry(), client = widget_->geometry();
        return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                frame.bottom() - client.bottom()};
    }
};

// Enter on a focused button clicks it, as Space does. Qt leaves Enter to a
// dialog's default button; the class library's buttons take it themselves.
class TPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (!enter || modifiers != Qt::NoModifier) {
            QPushButton::keyPressEvent(event);
            return;
        }
        // Holding Enter down clicks once.
        if (!event->isAutoRepeat()) animateClick();
        event->accept();
    }
};

class TButtonPeer : public TQtPeer<TPushButton> {
public:
    TButtonPeer(HWND hwnd, QWidget* parent) : TQtPeer(hwnd, parent)
    {
        QObject::connect(widget_, &QPushButton::clicked,
                         [hwnd] { Deliver(hwnd, WM_COMMAND, WPARAM(MAKELPARAM(0, BN_CLICKED)), 0); });
    }
};

class TCheckBoxPeer : public TQtPeer<QCheckBox> {
public:
    TCheckBoxPeer(HWND hwnd, QWidget* parent) : TQtPeer(hwnd, parent)
    {
        QObject::connect(widget_, &QCheckBox::clicked,
                         [hwnd] { Deliver(hwnd, WM_COMMAND, WPARAM(MAKELPARAM(0, BN_CLICKED)), 0); });
    }
    void SetChecked(bool checked) override { widget_->setChecked(checked); }
    bool Checked() const override { return widget_->isChecked(); }
};

class TMemoPeer : public TQtPeer<QPlainTextEdit> {
public:
    TMemoPeer(HWND hwnd, QWidget* parent) : TQtPeer(hwnd, parent)
    {
        QObject::connect(widget_, &QPlainTextEdit::textChanged,
                         [hwnd] { Deliver(hwnd, WM_COMMAND, WPARAM(MAKELPARAM(0, EN_CHANGE)), 0); });
    }
    void SetText(const std::string& text) override
    {
        const QString value = QString::fromStdString(text);
        if (widget_->toPlainText() == value) return;
        // Only what the user types is reported back.
        const QSignalBlocker quiet(widget_);
        widget_->setPlainText(value);
    }
    std::string Text() const override { return widget_->toPlainText().toStdString(); }
    void SetReadOnly(bool readOnly) override { widget_->setReadOnly(readOnly); }
    void SetWordWrap(bool wrap) override
    {
        widget_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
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
    void SetReadOnly(bool readOnly) override { widget_->setReadOnly(readOnly); }
};

class TLabelPeer : public TQtPeer<QLabel> {
public:
    using TQtPeer::TQtPeer;
};

// The image a screen image of this widget set holds.
const QImage* ImageOf(const TScreenImage* image);

// A picture scaled to the control; its text is what a screen reader says of
// it.
class TPicturePeer : public TQtPeer<QLabel> {
public:
    TPicturePeer(HWND hwnd, QWidget* parent) : TQtPeer(hwnd, parent) { widget_->setScaledContents(true); }
    void SetText(const std::string& text) override { widget_->setAccessibleName(QString::fromStdString(text)); }
    std::string Text() const override { return widget_->accessibleName().toStdString(); }
    void SetPicture(const TScreenImage* image) override
    {
        const QImage* pixels = ImageOf(image);
        if (pixels) widget_->setPixmap(QPixmap::fromImage(*pixels));
        else widget_->clear();
    }
};

class TPanelPeer : public TQtPeer<QLabel> {
public:
    TPanelPeer(HWND hwnd, QWidget* parent) : TQtPeer(hwnd, parent)
    {
        widget_->setFrameStyle(QFrame::Panel | QFrame::Raised);
        widget_->setAlignment(Qt::AlignCenter);
    }
};

class TStatusBarPeer : public TQtPeer<QStatusBar> {
public:
    using TQtPeer::TQtPeer;
    void SetText(const std::string& text) override { widget_->showMessage(QString::fromStdString(text)); }
    std::string Text() const override { return widget_->currentMessage().toStdString(); }
};

template <class W>
class TItemsPeer : public TQtPeer<W> {
public:
    using TQtPeer<W>::TQtPeer;
    void SetText(const std::string&) override {}
    std::string Text() const override { return {}; }
};

class TListBoxPeer : public TItemsPeer<QListWidget> {
public:
    using TItemsPeer::TItemsPeer;
    void SetItems(const std::vector<std::pair<int, std::string>>& items) override
    {
        widget_->clear();
        for (const auto& item : items) widget_->addItem(QString::fromStdString(item.second));
    }
};

class TComboBoxPeer : public TQtPeer<QComboBox> {
public:
    using TQtPeer::TQtPeer;
    void SetText(const std::string& text) override { widget_->setCurrentText(QString::fromStdString(text)); }
    std::string Text() const override { return widget_->currentText().toStdString(); }
    void SetItems(const std::vector<std::pair<int, std::string>>& items) override
    {
        widget_->clear();
        for (const auto& item : items) widget_->addItem(QString::fromStdString(item.second));
    }
};

class TTreeViewPeer : public TItemsPeer<QTreeWidget> {
public:
    TTreeViewPeer(HWND hwnd, QWidget* parent) : TItemsPeer(hwnd, parent) { widget_->setHeaderHidden(true); }
    void SetItems(const std::vector<std::pair<int, std::string>>& items) override
    {
        // Items come in display order with their depth: a stack of the
        // current ancestors rebuilds the tree.
        widget_->clear();
        std::vector<QTreeWidgetItem*> ancestors;
        for (const auto& [level, text] : items) {
            ancestors.resize(std::min<size_t>(ancestors.size(), size_t(level)));
            auto* item = ancestors.empty() ? new QTreeWidgetItem(widget_) : new QTreeWidgetItem(ancestors.back());
            item->setText(0, QString::fromStdString(text));
            ancestors.push_back(item);
        }
        widget_->expandAll();
    }
};

class TDockingPeer : public TQtPeer<QDockWidget> {
public:
    TDockingPeer(HWND hwnd, QWidget* parent) : TQtPeer(hwnd, parent)
    {
        widget_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    }
    void Adopt(QWidget* child) override { widget_->setWidget(child); }
};

// Owned here and deleted by the unit's finalisation only, never by a
// static destructor: those run after Qt's own when the process ends without
// finalising (exit from another thread), and Qt cannot be torn down then.
QApplication* application = nullptr;

// The program's icon as PNG images, until they are decoded.
std::vector<QByteArray> pendingIcon;
bool windowPainted = false;

// An icon image is at most 256 pixels a side (the icon group's limit).
constexpr uint32_t kLargestIconImage = 256;

void ApplyPendingIcon()
{
    if (pendingIcon.empty()) return;
    QIcon icon;
    // libpng directly: Qt's image reader would first load every image
    // format plugin it has, to offer each the bytes.
    for (const QByteArray& image : pendingIcon)
        if (std::optional<TPixels> pixels =
                DecodePng(reinterpret_cast<const uint8_t*>(image.data()), size_t(image.size()), kLargestIconImage)) {
            const QImage view(reinterpret_cast<const uchar*>(pixels->Argb.data()), int(pixels->Width),
                              int(pixels->Height), QImage::Format_ARGB32);
            icon.addPixmap(QPixmap::fromImage(view.copy()));
        }
    pendingIcon.clear();
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

void WindowPainted()
{
    if (windowPainted) return;
    windowPainted = true;
    // After this paint has reached the screen.
    if (!pendingIcon.empty()) QMetaObject::invokeMethod(application, ApplyPendingIcon, Qt::QueuedConnection);
}

class TQtWidgetSet : public TWidgetSet {
public:
    std::unique_ptr<TPeer> CreatePeer(TControl& control, TPeerKind kind, HWND hwnd, TPeer* parent) override
    {
        auto* parentPeer = static_cast<TQtPeerBase*>(parent);
        QWidget* parentWidget = parentPeer ? parentPeer->Widget() : nullptr;
        std::unique_ptr<TQtPeerBase> peer;
        switch (WidgetClassOf(kind)) {
        case TWidgetClass::Form: peer = std::make_unique<TFormPeer>(hwnd, parentWidget); break;
        case TWidgetClass::Label: peer = std::make_unique<TLabelPeer>(hwnd, parentWidget); break;
        case TWidgetClass::Button: peer = std::make_unique<TButtonPeer>(hwnd, parentWidget); break;
        case TWidgetClass::CheckBox: peer = std::make_unique<TCheckBoxPeer>(hwnd, parentWidget); break;
        case TWidgetClass::Edit: peer = std::make_unique<TEditPeer>(hwnd, parentWidget); break;
        case TWidgetClass::Memo: peer = std::make_unique<TMemoPeer>(hwnd, parentWidget); break;
        case TWidgetClass::Panel: peer = std::make_unique<TPanelPeer>(hwnd, parentWidget); break;
        case TWidgetClass::StatusBar: peer = std::make_unique<TStatusBarPeer>(hwnd, parentWidget); break;
        case TWidgetClass::ListBox: peer = std::make_unique<TListBoxPeer>(hwnd, parentWidget); break;
        case TWidgetClass::ComboBox: peer = std::make_unique<TComboBoxPeer>(hwnd, parentWidget); break;
        case TWidgetClass::TreeView: peer = std::make_unique<TTreeViewPeer>(hwnd, parentWidget); break;
        case TWidgetClass::DockHost: peer = std::make_unique<TDockingPeer>(hwnd, parentWidget); break;
        case TWidgetClass::Picture: peer = std::make_unique<TPicturePeer>(hwnd, parentWidget); break;
        }
        if (parentPeer) parentPeer->Adopt(peer->Widget());
        return peer;
    }

    void MovePeer(TPeer& peer, TPeer* parent) override
    {
        QWidget* widget = static_cast<TQtPeerBase&>(peer).Widget();
        // Qt hides a widget whose parent changes; it shows again as it was.
        const bool shown = !widget->isHidden();
        if (auto* parentPeer = static_cast<TQtPeerBase*>(parent)) {
            widget->setParent(parentPeer->Widget());
            parentPeer->Adopt(widget);
        } else {
            widget->setParent(nullptr, Qt::Window);
        }
        widget->setVisible(shown);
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

    TScreenArea WorkArea() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        return {area.x(), area.y(), area.width(), area.height()};
    }

    bool ShowTrayIcon(HWND owner, const std::string& tip) override
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
        auto& icon = trayIcons_[owner];
        if (!icon) {
            icon = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
            QObject::connect(icon.get(), &QSystemTrayIcon::activated,
                             [owner] { Deliver(owner, WM_TRAYNOTIFY, 0, 0); });
        }
        icon->setToolTip(QString::fromStdString(tip));
        icon->show();
        return true;
    }

    void HideTrayIcon(HWND owner) override { trayIcons_.erase(owner); }

    TTextExtent MeasureText(const TPeerFont& font, const std::string& text) override
    {
        const QFontMetrics metrics(ToQFont(font));
        const QString value = QString::fromStdString(text);
        if (!value.contains('\n')) return {metrics.horizontalAdvance(value), metrics.height()};
        const QSize size = metrics.size(0, value);
        return {size.width(), size.height()};
    }

    int DesignTextWidth(const TPeerFont& font, const std::string& text) override
    {
        const QRawFont face = QRawFont::fromFont(ToQFont(font));
        if (!face.isValid()) return MeasureText(font, text).Width;
        const QList<QPointF> advances =
            face.advancesForGlyphIndexes(face.glyphIndexesForString(QString::fromStdString(text)), QRawFont::UseDesignMetrics);
        double width = 0;
        for (const QPointF& advance : advances) width += advance.x();
        return int(std::lround(std::clamp(width, 0.0, double(INT32_MAX))));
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

    bool DisplayLost() override { return DisplayConnectionBroken(); }
    void RunMessageLoop() override
    {
        if (!DisplayConnectionBroken()) QApplication::exec();
    }
    // Not quit(): Qt would first ask every window to close, and a form
    // answers that through Close, not by closing.
    void QuitMessageLoop() override { QCoreApplication::exit(0); }

    void ShowMessageBox(const std::string& title, const std::string& text) override { ShowBox(title, text); }

    // The first paint does not need the icon: its images are decoded once a
    // window has painted, or before a message box shows.
    void SetApplicationIcon(const std::vector<std::string_view>& images) override
    {
        pendingIcon.clear();
        for (const std::string_view image : images) pendingIcon.emplace_back(image.data(), qsizetype(image.size()));
        if (windowPainted) ApplyPendingIcon();
    }

    static void ShowBox(const std::string& title, const std::string& text)
    {
        if (DisplayConnectionBroken()) {
            WriteBoxText(title, text);
            return;
        }
        ApplyPendingIcon();
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                        QMessageBox::Ok);
        box.exec();
    }

    void ProcessMessages(bool wait) override
    {
        if (DisplayConnectionBroken()) return;
        QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    }

    void SetClipboardText(const std::string& text) override
    {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    }
    std::string ClipboardText() override { return QGuiApplication::clipboard()->text().toStdString(); }

    std::unique_ptr<TScreenImage> CaptureScreen() override;

    std::vector<TMonitorInfo> Monitors() override
    {
        std::vector<TMonitorInfo> monitors;
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect area = screen->geometry();
            monitors.push_back({screen->name().toStdString(), area.x(), area.y(), area.width(), area.height(),
                                qRound(screen->logicalDotsPerInch()), screen->depth(), screen == primary});
        }
        return monitors;
    }

private:
    std::map<HWND, std::unique_ptr<QSystemTrayIcon>> trayIcons_;
};

class TQtScreenImage : public TScreenImage {
public:
    explicit TQtScreenImage(QImage image) : image_(std::move(image)) {}
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    bool SavePng(const std::string& path, int bitsPerPixel) const override
    {
        const QImage::Format format = bitsPerPixel <= 8    ? QImage::Format_Indexed8
                                      : bitsPerPixel <= 24 ? QImage::Format_RGB888
                                                           : QImage::Format_ARGB32;
        return image_.convertToFormat(format).save(QString::fromStdString(path), "PNG");
    }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
};

const QImage* ImageOf(const TScreenImage* image)
{
    const auto* ours = dynamic_cast<const TQtScreenImage*>(image);
    return ours ? &ours->Image() : nullptr;
}

std::unique_ptr<TScreenImage> TQtWidgetSet::CaptureScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return nullptr;
    // Window 0 is the desktop's root: every screen of it.
    const QRect desktop = screen->virtualGeometry();
    const QPixmap pixels = screen->grabWindow(0, desktop.x(), desktop.y(), desktop.width(), desktop.height());
    if (pixels.isNull()) return nullptr;
    return std::make_unique<TQtScreenImage>(pixels.toImage());
}

TQtWidgetSet* widgetSet = nullptr;

int argumentCount = 1;
char* arguments[2] = {};

// The box shown when no widget set is in place, as at the end of unit
// finalisation: Qt comes up for the box alone, when it is down.
void ShowStandaloneBox(const char* caption, const char* text)
{
    if (displayLost) {
        WriteBoxText(caption, text);
        return;
    }
    if (QApplication::instance()) {
        TQtWidgetSet::ShowBox(caption, text);
        return;
    }
    QApplication boxApplication(argumentCount, arguments);
    TQtWidgetSet::ShowBox(caption, text);
}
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
    QMetaObject::invokeMethod(application, DrainPostedMessages, Qt::QueuedConnection);
}

// The classic Windows interface faces, which form resources name, drawn in
// free faces of close metrics, so that a text takes about the room it was
// designed in: Liberation Sans has the widths of Helvetica, which "MS Sans
// Serif" follows; DejaVu Sans Condensed is a narrow Verdana, as Tahoma is;
// Noto Sans is a humanist face close to Segoe UI's proportions.
void SubstituteClassicFaces()
{
    const std::pair<const char*, QStringList> substitutes[] = {
        {"MS Sans Serif", {"Liberation Sans"}},
        {"Microsoft Sans Serif", {"Liberation Sans"}},
        {"Tahoma", {"DejaVu Sans Condensed", "Liberation Sans"}},
        {"Segoe UI", {"Noto Sans", "Liberation Sans"}},
    };
    for (const auto& [face, free] : substitutes) QFont::insertSubstitutions(face, free);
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
    arguments[0] = programName.data();
    // Qt gives up with a fatal message (and an abort) when it finds no
    // display to connect to: no window system means no program, which ends
    // as it does when its display goes away, and is no crash to report.
    const QtMessageHandler previousHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
            if (type != QtFatalMsg) return;
            std::fflush(nullptr);
            _exit(kExitDisplayLost);
        });
    application = new QApplication(argumentCount, arguments);
    qInstallMessageHandler(previousHandler);
    QApplication::setQuitOnLastWindowClosed(false);
    FindConnectionTest();
    SubstituteClassicFaces();
    widgetSet = new TQtWidgetSet();
    SetWidgetSet(widgetSet);
    SetMessageWakeup(WakeForPostedMessages);
    SetStandaloneMessageBox(ShowStandaloneBox);
}

void QtWidgetSetFinalization()
{
    SetMessageWakeup(nullptr);
    SetWidgetSet(nullptr);
    delete widgetSet;
    widgetSet = nullptr;
    pendingIcon.clear();
    windowPainted = false;
    delete application;
    application = nullptr;
    drawnFaces.clear();
}
