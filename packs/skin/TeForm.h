// The form skin: attached to a form, it follows the form's window through
// normal, maximised and minimised, adds two states of its own (rolled up to
// the caption bar, hidden behind a tray icon), restores from each, and snaps
// the window to a screen edge it is moved close to.
#pragma once

#include "platform/Forms.h"

BP_ENUM(TTeWindowState, kwsNormal, kwsMaximized, kwsMinimized, kwsRollup, kwsTray)
BP_ENUM(TTeFormPerformance, ksfpNoBuffer, ksfpSharedBuffer, ksfpPersistentBuffer, ksfpDoubleBuffer)

// How close (pixels) a window must come to a screen edge to snap to it.
class TTeGravitation : public TPersistent {
    BP_CLASS(TTeGravitation, TPersistent)
public:
    int Size() const { return size_; }
    void SetSize(int value) { size_ = value < 0 ? 0 : value; }

private:
    int size_ = 0;
};

class TTeForm : public TComponent, private TMessageHook {
    BP_CLASS(TTeForm, TComponent)
public:
    // Skins the owner, which must be a form.
    explicit TTeForm(TComponent* owner);
    ~TTeForm() override;

    // Starts following the form's window.
    void Loaded() override;

    TTeGravitation* Gravitation() const { return gravitation_.get(); }
    TTeFormPerformance Performance() const { return performance_; }
    void SetPerformance(TTeFormPerformance value) { performance_ = value; }
    // Kept for the skin's settings; the window system decides what
    // minimising means here.
    bool MinimizeApplication() const { return minimizeApplication_; }
    void SetMinimizeApplication(bool value) { minimizeApplication_ = value; }

    TTeWindowState WindowState() const;
    void SetWindowState(TTeWindowState state);
    // Back to a normal window from any other state.
    void Restore();

private:
    void MessageHandled(TWinControl& window, const TMessage& message) override;
    void RollUp();
    void HideInTray();
    void SnapToEdges();

    TCustomForm* form_;
    std::unique_ptr<TTeGravitation> gravitation_ = std::make_unique<TTeGravitation>();
    TTeFormPerformance performance_ = ksfpNoBuffer;
    bool minimizeApplication_ = true;
    bool attached_ = false;
    bool rolledUp_ = false;
    int unrolledClientHeight_ = 0;
    bool inTray_ = false;
};
