#include "identity/hexlor_provider.h"

#include <memory>
#include <stdexcept>

namespace {

std::unique_ptr<HexlorProvider> g_hexlor;

// Why loading failed; it never leaves Load().
class HexlorLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

HexlorProvider::~HexlorProvider() { Release(); }

bool HexlorProvider::Load(const std::string& programFolder) {
    if (m_module.IsLoaded()) return true;
    try {
        if (m_module.Load(programFolder + kHexlorFileName))
            throw HexlorLoadError("Can not load Hexlor.dll");
        auto* create = reinterpret_cast<HexlorCreateObject*>(m_module.Symbol(kHexlorFactoryName));
        if (!create) throw HexlorLoadError("Can not GetProAddress('Hexlor')");
        if (create(&m_objectSlot, kHexlorInterfaceVersion) == 0)
            throw HexlorLoadError("CreateHexlor() catch error!");
        return m_objectSlot != nullptr;
    } catch (...) {
        // A factory that failed or threw may have left anything in the slot; using
        // or releasing that would call through a pointer nobody vouches for.
        m_objectSlot = nullptr;
        return false;
    }
}

void HexlorProvider::Release() {
    if (IHexlor* object = Object()) {
        m_objectSlot = nullptr;
        object->Release();
    }
    m_module.Unload();
}

IHexlor* GetHexlorObject(const std::string& programFolder) {
    if (g_hexlor) return g_hexlor->Object();
    auto holder = std::make_unique<HexlorProvider>();
    holder->Load(programFolder);
    g_hexlor = std::move(holder);
    return g_hexlor->Object();
}

void ReleaseHexlor() {
    if (!g_hexlor) return;
    g_hexlor->Release();
    g_hexlor.reset();
}
