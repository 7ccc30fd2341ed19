// The dialog roles' defaults, the same on every toolkit.
#include "platform/dialog.h"

namespace platform {

bool CDialogEx::OnInitDialog() { return true; }

void CDialogEx::OnOK() { EndDialog(IDOK); }

void CDialogEx::OnCancel() { EndDialog(IDCANCEL); }

void CDialogEx::OnDestroy() {}

}  // namespace platform
