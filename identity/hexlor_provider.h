#pragma once
// The process's use of Hexlor.dll: loaded on first use from the program folder,
// released in one step with its object.
#include <string>

#include "identity/hexlor_interface.h"
#include "platform/module_path.h"
#include "platform/shared_library.h"

class HexlorProvider {
public:
    HexlorProvider() = default;
    ~HexlorProvider();
    HexlorProvider(const HexlorProvider&) = delete;
    HexlorProvider& operator=(const HexlorProvider&) = delete;

    // Loads programFolder + "Hexlor.dll" and makes its object. True when an object
    // was made, or when the library had already been loaded. Every failure, including an exception
    // thrown inside the library, ends here with false and a null object; the library, once loaded,
    // stays loaded until Release().
    bool Load(const std::string& programFolder);

    IHexlor* Object() const { return static_cast<IHexlor*>(m_objectSlot); }

    // Releases the object, then unloads the library.
    void Release();

private:
    void* m_objectSlot = nullptr;
    platform::SharedLibrary m_module;
};

// Window thread only (the holder has no lock). The first call creates the
// process-wide holder and loads the library from programFolder; later calls
// return the same object, which may be null.
IHexlor* GetHexlorObject(const std::string& programFolder = platform::ProgramFolder());

// Window thread only. Releases the object, unloads the library and forgets the
// holder; a later GetHexlorObject starts afresh.
void ReleaseHexlor();
