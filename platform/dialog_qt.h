#pragma once
// The dialog base: a frameless top-level window with a modal run. Subclasses take
// the dialog roles: OnInitDialog before the window shows, OnOK for Enter, OnCancel
// for Escape and the system's close command, EndDialog to end the modal run.
#include <QWidget>

class QEventLoop;

namespace platform {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// The window a dialog belongs to; null for a top-level one.
using ParentWindow = QWidget*;

class CDialogEx : public QWidget {
    Q_OBJECT
public:
    // The window is caption-less and has a taskbar entry; its layout is the
    // derived class's own.
    explicit CDialogEx(QWidget* parent);
    ~CDialogEx() override;

    // Window thread. Initialises the window, runs its event loop until EndDialog,
    // destroys the window and returns the code given to EndDialog.
    int DoModal();

    // Window thread. Ends the modal run with this result; the window is gone at once.
    void EndDialog(int result);

    // Window thread. Creates and initialises the window without a modal run, for a
    // window whose event loop someone else runs; DestroyWindow makes it go again.
    bool Create();
    void DestroyWindow();

    // Whether the window exists: from the start of DoModal until EndDialog.
    bool IsWindow() const { return m_windowExists; }
    // Whether EndDialog has ended the dialog.
    bool HasEnded() const { return m_ended; }

    // Marks the whole window for repainting.
    void Invalidate();

protected:
    // Runs after the window is created and before it is shown. Returns true.
    virtual bool OnInitDialog();
    // Enter; by default ends the dialog with IDOK.
    virtual void OnOK();
    // Escape and the system's close command; by default ends the dialog with IDCANCEL.
    virtual void OnCancel();
    // The window is being destroyed (after EndDialog); the object lives on.
    virtual void OnDestroy();

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_windowExists = false;
    bool m_ended = false;
    int m_result = IDCANCEL;
    QEventLoop* m_loop = nullptr;
};

}  // namespace platform
