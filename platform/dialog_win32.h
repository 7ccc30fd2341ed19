#pragma once
// The dialog base on Win32: a caption-less top-level window with a modal run.
// Subclasses take the dialog roles: OnInitDialog before the window shows, OnOK
// for Enter, OnCancel for Escape and the system's close command, EndDialog to end
// the modal run.
#include "platform/win32/windows_api.h"

namespace platform {


// The window a dialog belongs to; null for a top-level one.
using ParentWindow = HWND;

class CDialogEx {
public:
    explicit CDialogEx(HWND parent);
    virtual ~CDialogEx();
    CDialogEx(const CDialogEx&) = delete;
    CDialogEx& operator=(const CDialogEx&) = delete;

    // Window thread. Initialises the window, runs its message loop until
    // EndDialog, destroys the window and returns the code given to EndDialog.
    int DoModal();

    // Window thread. Ends the modal run with this result; the window is gone at once.
    void EndDialog(int result);

    // Window thread. Creates and initialises the window without a modal run, for a
    // window whose message loop someone else runs; DestroyWindow makes it go again.
    bool Create();
    void DestroyWindow();

    // Whether the window exists: from the start of DoModal until EndDialog.
    bool IsWindow() const { return m_hWnd != nullptr; }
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
    // Every message of the window; by default the dialog roles above.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;

private:
    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);

    HWND m_parent;
    bool m_ended = false;
    int m_result = IDCANCEL;
};

}  // namespace platform
