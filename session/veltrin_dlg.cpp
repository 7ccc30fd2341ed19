#include "session/veltrin_dlg.h"

#include "session/update_server.h"
#include "ui/program_icon.h"

CVeltrinDlg::CVeltrinDlg(QWidget* parent)
    : FCDownloadFileWndBase<platform::CDialogEx>(IDD, parent),
      m_manifestUrl(DefaultManifestUrl()),
      m_hIcon(LoadProgramIcon()) {}

// Records, bodies and documents go with the members; nothing is saved here, since
// every change of the ledger was saved when it was made.
CVeltrinDlg::~CVeltrinDlg() = default;
